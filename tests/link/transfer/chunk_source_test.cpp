// The chunk source of uploads: the chunks a file or standard input gives,
// which of them is the last under either way of seeing a file's end, and
// failed reads.
#include "link/transfer/chunk_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_handles.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TempFolder;
using testsupport::WriteFile;
using FileEnd = ChunkSource::FileEnd;

constexpr size_t kChunk = ChunkSource::kChunkSize;

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

// Reads `source` to its end: the chunks' sizes in order, their bytes joined.
// Stops after a chunk more than `content` could fill, so that a source that
// never ends fails the test instead of hanging it.
std::vector<size_t> ReadAll(ChunkSource& source, size_t contentSize, std::string& bytes) {
  std::vector<size_t> sizes;
  while (!source.atEnd() && sizes.size() <= contentSize / kChunk + 1) {
    const size_t n = source.Fill();
    sizes.push_back(n);
    bytes.append(source.data(), n);
  }
  return sizes;
}

// Standard input of the test process replaced by `fd` for the object's life.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  const int saved_;
};

TEST(ChunkSource, AFileGivesItsBytesInChunksAndTheEndAsEitherWaySeesIt) {
  struct Case {
    size_t size;
    FileEnd end;
    std::vector<size_t> chunks;
  };
  const Case cases[] = {
      {0, FileEnd::kAtShortRead, {0}},
      {0, FileEnd::kLookAhead, {0}},
      {1, FileEnd::kAtShortRead, {1}},
      {1, FileEnd::kLookAhead, {1}},
      {kChunk - 1, FileEnd::kAtShortRead, {kChunk - 1}},
      {kChunk - 1, FileEnd::kLookAhead, {kChunk - 1}},
      {kChunk, FileEnd::kAtShortRead, {kChunk, 0}},
      {kChunk, FileEnd::kLookAhead, {kChunk}},
      {kChunk + 1, FileEnd::kAtShortRead, {kChunk, 1}},
      {kChunk + 1, FileEnd::kLookAhead, {kChunk, 1}},
      {2 * kChunk, FileEnd::kAtShortRead, {kChunk, kChunk, 0}},
      {2 * kChunk, FileEnd::kLookAhead, {kChunk, kChunk}},
  };
  TempFolder folder("tl-chunks");
  for (const Case& c : cases) {
    const std::string label =
        std::to_string(c.size) + (c.end == FileEnd::kLookAhead ? " look-ahead" : " short read");
    const std::string path = folder.File("f" + std::to_string(c.size));
    const std::string content = Pattern(c.size);
    WriteFile(path, content);
    UniqueFile file(std::fopen(path.c_str(), "rb"));
    ASSERT_NE(file, nullptr) << label;
    ChunkSource source(file.get(), c.end);
    EXPECT_FALSE(source.atEnd()) << label;
    std::string bytes;
    EXPECT_EQ(ReadAll(source, c.size, bytes), c.chunks) << label;
    EXPECT_TRUE(source.atEnd()) << label;
    EXPECT_FALSE(source.failed()) << label;
    EXPECT_TRUE(bytes == content) << label << ": other bytes";
  }
}

TEST(ChunkSource, StandardInputEndsOnlyWithTheReadThatReturnsNothing) {
  // Whatever the file mode: the end of a pipe is not seen before it comes.
  signal(SIGPIPE, SIG_IGN);
  const size_t sizes[] = {0, 5, kChunk, 2 * kChunk + 3};
  for (const FileEnd end : {FileEnd::kAtShortRead, FileEnd::kLookAhead}) {
    for (const size_t size : sizes) {
      const std::string label = std::to_string(size);
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const std::string content = Pattern(size);
      // Small writes, so that the source must put a chunk together from many reads.
      std::thread writer([&] {
        for (size_t at = 0; at < content.size();) {
          const size_t want = std::min<size_t>(1000, content.size() - at);
          const ssize_t n = write(fds[1], content.data() + at, want);
          if (n <= 0) break;
          at += static_cast<size_t>(n);
        }
        close(fds[1]);
      });
      std::vector<size_t> chunks;
      std::string bytes;
      {
        StdinFrom in(fds[0]);
        ChunkSource source(nullptr, end);
        chunks = ReadAll(source, size, bytes);
        EXPECT_TRUE(source.atEnd()) << label;
        EXPECT_FALSE(source.failed()) << label;
      }
      // A source that stopped early must not leave the writer blocked.
      close(fds[0]);
      writer.join();
      std::vector<size_t> expected(size / kChunk, kChunk);
      expected.push_back(size % kChunk);
      EXPECT_EQ(chunks, expected) << label;
      EXPECT_TRUE(bytes == content) << label << ": other bytes";
    }
  }
}

TEST(ChunkSource, AFailedReadEndsTheSourceAsFailed) {
  TempFolder folder("tl-chunks");
  const std::string path = folder.File("write-only");
  WriteFile(path, Pattern(10));
  for (const FileEnd end : {FileEnd::kAtShortRead, FileEnd::kLookAhead}) {
    UniqueFile file(std::fopen(path.c_str(), "ab"));  // not open for reading
    ASSERT_NE(file, nullptr);
    ChunkSource source(file.get(), end);
    EXPECT_EQ(source.Fill(), 0u);
    EXPECT_TRUE(source.failed());
    EXPECT_TRUE(source.atEnd());
  }
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  {
    StdinFrom in(fd);
    ChunkSource source(nullptr, FileEnd::kLookAhead);
    EXPECT_EQ(source.Fill(), 0u);
    EXPECT_TRUE(source.failed()) << "standard input";
    EXPECT_TRUE(source.atEnd()) << "standard input";
  }
  close(fd);
}

}  // namespace
