/*
 * Checks the converted copy of a multiparameter array: which values get new text, what stays
 * shared with the caller, and who frees the copy. The inputs are small arrays ended by a record
 * without a key. Pointer comparisons tell sharing from copying, and string comparisons check the
 * converted bytes.
 */
#include "ticket/converted_multipar.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A null value is allowed and gives a string record without text.
TICKET_MULTIPAR Text(const char* key, const char* value) {
  TICKET_MULTIPAR r{};
  r.key = key;
  r.type = TICKET_VT_STRING;
  r.value = const_cast<char*>(value);
  r.index = TICKET_INDEX_SINGLE;
  return r;
}

TEST(ConvertedMultipar, ConvertsOnlyStringsThatNeedIt) {
  const int32_t number = 7;
  TICKET_MULTIPAR records[5] = {
      Text("a", "plain"), Text("b", "caf\xE9"), Text("c", nullptr), {}, {}};
  records[3].key = "d";
  records[3].type = TICKET_VT_INT;
  records[3].value = const_cast<int32_t*>(&number);
  ConvertedMultipar converted = ConvertMultiparCopy(records, 0);
  ASSERT_NE(converted.working, nullptr);
  ASSERT_NE(converted.working, records);
  EXPECT_EQ(converted.working[0].value, records[0].value);  // no copy for ASCII
  // The single byte E9 becomes the two bytes C3 A9, the UTF-8 form of the same letter, so the text
  // grows and cannot be converted in place.
  EXPECT_STREQ(static_cast<const char*>(converted.working[1].value), "caf\xC3\xA9");
  EXPECT_STREQ(static_cast<const char*>(records[1].value), "caf\xE9");  // caller's untouched
  EXPECT_EQ(converted.working[2].value, nullptr);
  EXPECT_EQ(converted.working[3].value, records[3].value);
  EXPECT_EQ(converted.working[4].key, nullptr);
  EXPECT_EQ(converted.working[1].key, records[1].key);  // keys are shared
  FreeConvertedMultipar(converted);
  EXPECT_EQ(converted.working, nullptr);
}

TEST(ConvertedMultipar, TextThatCannotBeConvertedBecomesNull) {
  TICKET_MULTIPAR records[2] = {Text("a", "bad\xFF"), {}};
  ConvertedMultipar converted = ConvertMultiparCopy(records, 1);
  ASSERT_NE(converted.working, nullptr);
  // A failed conversion costs only the value; the array itself is still delivered.
  EXPECT_EQ(converted.working[0].value, nullptr);
}

TEST(ConvertedMultipar, EmptyArraysAndTheUnconvertedForm) {
  TICKET_MULTIPAR end{};
  // An array holding just its terminator still yields a copy, while a null array yields null.
  ConvertedMultipar empty = ConvertMultiparCopy(&end, 0);
  ASSERT_NE(empty.working, nullptr);
  EXPECT_EQ(empty.working[0].key, nullptr);
  ConvertedMultipar none = ConvertMultiparCopy(nullptr, 0);
  EXPECT_EQ(none.working, nullptr);

  TICKET_MULTIPAR records[2] = {Text("a", "caf\xE9"), {}};
  {
    ConvertedMultipar passed = UnconvertedMultipar(records);
    EXPECT_EQ(passed.working, records);
  }  // destroying it must not free the caller's array (ASan would tell)
  EXPECT_STREQ(records[0].key, "a");
  ConvertedMultipar moved = ConvertMultiparCopy(records, 0);
  ConvertedMultipar target = std::move(moved);
  // The move empties its source, so one object alone is left to free the copy.
  EXPECT_EQ(moved.working, nullptr);
  EXPECT_STREQ(static_cast<const char*>(target.working[0].value), "caf\xC3\xA9");
}

}  // namespace
