// The stores behind a parameter collector's pooled keys and values: hash
// pools on an arena (common/arena.h) that keep one copy of each distinct
// text or number. Pointers they hand out stay valid until Clear or
// destruction, and moving a pool moves them along unchanged (a moved-from
// pool is empty). No locks; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/arena.h"
#include "common/hash.h"

// Distinct texts, each kept once with a terminating zero byte. Texts hold no
// zero byte (a text longer than 4 GiB is told apart by its stored end).
class TextPool {
 public:
  TextPool() = default;
  TextPool(TextPool&& other) noexcept;
  TextPool& operator=(TextPool&& other) noexcept;

  // The pooled copy of text; equal texts give the same pointer. May throw
  // std::bad_alloc.
  // REQUIRES: text holds no zero byte.
  const char* Intern(std::string_view text);
  // Room for count more texts without the table growing. May throw
  // std::bad_alloc.
  void Reserve(size_t count);
  void Clear() noexcept;

 private:
  struct Slot {
    const char* text;  // NULL: free
    uint32_t size;     // up to UINT32_MAX, which stands for that or more
    uint32_t hash;
  };
  void Rehash(size_t slots);

  uint32_t Hash(std::string_view text) const noexcept {
    return static_cast<uint32_t>(HashText(text, seed_));
  }

  Arena arena_;
  std::vector<Slot> slots_;  // a power of two of them, at most half used
  size_t used_ = 0;
  uint64_t seed_ = HashSeed();  // at hand, as every text is hashed
};

// Distinct numbers of one type, told apart by their bytes (so doubles by
// their bits: -0.0 and 0.0 are two values, and NaNs differ by payload).
template <typename T>
class NumberPool {
  static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));

 public:
  NumberPool() = default;
  NumberPool(NumberPool&& other) noexcept
      : arena_(std::move(other.arena_)),
        slots_(std::exchange(other.slots_, {})),
        used_(std::exchange(other.used_, 0)),
        seed_(other.seed_) {}
  NumberPool& operator=(NumberPool&& other) noexcept {
    arena_ = std::move(other.arena_);
    slots_ = std::exchange(other.slots_, {});
    used_ = std::exchange(other.used_, 0);
    seed_ = other.seed_;
    return *this;
  }

  // The pooled copy of value. May throw std::bad_alloc.
  const T* Intern(T value) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const uint64_t bits = Bits(value);
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(bits) & mask;; i = (i + 1) & mask) {
      const T* slot = slots_[i];
      if (slot == nullptr) {
        T* stored = static_cast<T*>(arena_.Allocate(sizeof(T), alignof(T)));
        std::memcpy(stored, &value, sizeof(T));
        slots_[i] = stored;
        ++used_;
        return stored;
      }
      if (Bits(*slot) == bits) return slot;
    }
  }

  void Clear() noexcept {
    arena_.Clear();
    slots_.clear();
    used_ = 0;
  }

 private:
  static uint64_t Bits(const T& value) noexcept {
    if constexpr (sizeof(T) == 4) {
      uint32_t bits;
      std::memcpy(&bits, &value, 4);
      return bits;
    } else {
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      return bits;
    }
  }
  size_t Hash(uint64_t bits) const noexcept { return static_cast<size_t>(HashBits(bits, seed_)); }

  void Grow() {
    std::vector<const T*> grown(slots_.empty() ? 16 : slots_.size() * 2, nullptr);
    const size_t mask = grown.size() - 1;
    for (const T* slot : slots_) {
      if (slot == nullptr) continue;
      size_t i = Hash(Bits(*slot)) & mask;
      while (grown[i] != nullptr) i = (i + 1) & mask;
      grown[i] = slot;
    }
    slots_.swap(grown);
  }

  Arena arena_;
  std::vector<const T*> slots_;  // a power of two of them, at most half used
  size_t used_ = 0;
  uint64_t seed_ = HashSeed();  // at hand for the inline hash
};
