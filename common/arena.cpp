#include "common/arena.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// The first chunk is small (most tables hold a few records); each next one
// doubles, up to the largest.
constexpr size_t kFirstChunk = 512;
constexpr size_t kLargestChunk = 64 * 1024;

}  // namespace

Arena::Arena(Arena&& other) noexcept
    : chunks_(std::exchange(other.chunks_, {})),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      chunk_size_(std::exchange(other.chunk_size_, 0)) {}

Arena& Arena::operator=(Arena&& other) noexcept {
  chunks_ = std::exchange(other.chunks_, {});
  next_ = std::exchange(other.next_, nullptr);
  left_ = std::exchange(other.left_, 0);
  chunk_size_ = std::exchange(other.chunk_size_, 0);
  return *this;
}

void* Arena::Allocate(size_t size, size_t align) {
  const size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || size > left_ || pad > left_ - size) return AllocateSlow(size);
  void* at = next_ + pad;
  next_ += pad + size;
  left_ -= pad + size;
  return at;
}

// A new chunk starts aligned for every fundamental type, so the piece needs
// no padding there.
void* Arena::AllocateSlow(size_t size) {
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

void Arena::Clear() noexcept {
  chunks_.clear();
  next_ = nullptr;
  left_ = 0;
  chunk_size_ = 0;
}
