#include "common/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/unique_handles.h"

namespace {

using Owned = Malloced<char>;

TEST(NeedsConversion, MarksControlAndHighBytes) {
  EXPECT_FALSE(NeedsConversion(""));
  EXPECT_FALSE(NeedsConversion("Job/OnHold"));
  EXPECT_FALSE(NeedsConversion("a\tb\nc\fd\re ~"));
  for (int b = 1; b < 256; ++b) {
    const char text[] = {'a', static_cast<char>(b), 'z', '\0'};
    // Tab, LF, FF and CR are the unmarked control bytes: 0x0B gives true, 0x7E false, 0x7F true.
    const bool marked = (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D) || b >= 0x7F;
    EXPECT_EQ(NeedsConversion(text), marked) << b;
  }
}

TEST(ConvertDup, CopiesTextThatNeedsNoConversion) {
  for (int direction : {0, 1, 7}) {
    const char* in = "abc";
    Owned out(ConvertDup(in, direction));
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out.get(), in);
    EXPECT_STREQ(out.get(), "abc");
  }
  EXPECT_EQ(ConvertDup(nullptr, 0), nullptr);
}

TEST(ConvertDup, ConvertsBothWays) {
  Owned utf8(ConvertDup("A\xE9\x80", kAnsiToUtf8));
  // The single byte 0x80 is the euro sign, U+20AC, and takes three bytes in UTF-8.
  EXPECT_STREQ(utf8.get(), "A\xC3\xA9\xE2\x82\xAC");
  Owned ansi(ConvertDup(utf8.get(), kUtf8ToAnsi));
  EXPECT_STREQ(ansi.get(), "A\xE9\x80");
  // Any direction other than 0 is UTF-8 to ANSI.
  Owned other(ConvertDup("\xC3\xA9", 5));
  EXPECT_STREQ(other.get(), "\xE9");
}

TEST(ConvertDup, InvalidUtf8FailsButTheOwnedFormKeepsTheInput) {
  EXPECT_EQ(ConvertDup("bad\xFF", kUtf8ToAnsi), nullptr);
  EXPECT_EQ(Utf8ToAnsi("bad\xFF"), "bad\xFF");
}

TEST(ConvertBuffer, SizesAndFailures) {
  EXPECT_EQ(ConvertBufferSize(""), 4u);
  // Both sizes match 4 * (length + 1): 4 for no characters, 16 for three.
  EXPECT_EQ(ConvertBufferSize("abc"), 16u);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(AnsiToUtf8Buffer(buf, "\xE9\xE9\xE9\xE9", sizeof buf), nullptr);  // needs 9 bytes
  EXPECT_EQ(buf[0], '\0');
  // Three characters take 6 bytes and the NUL a seventh, so 8 are enough.
  EXPECT_EQ(AnsiToUtf8Buffer(buf, "\xE9\xE9\xE9", sizeof buf), buf);
  EXPECT_STREQ(buf, "\xC3\xA9\xC3\xA9\xC3\xA9");
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(Utf8ToAnsiBuffer(buf, "\xC3", sizeof buf), nullptr);
  EXPECT_EQ(buf[0], '\0');
}

TEST(ConvertBuffer, LongTextsConvertWhole) {
  for (size_t length : {1000u, 2000u, 100000u}) {
    std::string ansi(length, '\xE9');
    std::string utf8 = AnsiToUtf8(ansi);
    ASSERT_EQ(utf8.size(), 2 * length);
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
  }
}

TEST(OwnedForms, StopAtTheFirstNul) {
  // The explicit length 3 keeps the NUL inside the std::string, so the conversion itself has to
  // stop there.
  EXPECT_EQ(AnsiToUtf8(std::string("\xE9\0\xE9", 3)), "\xC3\xA9");
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), u"a");
  // U+4E2D has no ANSI counterpart and becomes a question mark.
  EXPECT_EQ(WideToAnsi(u"\u00E9\u4E2D"), "\xE9?");
}

TEST(SmallHelpers, ReplaceCharAndLastCharIndex) {
  std::string text = "a/b/c";
  ReplaceChar(text, '/', '\\');
  EXPECT_EQ(text, "a\\b\\c");
  EXPECT_EQ(LastCharIndex(""), -1);
  EXPECT_EQ(LastCharIndex("abc"), 2);
}

}  // namespace
