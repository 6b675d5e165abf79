/*
 * Checks the Json value through its public interface: text to tree and back, the byte meaning of
 * strings, the texts that are refused, and subset matching. Where one rule has several inputs they
 * stand in a table, and a failing entry prints its text.
 */
#include "tests/jobserver/json.h"

#include <gtest/gtest.h>

namespace {

using js::Json;

TEST(Json, ParsesAndDumpsEveryKind) {
  const char* text = R"({"a":null,"b":true,"c":-42,"d":"x\"y","e":[1,[],{}],"f":{"g":false}})";
  std::optional<Json> v = Json::Parse(text);
  ASSERT_TRUE(v);
  // Holds because the text is already compact and members keep their order.
  EXPECT_EQ(v->Dump(), text);
  EXPECT_TRUE(v->Find("a")->IsNull());
  EXPECT_TRUE(v->Find("b")->AsBool());
  EXPECT_EQ(v->Find("c")->AsInt(), -42);
  EXPECT_EQ(v->Find("d")->AsString(), "x\"y");
  EXPECT_EQ(v->Find("e")->AsArray().size(), 3u);
  EXPECT_EQ(v->Find("missing"), nullptr);
}

// Strings carry bytes: U+0000..U+00FF is one byte each way.
TEST(Json, StringsCarryBytes) {
  struct Case {
    const char* json;
    std::string bytes;
  } cases[] = {
      {R"("\u00e4")", "\xE4"},
      {"\"\xC3\xA4\"", "\xE4"},  // raw UTF-8 of U+00E4
      {R"("\u0000x")", std::string("\0x", 2)},
      {R"("a\tb\n")", "a\tb\n"},
  };
  for (const Case& c : cases) {
    std::optional<Json> v = Json::Parse(c.json);
    ASSERT_TRUE(v) << c.json;
    EXPECT_EQ(v->AsString(), c.bytes) << c.json;
    // Written back with escapes only; read back the same.
    std::string dumped = v->Dump();
    for (unsigned char ch : dumped) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << dumped;
    EXPECT_EQ(Json::Parse(dumped)->AsString(), c.bytes);
  }
}

TEST(Json, RefusesWhatItCannotCarry) {
  const char* bad[] = {
      R"("\u20ac")",       // above one byte
      "\"\xE2\x82\xAC\"",  // raw UTF-8 of U+20AC
      "1.5",               // not an integer
      "{\"a\":1,}",        // trailing comma
      "[1 2]",             // missing comma
      "\"open",            // unterminated
      "{} x",              // trailing text
      "",                  // nothing
  };
  for (const char* text : bad) {
    // Fresh for each text, so a message left by an earlier entry cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(Json::Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(Json, ContainsMatchesSubsetsOfObjects) {
  Json request =
      *Json::Parse(R"({"Login":{"cUserName":"admin","iUserID":7},"cRemoteEndpoint":"u"})");
  EXPECT_TRUE(request.Contains(*Json::Parse(R"({"Login":{"cUserName":"admin"}})")));
  // There are no members to look for, so the loop in Contains has nothing to refuse.
  EXPECT_TRUE(request.Contains(Json::MakeObject()));
  EXPECT_FALSE(request.Contains(*Json::Parse(R"({"Login":{"cUserName":"root"}})")));
  // A missing member is not the same as a null one: Find gives nullptr and the match fails before
  // any comparison.
  EXPECT_FALSE(request.Contains(*Json::Parse(R"({"Login":{"cUserPassword":null}})")));
  // The string "u" against the number 1: the types differ, so the values are not looked at.
  EXPECT_FALSE(request.Contains(*Json::Parse(R"({"cRemoteEndpoint":1})")));
}

}  // namespace
