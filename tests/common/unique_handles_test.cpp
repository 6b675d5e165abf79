#include "common/unique_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

bool Open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(UniqueFile, ClosesItsFileWhenItGoesAndNotBefore) {
  int fd = -1;
  {
    UniqueFile file(std::tmpfile());
    ASSERT_NE(file, nullptr);
    fd = fileno(file.get());
    UniqueFile moved = std::move(file);
    EXPECT_TRUE(Open(fd));                          // the move closed nothing
    EXPECT_GE(std::fputs("kept", moved.get()), 0);  // and the file works
  }
  EXPECT_FALSE(Open(fd));
  UniqueFile none;  // an empty owner closes nothing
}

TEST(Malloced, FreesWhatMallocGave) {
  // Under the leak checker a copy that stayed would end the run.
  Malloced<char> text(strdup("a text"));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text.get(), "a text");
  struct Record {
    int a;
    double b;
  };
  Malloced<Record> records(static_cast<Record*>(std::calloc(4, sizeof(Record))));
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records.get()[3].a, 0);
  text.reset(strdup("another"));
  EXPECT_STREQ(text.get(), "another");
}

}  // namespace
