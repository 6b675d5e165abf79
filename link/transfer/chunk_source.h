// The source of an upload that goes in chunks: a local file or standard
// input, read into one buffer of 1 MiB at a time. File and job uploads send
// each chunk as it is filled and mark the one after which the source has
// nothing more as the last.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

class ChunkSource {
 public:
  static constexpr size_t kChunkSize = 0x100000;

  // How a file's end is seen. Standard input always ends with the read that
  // returns nothing, so that input ending at a chunk's end is followed by an
  // empty last chunk.
  enum class FileEnd {
    // A read that fills the buffer leaves the file open-ended, as standard
    // input is: a file ending at a chunk's end gets an empty last chunk too.
    kAtShortRead,
    // A read that fills the buffer looks one byte ahead, so that a file
    // ending at a chunk's end makes that chunk the last.
    kLookAhead,
  };

  // `file` NULL: standard input. The buffer stands from here on.
  // REQUIRES: `file` stays open while the source is read.
  ChunkSource(std::FILE* file, FileEnd fileEnd);
  ChunkSource(const ChunkSource&) = delete;
  ChunkSource& operator=(const ChunkSource&) = delete;

  // Fills the buffer with the next chunk; its size. Afterwards atEnd() tells
  // whether the source has no more bytes, and failed() whether a read failed
  // (which also ends it).
  size_t Fill();

  char* data() { return buffer_.data(); }
  bool atEnd() const { return at_end_; }
  bool failed() const { return failed_; }

 private:
  size_t FillFromFile();
  size_t FillFromStdin();

  std::FILE* const file_;
  const FileEnd file_end_;
  std::vector<char> buffer_;
  bool at_end_ = false;
  bool failed_ = false;
};
