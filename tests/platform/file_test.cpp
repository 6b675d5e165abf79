/*
 * Exercises the file functions against real files in a temporary folder and compares both the
 * outcome and the Win32-style code that LastError gives after a failure. Paths are built from that
 * folder with slashes and backslashes mixed, since the functions accept either. LastError is read
 * straight after the failing call, or saved first, so that later calls cannot disturb it. The
 * error table pins how errno values translate into those codes.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/error.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder object and helpers that take names relative to it. dir_ is
// initialized from folder_, and members are initialized in declaration order, so folder_ has to
// stay declared first.
class FileTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    testsupport::WriteFile(folder_.File(name), text);
  }
  std::string Read(const std::string& name) { return testsupport::ReadFile(folder_.File(name)); }

  testsupport::TempFolder folder_{"tl_platform"};
  const std::string dir_ = folder_.path();
};

TEST_F(FileTest, BackslashesSeparateComponents) {
  EXPECT_EQ(port::NativePath("a\\b/c"), "a/b/c");
  // A lone 0xFF is not valid UTF-8, and the whole path comes back empty rather than partly
  // converted.
  EXPECT_EQ(port::NativePath("bad\xFF"), "");
  Write("x.txt", "hello");
  std::FILE* f = port::OpenFile(port::NativePath(dir_) + "\\x.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(port::FileSize(f), 5);
  std::fclose(f);
}

TEST_F(FileTest, FailuresSetWin32Codes) {
  EXPECT_EQ(port::OpenFile(dir_ + "/missing", "rb"), nullptr);
  EXPECT_EQ(port::LastError(), port::kErrorFileNotFound);
  Write("file", "");
  // "file" is a regular file used as a folder, which gives the path code instead of the
  // missing-file code.
  EXPECT_EQ(port::OpenFile(dir_ + "/file/below", "rb"), nullptr);
  EXPECT_EQ(port::LastError(), port::kErrorPathNotFound);
  // A name that is not UTF-8 fails as a missing file does.
  EXPECT_EQ(port::OpenFile(dir_ + "/\xFF", "wb"), nullptr);
  EXPECT_EQ(port::LastError(), port::kErrorFileNotFound);
}

TEST_F(FileTest, OpenRegularFileRefusesWhatIsNoRegularFileWithoutWaiting) {
  Write("plain", "bytes");
  // Opening a FIFO for reading normally blocks until a writer appears, and no writer ever does
  // here, so a plain open would hang the test.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);  // an ordinary open would wait
  fs::create_directory(dir_ + "/folder");
  fs::create_symlink(dir_ + "/plain", dir_ + "/to_plain");
  fs::create_symlink(dir_ + "/fifo", dir_ + "/to_fifo");
  fs::create_symlink("/dev/zero", dir_ + "/to_device");
  // The target does not exist, so this link must be reported as a missing file and not as a
  // refusal.
  fs::create_symlink(dir_ + "/none", dir_ + "/dangling");
  const struct {
    const char* name;
    bool opened, notRegular;
    uint32_t error;  // LastError after a failure that is not a refusal
  } cases[] = {
      {"plain", true, false, 0},
      {"to_plain", true, false, 0},
      {"fifo", false, true, 0},
      {"to_fifo", false, true, 0},
      {"to_device", false, true, 0},
      {"folder", false, true, 0},
      {"none", false, false, port::kErrorFileNotFound},
      {"dangling", false, false, port::kErrorFileNotFound},
      {"plain/below", false, false, port::kErrorPathNotFound},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the check.
    bool notRegular = !c.notRegular;
    std::FILE* f = port::OpenRegularFile(dir_ + "\\" + c.name, &notRegular);
    // Saved before the checks and stream calls below can change it.
    const uint32_t error = port::LastError();
    EXPECT_EQ(f != nullptr, c.opened) << c.name;
    EXPECT_EQ(notRegular, c.notRegular) << c.name;
    // Zero in the table means the code is not checked, which covers both successes and refusals.
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.name;
    }
    if (!f) continue;
    char buf[8] = {};
    // Asks for 8 bytes and gets the 5 of "bytes"; the zeroed rest of the buffer terminates the
    // string for the next check.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u) << c.name;
    EXPECT_STREQ(buf, "bytes") << c.name;
    std::fclose(f);
  }
}

TEST(ErrorCodes, ErrnoMapping) {
  struct Case {
    int err;
    uint32_t code;
  } cases[] = {{0, 0},      {ENOENT, 2},  {ENOTDIR, 3},  {EACCES, 5}, {EPERM, 5},
               {EXDEV, 17}, {EEXIST, 80}, {ENOSPC, 112}, {EIO, 31},   {EBUSY, 31}};
  // Several errno values may share a code: EACCES and EPERM both give 5, EIO and EBUSY both give
  // 31.
  for (const Case& c : cases) EXPECT_EQ(port::Win32Code(c.err), c.code) << c.err;
  EXPECT_TRUE(port::SystemMessage(2).has_value());
  EXPECT_FALSE(port::SystemMessage(999999).has_value());
}

TEST_F(FileTest, MoveReplacesAnExistingFile) {
  Write("a", "new");
  Write("b", "old");
  ASSERT_TRUE(port::MoveReplace(dir_ + "\\a", dir_ + "/b"));
  EXPECT_EQ(Read("b"), "new");
  EXPECT_FALSE(fs::exists(dir_ + "/a"));
  // The first move took "a" away, so the same move now fails for want of a source.
  EXPECT_FALSE(port::MoveReplace(dir_ + "/a", dir_ + "/b"));
  EXPECT_EQ(port::LastError(), port::kErrorFileNotFound);
}

TEST_F(FileTest, MoveFailureHookLeavesBothFiles) {
  Write("a", "new");
  Write("b", "old");
  port::SetMoveFailureForTesting(ENOSPC);
  EXPECT_FALSE(port::MoveReplace(dir_ + "/a", dir_ + "/b"));
  // Resets the hook before the remaining checks, so the simulated failure cannot leak into later
  // tests. The expectation above does not end the test, so this line is reached even if it fails.
  port::SetMoveFailureForTesting(0);
  EXPECT_EQ(port::LastError(), port::kErrorDiskFull);
  EXPECT_EQ(Read("a"), "new");
  EXPECT_EQ(Read("b"), "old");
}

TEST_F(FileTest, SetTimesNow) {
  Write("t", "");
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(dir_ + "/t", old_time);
  ASSERT_TRUE(port::SetTimesNow(dir_ + "/t"));
  // The file was set 24 hours back, so a time later than 23 hours after that must be fresh; the
  // spare hour absorbs clock granularity.
  EXPECT_GT(fs::last_write_time(dir_ + "/t"), old_time + std::chrono::hours(23));
  EXPECT_TRUE(port::SetTimesNow(dir_));  // folders too
  EXPECT_FALSE(port::SetTimesNow(dir_ + "/none"));
  EXPECT_EQ(port::LastError(), port::kErrorFileNotFound);
}

TEST_F(FileTest, FindFilesByPattern) {
  for (const char* name : {"a.xml", "b.xml", "a.xml.tmp", "c.txt", "ab.xml"}) Write(name, "");
  fs::create_directory(dir_ + "/d.xml");
  // Results are sorted before comparing, so the tests do not depend on the order in which the
  // folder lists its entries.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // The pattern must match the whole name, which leaves out a.xml.tmp. The folder d.xml is listed
  // like a file, and results are bare names without the path.
  EXPECT_EQ(sorted(port::FindFiles(dir_ + "/*.xml")),
            (std::vector<std::string>{"a.xml", "ab.xml", "b.xml", "d.xml"}));
  // "?" stands for exactly one character, so ab.xml drops out.
  EXPECT_EQ(sorted(port::FindFiles(dir_ + "\\?.xml")),
            (std::vector<std::string>{"a.xml", "b.xml", "d.xml"}));
  EXPECT_EQ(sorted(port::FindFiles(dir_ + "/a*")),
            (std::vector<std::string>{"a.xml", "a.xml.tmp", "ab.xml"}));
  EXPECT_TRUE(port::FindFiles(dir_ + "/missing/*").empty());
  EXPECT_TRUE(port::FindFiles(dir_ + "/*.none").empty());
}

TEST(CurrentFolder, MatchesTheSystem) {
  EXPECT_EQ(port::CurrentFolder().value_or(""), fs::current_path().string());
}

}  // namespace
