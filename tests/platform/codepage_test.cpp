/*
 * Checks the conversions between the ANSI code page, UTF-16 and UTF-8 with fixed inputs and
 * expected outputs. The ANSI results depend on the code page the process runs under, so those
 * tests first ask for its name and skip themselves when it is not theirs. One run therefore covers
 * either the CP1252 expectations or the CP932 ones, while the UTF-8 tests run under both.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using port::AnsiToUtf16;
using port::Utf16ToAnsi;
using port::Utf16ToUtf8;
using port::Utf8ToUtf16;

bool DefaultCodePage() { return port::AnsiCodePageName() == "CP1252"; }

TEST(CodePage, EveryCp1252ByteRoundTrips) {
  if (!DefaultCodePage()) GTEST_SKIP() << "runs with the default code page";
  // Starts at 1, so the zero byte is left out here; an embedded zero is covered by the question
  // mark test.
  for (int b = 1; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    std::u16string wide = AnsiToUtf16(byte);
    ASSERT_EQ(wide.size(), 1u) << b;
    EXPECT_EQ(Utf16ToAnsi(wide), byte) << b;
  }
}

TEST(CodePage, Cp1252Characters) {
  if (!DefaultCodePage()) GTEST_SKIP() << "runs with the default code page";
  // The byte is unsigned because values such as 0xE9 do not fit a signed char, and braces reject a
  // narrowing constant.
  struct Case {
    unsigned char byte;
    char16_t wide;
  } cases[] = {
      {0x41, u'A'},   {0xE9, u'\u00E9'}, {0x80, u'\u20AC'}, {0x9F, u'\u0178'}, {0x81, 0x0081},
      {0x8D, 0x008D}, {0x8F, 0x008F},    {0x90, 0x0090},    {0x9D, 0x009D},  // undefined in CP1252:
                                                                             // the character of the
                                                                             // same number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf16(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.wide))
        << int(c.byte);
  }
}

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
  if (!DefaultCodePage()) GTEST_SKIP() << "runs with the default code page";
  EXPECT_EQ(Utf16ToAnsi(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(Utf16ToAnsi(u"\U0001F600"), "?");  // one character, one "?"
  EXPECT_EQ(Utf16ToAnsi(std::u16string(1, char16_t(0xD800))), "?");
  // The explicit length 3 keeps the text after the zero; without it both strings would end at "a".
  EXPECT_EQ(Utf16ToAnsi(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodePage, Utf8Decoding) {
  struct Case {
    const char* name;
    std::string utf8;
    bool valid;
    std::u16string wide;
  } cases[] = {
      {"ascii", "Job/Status", true, u"Job/Status"},
      {"two bytes", "\xC3\xA9", true, u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", true, u"\u20AC"},
      {"four bytes make a surrogate pair", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {"highest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"empty", "", true, u""},
      {"lone 0xFF", "\xFF", false, u""},
      {"lone continuation", "\x80", false, u""},
      {"truncated", "\xE2\x82", false, u""},
      {"overlong slash", "\xC0\xAF", false, u""},
      {"overlong three bytes", "\xE0\x80\xAF", false, u""},
      {"encoded surrogate", "\xED\xA0\x80", false, u""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, u""},
      {"bad continuation", "\xC3\x28", false, u""},
  };
  for (const Case& c : cases) {
    auto wide = Utf8ToUtf16(c.utf8);
    // Must stop the test on a mismatch, since the next step dereferences the result.
    ASSERT_EQ(wide.has_value(), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(*wide, c.wide) << c.name;
    }
  }
}

// The expected text for the unpaired surrogate is split in two literals because "\xBDa" would be
// read as one longer hex escape.
TEST(CodePage, Utf16Encoding) {
  EXPECT_EQ(Utf16ToUtf8(u"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Unpaired surrogates become U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800)}), "\xEF\xBF\xBD");
}

// Runs only when CTest starts the suite with TICKETLINK_CODEPAGE=CP932, which
// takes the multi-byte path.
TEST(CodePageMultiByte, ShiftJis) {
  if (port::AnsiCodePageName() != "CP932") GTEST_SKIP() << "needs TICKETLINK_CODEPAGE=CP932";
  const std::string sjis = "\x93\xFA\x96\x7B";  // "日本"
  EXPECT_EQ(AnsiToUtf16(sjis), u"\u65E5\u672C");
  EXPECT_EQ(Utf16ToAnsi(u"\u65E5\u672C"), sjis);
  // The surrogate pair counts as one character on the multi-byte path too.
  EXPECT_EQ(Utf16ToAnsi(u"a\U0001F600b"), "a?b");
  // A lead byte without its trail byte stands for itself.
  EXPECT_EQ(AnsiToUtf16("a\x93"), u"a\u0093");
}

}  // namespace
