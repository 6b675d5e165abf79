// Owners of what the C library hands out: open files, and memory from
// malloc (the string encoders' copies, the hosts' parameter tables).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

// Closes without looking at the result: where a write must be known to have
// reached the file, the owner checks std::fclose(file.release()) itself.
struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
// Memory from malloc, calloc or realloc, as a T (Malloced<char> for a text).
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;
