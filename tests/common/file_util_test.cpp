/*
 * Checks the text, path and file helpers of common/file_util.h against literal results. The pure
 * text helpers run as plain tests, while those that touch the disk run in a fixture that gives
 * each test its own temporary folder. The touch and rename operations answer with a string: empty
 * on success, otherwise a message that is compared in full. Expected touch errors that carry
 * system text take it from Win32ErrorText, so its wording is not fixed here.
 */
#include "common/file_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FileUtilTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    testsupport::WriteFile(folder_.File(name), text);
  }
  std::string Read(const std::string& name) { return testsupport::ReadFile(folder_.File(name)); }
  testsupport::TempFolder folder_{"tl_common"};
  // Must stay below folder_: members are initialised in declaration order and this one reads
  // folder_.path().
  const std::string dir_ = folder_.path();
};

TEST(WideText, Conversions) {
  EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), u"");
  // 0xFF cannot occur in UTF-8, and such input gives an empty result.
  EXPECT_EQ(Utf8ToWide("\xFF"), u"");
  // One, two and four byte sequences; the last code point lies above U+FFFF, so it takes a
  // surrogate pair and the result has four units.
  EXPECT_EQ(Utf8ToWide("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
  EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(WideToUtf8(u"a\u00E9"), "a\xC3\xA9");
}

TEST(TextHelpers, TrimLineEnd) {
  struct Case {
    std::string in, out;
  } cases[] = {{"abc\r\n", "abc"}, {"abc\n\r\n\n", "abc"}, {"a\nb", "a\nb"}, {"\r\n", ""},
               {"", ""},           {"abc \n", "abc "}};
  for (Case c : cases) {
    TrimLineEnd(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(TextHelpers, FormatStringSizeSteps) {
  std::string out = "old";
  FormatString(out, "%d-%s", 42, "x");
  EXPECT_EQ(out, "42-x");
  for (size_t length : {2047u, 2048u, 2049u, 6144u, 6145u, 43008u}) {
    FormatString(out, "%s", std::string(length, 'a').c_str());
    EXPECT_EQ(out.size(), length);
  }
  // The full text would have 50000 characters; it is cut to 43008, which drops the final 7 too.
  FormatString(out, "%s%d", std::string(49999, 'b').c_str(), 7);
  EXPECT_EQ(out, std::string(43008, 'b'));
}

TEST(ErrorTexts, Win32ErrorTextAndPathErrors) {
  EXPECT_EQ(Win32ErrorText(12345), "Unknown error [12345]");
  std::string text = Win32ErrorText(2);
  // The wording for a known code belongs to the system, so only the number and the absence of a
  // line break are checked.
  EXPECT_NE(text.find(" [2]"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(FormatPathError("Open", "x/y", 12345), "Open \"x/y\": Unknown error [12345]");
}

TEST(PathParts, Table) {
  struct Case {
    std::string path, name, folder;
    // Index of the last separator of either kind, or -1; without one PathFolder returns the whole
    // path, so "file.txt" is its own folder.
    int32_t last;
  } cases[] = {
      {"dir/sub\\file.txt", "file.txt", "dir/sub", 7},
      {"file.txt", "file.txt", "file.txt", -1},
      {"\\file", "file", "", 0},
      {"dir/", "", "dir", 3},
      {"", "", "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
    EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(PathLastSeparator(c.path), c.last) << c.path;
  }
  EXPECT_EQ(ToBackslashes("a/b\\c/"), "a\\b\\c\\");
}

TEST_F(FileUtilTest, TouchFile) {
  Write("f", "");
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(5);
  fs::last_write_time(dir_ + "/f", old_time);
  EXPECT_EQ(TouchFile("Here", dir_ + "/f"), "");
  // The file was set back five hours; asking for a gain of over four leaves room for clock and
  // timestamp differences.
  EXPECT_GT(fs::last_write_time(dir_ + "/f"), old_time + std::chrono::hours(4));
  std::string missing = dir_ + "/missing";
  EXPECT_EQ(TouchFile("Here", missing), "Here \"" + missing + "\": " + Win32ErrorText(2));
}

TEST_F(FileUtilTest, TouchFileParent) {
  fs::create_directory(dir_ + "/in");
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(5);
  fs::last_write_time(dir_ + "/in", old_time);
  EXPECT_EQ(TouchFileParent(dir_ + "/in/a.pdf"), "");
  EXPECT_GT(fs::last_write_time(dir_ + "/in"), old_time + std::chrono::hours(4));
  EXPECT_EQ(TouchFileParent("a.pdf"), "TouchFileParent \"a.pdf\": Contains no parent folder");
  EXPECT_EQ(TouchFileParent("/a.pdf"), "TouchFileParent \"\\a.pdf\": Contains no parent folder");
  const std::string gone = ToBackslashes(dir_ + "/gone");
  // The message names the missing folder, not the file, with its separators turned to backslashes.
  EXPECT_EQ(TouchFileParent(dir_ + "/gone/a.pdf"),
            "TouchFileParent:: \"" + gone + "\": " + Win32ErrorText(2));
}

TEST_F(FileUtilTest, ForceRenameReplaces) {
  Write("a", "new");
  Write("b", "old");
  EXPECT_EQ(ForceRename(dir_ + "/a", dir_ + "/b"), "");
  EXPECT_EQ(Read("b"), "new");
  EXPECT_FALSE(fs::exists(dir_ + "/a"));
}

TEST_F(FileUtilTest, ForceRenameFailureText) {
  const std::string from = dir_ + "/none", to = dir_ + "/b";
  EXPECT_EQ(ForceRename(from, to), "ForceRename MoveFileEx(" + ToBackslashes(from) + ", " +
                                       ToBackslashes(to) + ") failed, GetLastError()=2\n" +
                                       "Current directory is " + fs::current_path().string());
}

TEST_F(FileUtilTest, ListFolderBySuffix) {
  for (const char* name : {"a.xml", "b.xml", "a.xml.tmp", "SYS_0000.xml", "c.txt"}) Write(name, "");
  // The old entry shows that ListFolder empties the list before filling it.
  std::vector<std::string> list = {"stale"};
  ListFolder(list, dir_ + "/", ".xml");
  // Folder order is not defined, so the names are sorted; capitals come before small letters.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"SYS_0000.xml", "a.xml", "b.xml"}));
  // Without a trailing separator the folder's name becomes part of the pattern.
  fs::create_directory(dir_ + "/t");
  Write("t/x.xml", "");
  Write("tz.xml", "");
  ListFolder(list, dir_ + "/t", ".xml");
  EXPECT_EQ(list, (std::vector<std::string>{"tz.xml"}));
  // A missing folder also clears the list, which still held tz.xml.
  ListFolder(list, dir_ + "/missing/", ".xml");
  EXPECT_TRUE(list.empty());
}

}  // namespace
