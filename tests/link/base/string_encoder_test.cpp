#include "link/base/string_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/unique_handles.h"

namespace {

using Owned = Malloced<char>;

TEST(StringEncoders, AnsiHost) {
  WinUnicodeEncoder encoder;
  std::string out;
  encoder.encode(out, "A\xE9");
  EXPECT_EQ(out, "A\xC3\xA9");
  encoder.decode(out, "A\xC3\xA9");
  EXPECT_EQ(out, "A\xE9");
  Owned dup(encoder.encodeDup("A\xE9"));
  EXPECT_STREQ(dup.get(), "A\xC3\xA9");
  Owned back(encoder.decodeDup(dup.get()));
  EXPECT_STREQ(back.get(), "A\xE9");
  std::u16string wide;
  // Byte 80 is the euro sign in Windows-1252; Latin-1 would give a control character.
  encoder.toWide(wide, "\x80");
  EXPECT_EQ(wide, u"\u20AC");
  // U+4E2D does not exist in that code page and becomes a question mark.
  encoder.fromWide(out, u"\u20AC\u4E2D");
  EXPECT_EQ(out, "\x80?");
}

TEST(StringEncoders, Utf8HostPassesTextUnchanged) {
  Utf8Encoder encoder;
  std::string out;
  encoder.encode(out, "A\xC3\xA9");
  EXPECT_EQ(out, "A\xC3\xA9");
  encoder.decode(out, "\xFF");
  EXPECT_EQ(out, "\xFF");
  Owned dup(encoder.decodeDup("\xE9"));
  EXPECT_STREQ(dup.get(), "\xE9");
}

TEST(StringEncoders, DupNullRules) {
  WinUnicodeEncoder ansi;
  Utf8Encoder utf8;
  for (const IStringEncoder* e :
       {static_cast<const IStringEncoder*>(&ansi), static_cast<const IStringEncoder*>(&utf8)}) {
    EXPECT_EQ(e->encodeDup(nullptr), nullptr);
    EXPECT_EQ(e->decodeDup(nullptr), nullptr);
    const char* empty = "";
    Owned dup(e->encodeDup(empty));
    ASSERT_NE(dup, nullptr);
    // An empty text still gets its own allocation, since the caller will free it.
    EXPECT_NE(dup.get(), empty);
    EXPECT_STREQ(dup.get(), "");
  }
}

}  // namespace
