#include "link/transfer/chunk_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "link/transfer/dime_hooks.h"

// A peer library refuses a chunk past its cap: ours never carry more.
static_assert(ChunkSource::kChunkSize <= kMaxReceivedChunk);

namespace {

// Standard input is read in pieces of at most this size.
constexpr size_t kStdinReadSize = 32768;

}  // namespace

ChunkSource::ChunkSource(std::FILE* file, FileEnd fileEnd)
    : file_(file), file_end_(fileEnd), buffer_(kChunkSize) {}

size_t ChunkSource::Fill() { return file_ ? FillFromFile() : FillFromStdin(); }

size_t ChunkSource::FillFromFile() {
  const size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  failed_ = std::ferror(file_) != 0;
  at_end_ = std::feof(file_) != 0 || failed_;
  if (!at_end_ && file_end_ == FileEnd::kLookAhead) {
    // After a read that exactly fills the buffer, feof() is still unset, so only another read can
    // reveal the end.
    const int c = std::fgetc(file_);
    if (c == EOF) {
      at_end_ = true;
    } else {
      std::ungetc(c, file_);
    }
  }
  return n;
}

size_t ChunkSource::FillFromStdin() {
  size_t filled = 0;
  while (filled < buffer_.size()) {
    // A pipe may deliver less than asked, hence the loop; with 1,040,000 bytes filled, at most
    // 8,576 are requested.
    const size_t want = std::min(kStdinReadSize, buffer_.size() - filled);
    const ssize_t n = read(STDIN_FILENO, buffer_.data() + filled, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = n < 0;
      at_end_ = true;
      break;
    }
    filled += static_cast<size_t>(n);
  }
  return filled;
}
