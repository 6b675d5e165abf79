/*
 * Checks the process-wide converter pair: how it is installed and replaced, and what the ANSI and
 * the UTF-8 pair do to ticket records and plain strings. Records pass through a pair either as a
 * converted working copy or through convertAndSet, which calls the multi-parameter slot of a
 * ticket table; RecordingTicket supplies such a table and keeps the texts that arrive. Because the
 * pair is global, the fixture resets it around each test.
 */
#include "link/base/converter_pair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A ticket table that records what it is given and answers each record.
struct RecordingTicket {
  STICKET_INTERFACE table{};
  std::vector<std::string> values;
  static TICKET_BOOL Set(void* context, TICKET_MULTIPAR* records) {
    auto* self = static_cast<RecordingTicket*>(context);
    // The array carries no count: a record with a null key ends it, which is why the test arrays
    // close with {}.
    for (TICKET_MULTIPAR* r = records; r->key; ++r) {
      self->values.emplace_back(r->value ? static_cast<const char*>(r->value) : "(null)");
      r->result = 1;
    }
    return 1;
  }
  RecordingTicket() {
    table.cbSize = sizeof table;
    // The table points back at this object, so a copied or moved RecordingTicket would still
    // record into the old one.
    table.context = this;
    table.pfnSetMultiParameter = Set;
  }
};

TICKET_MULTIPAR Text(const char* key, const char* value) {
  TICKET_MULTIPAR r{};
  r.key = key;
  r.type = TICKET_VT_STRING;
  // The record only borrows the text, so the string passed in has to outlive it.
  r.value = const_cast<char*>(value);
  r.index = TICKET_INDEX_SINGLE;
  return r;
}

class ConverterPairTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConverterPairForTesting(); }
  void TearDown() override { ResetConverterPairForTesting(); }
};

TEST_F(ConverterPairTest, Lifecycle) {
  EXPECT_EQ(GetConverterPair(), nullptr);
  // Replacing works only on a pair that is already installed; before the first Init it leaves the
  // pointer null.
  ReplaceConverterPair(Utf8ConverterPair());  // nothing to replace yet
  EXPECT_EQ(GetConverterPair(), nullptr);
  InitConverterPair(AnsiConverterPair());
  EXPECT_EQ(GetConverterPair(), &AnsiConverterPair());
  ReplaceConverterPair(Utf8ConverterPair());
  EXPECT_EQ(GetConverterPair(), &Utf8ConverterPair());
  InitConverterPair(AnsiConverterPair());  // a later ANSI create keeps UTF-8
  EXPECT_EQ(GetConverterPair(), &Utf8ConverterPair());
}

TEST_F(ConverterPairTest, AnsiPairConvertsOutgoingValues) {
  InitConverterPair(AnsiConverterPair());
  const ConverterPair* pair = GetConverterPair();
  TICKET_MULTIPAR records[3] = {Text("Job/Name", "A\xE9"), Text("Job/Status", "Ready"), {}};
  ConvertedMultipar out = PairConvertMultipar(pair, records, 0);
  // Byte E9 is U+00E9 in the ANSI code page, which UTF-8 writes as the two bytes C3 A9.
  EXPECT_STREQ(static_cast<const char*>(out.working[0].value), "A\xC3\xA9");
  EXPECT_EQ(out.working[1].value, records[1].value);  // plain ASCII: no new text
  std::string text;
  EncodeString(pair, text, "A\xE9");
  EXPECT_EQ(text, "A\xC3\xA9");
  EXPECT_EQ(EncodeStringDup(pair, nullptr), nullptr);
  char* empty = EncodeStringDup(pair, "");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  // The duplicate of an empty string is an allocation of its own, released with free and not
  // delete.
  std::free(empty);
}

TEST_F(ConverterPairTest, AnsiConvertAndSetCopiesResultsBack) {
  RecordingTicket ticket;
  TICKET_MULTIPAR records[3] = {Text("a", "A\xC3\xA9"), Text("b", "x"), {}};
  EXPECT_TRUE(AnsiConverterPair().converter->convertAndSet(&ticket.table, records, 1));
  // Direction 1 converts the other way: the table sees C3 A9 as the single byte E9.
  EXPECT_EQ(ticket.values, (std::vector<std::string>{"A\xE9", "x"}));
  EXPECT_EQ(records[0].result, 1);
  EXPECT_EQ(records[1].result, 1);
  // Only the results come back; the caller's record keeps its UTF-8 text.
  EXPECT_STREQ(static_cast<const char*>(records[0].value), "A\xC3\xA9");
  // A zeroed table has no function to call, and the answer is then false.
  STICKET_INTERFACE no_slot{};
  EXPECT_FALSE(AnsiConverterPair().converter->convertAndSet(&no_slot, records, 1));
}

TEST_F(ConverterPairTest, Utf8PairPassesTextUnchanged) {
  InitConverterPair(AnsiConverterPair());
  ReplaceConverterPair(Utf8ConverterPair());
  const ConverterPair* pair = GetConverterPair();
  TICKET_MULTIPAR records[2] = {Text("a", "A\xE9"), {}};
  for (uint32_t direction : {0u, 1u}) {
    ConvertedMultipar out = PairConvertMultipar(pair, records, direction);
    // Not even a copy is made: working is the caller's own array, in both directions.
    EXPECT_EQ(out.working, records);
  }
  std::string text;
  EncodeString(pair, text, "A\xE9");
  EXPECT_EQ(text, "A\xE9");
  RecordingTicket ticket;
  EXPECT_TRUE(pair->converter->convertAndSet(&ticket.table, records, 0));
  EXPECT_EQ(ticket.values, (std::vector<std::string>{"A\xE9"}));
}

}  // namespace
