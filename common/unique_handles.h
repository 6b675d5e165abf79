// Owners of what the C library hands out: open files, and memory from
// malloc (the string encoders' copies, the hosts' parameter tables).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/file.h"

// Closes without looking at the result: where a write must be known to have
// reached the file, the owner checks std::fclose(file.release()) itself.
struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file that is to be sent or served: a regular file only, and the
// open never waits. A FIFO would hold the sender until someone writes, and a
// device or a folder is no file to send; each opens as NULL.
inline UniqueFile OpenFileToSend(std::string_view path) {
  bool notRegular = false;
  return UniqueFile(port::OpenRegularFile(path, &notRegular));
}

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
// Memory from malloc, calloc or realloc, as a T (Malloced<char> for a text).
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;
