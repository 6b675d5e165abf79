// Memory in growing chunks, for many small pieces that live as long as their
// table: nothing is freed before Clear, and pieces never move (moving the
// arena moves them along unchanged; a moved-from arena is empty). No locks;
// one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class Arena {
 public:
  Arena() = default;
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // size bytes at a multiple of align. May throw std::bad_alloc.
  // REQUIRES: align is a power of two no larger than alignof(std::max_align_t).
  void* Allocate(size_t size, size_t align);
  void Clear() noexcept;

 private:
  void* AllocateSlow(size_t size);

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;  // free space of the newest standard chunk
  size_t left_ = 0;
  size_t chunk_size_ = 0;  // of the newest standard chunk
};
