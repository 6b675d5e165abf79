#include "ticket/collector_pools.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>

#include "common/no_destructor.h"

namespace {

// The first chunk is small (most collectors hold a few records); each next
// one doubles, up to the largest.
constexpr size_t kFirstChunk = 512;
constexpr size_t kLargestChunk = 64 * 1024;

uint64_t MakeSeed() noexcept {
  // Where the library is loaded and when the first pool is made: unknown to
  // a peer, and no call that can fail.
  static int here;
  const auto now =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return PoolMix(PoolMix(reinterpret_cast<uintptr_t>(&here)) ^ now);
}

// A slot keeps a text's size in 32 bits; longer texts are measured.
constexpr uint32_t kLongText = UINT32_MAX;
uint32_t StoredSize(size_t size) {
  return size < kLongText ? static_cast<uint32_t>(size) : kLongText;
}

}  // namespace

uint64_t PoolHashSeed() noexcept {
  static NoDestructor<uint64_t> seed(MakeSeed());
  return *seed;
}

PoolArena::PoolArena(PoolArena&& other) noexcept
    : chunks_(std::exchange(other.chunks_, {})),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      chunk_size_(std::exchange(other.chunk_size_, 0)) {}

PoolArena& PoolArena::operator=(PoolArena&& other) noexcept {
  chunks_ = std::exchange(other.chunks_, {});
  next_ = std::exchange(other.next_, nullptr);
  left_ = std::exchange(other.left_, 0);
  chunk_size_ = std::exchange(other.chunk_size_, 0);
  return *this;
}

void* PoolArena::Allocate(size_t size, size_t align) {
  const size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || size > left_ || pad > left_ - size) return AllocateSlow(size);
  void* at = next_ + pad;
  next_ += pad + size;
  left_ -= pad + size;
  return at;
}

// A new chunk starts aligned for every fundamental type, so the piece needs
// no padding there.
void* PoolArena::AllocateSlow(size_t size) {
  const size_t next_size =
      chunk_size_ == 0 ? kFirstChunk : std::min(chunk_size_ * 2, kLargestChunk);
  // Room first, so that a push cannot throw after the chunk is made.
  if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 4);
  if (size > next_size / 2) {
    // A large piece gets a chunk of its own; the standard chunk stays in use.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    return chunks_.back().get();
  }
  chunks_.push_back(std::make_unique_for_overwrite<char[]>(next_size));
  chunk_size_ = next_size;
  next_ = chunks_.back().get();
  left_ = next_size;
  void* at = next_;
  next_ += size;
  left_ -= size;
  return at;
}

void PoolArena::Clear() noexcept {
  chunks_.clear();
  next_ = nullptr;
  left_ = 0;
  chunk_size_ = 0;
}

TextPool::TextPool(TextPool&& other) noexcept
    : arena_(std::move(other.arena_)),
      slots_(std::exchange(other.slots_, {})),
      used_(std::exchange(other.used_, 0)),
      seed_(other.seed_) {}

TextPool& TextPool::operator=(TextPool&& other) noexcept {
  arena_ = std::move(other.arena_);
  slots_ = std::exchange(other.slots_, {});
  used_ = std::exchange(other.used_, 0);
  seed_ = other.seed_;
  return *this;
}

uint32_t TextPool::Hash(std::string_view text) const noexcept {
  // Eight bytes at a time, the last word overlapping the one before; short
  // texts in two overlapping halves. The length goes into the seed.
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t h = seed_ ^ (n * 0x9E3779B97F4A7C15ULL);
  if (n >= 8) {
    const char* last = p + n - 8;
    for (; p < last; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
      h ^= h >> 29;
    }
    uint64_t word;
    std::memcpy(&word, last, 8);
    h ^= word;
  } else if (n >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    h ^= low | static_cast<uint64_t>(high) << 32;
  } else if (n > 0) {
    h ^= static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
         static_cast<unsigned char>(p[n - 1]) << 16;
  }
  return static_cast<uint32_t>(PoolMix(h));
}

const char* TextPool::Intern(std::string_view text) {
  if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
  const uint32_t hash = Hash(text);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.text == nullptr) {
      char* stored = static_cast<char*>(arena_.Allocate(text.size() + 1, 1));
      if (!text.empty()) std::memcpy(stored, text.data(), text.size());
      stored[text.size()] = '\0';
      slot = Slot{stored, StoredSize(text.size()), hash};
      ++used_;
      return stored;
    }
    if (slot.hash == hash && slot.size == StoredSize(text.size()) &&
        (slot.size != kLongText || std::strlen(slot.text) == text.size()) &&
        std::memcmp(slot.text, text.data(), text.size()) == 0) {
      return slot.text;
    }
  }
}

void TextPool::Reserve(size_t count) {
  if (count > (size_t{1} << 40) - used_) throw std::bad_alloc();
  size_t slots = 16;
  while (slots < (used_ + count) * 2) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

void TextPool::Rehash(size_t slots) {
  std::vector<Slot> grown(slots, Slot{nullptr, 0, 0});
  const size_t mask = grown.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.text == nullptr) continue;
    size_t i = slot.hash & mask;
    while (grown[i].text != nullptr) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_.swap(grown);
}

void TextPool::Clear() noexcept {
  arena_.Clear();
  slots_.clear();
  used_ = 0;
}
