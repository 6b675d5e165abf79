#include "ticket/ticket_multipar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/unique_handles.h"

namespace {

using Owned = Malloced<TICKET_MULTIPAR>;

int a = 1, b = 2;

TEST(Multipar, DuplicateCopiesUpToTheFirstNullKey) {
  TICKET_MULTIPAR records[] = {
      {"first", TICKET_VT_INT, &a, 0xFFFFFFFF, 1},
      {nullptr, TICKET_VT_INT, &b, 7, 1},  // ends the array, copied with it
      {"after", TICKET_VT_INT, &b, 0, 0},
  };
  Owned copy(TICKET_DuplicateMultipar(records));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), records);
  EXPECT_EQ(std::memcmp(copy.get(), records, 2 * sizeof(TICKET_MULTIPAR)), 0);
  EXPECT_EQ(copy.get()[0].key, records[0].key);  // keys are shared, not copied

  // "" does not end the array here.
  TICKET_MULTIPAR withEmpty[] = {{"", 0, nullptr, 0, 0}, {"x", 0, nullptr, 0, 0}, {}};
  Owned longer(TICKET_DuplicateMultipar(withEmpty));
  EXPECT_EQ(std::memcmp(longer.get(), withEmpty, sizeof withEmpty), 0);

  TICKET_MULTIPAR onlyEnd[] = {{nullptr, 3, &a, 4, 5}};
  Owned single(TICKET_DuplicateMultipar(onlyEnd));
  EXPECT_EQ(std::memcmp(single.get(), onlyEnd, sizeof onlyEnd), 0);
  EXPECT_EQ(TICKET_DuplicateMultipar(nullptr), nullptr);
}

TEST(Multipar, CopyResultsUpToTheShorterArray) {
  struct Case {
    const char* name;
    int destinationRecords;
    int sourceRecords;
    int copied;
  } cases[] = {
      {"source shorter", 3, 2, 2},    {"destination shorter", 1, 3, 1}, {"same length", 3, 3, 3},
      {"empty destination", 0, 3, 0}, {"empty source", 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TICKET_MULTIPAR destination[4] = {};
    TICKET_MULTIPAR source[4] = {};
    for (int i = 0; i < 4; ++i) {
      destination[i].result = 9;
      source[i].result = static_cast<uint8_t>(i + 1);
      // Destination key 1 is empty, not null, so the copy has to go past it; keys beyond the two
      // counts stay null and end the arrays.
      if (i < c.destinationRecords) destination[i].key = i == 1 ? "" : "d";
      if (i < c.sourceRecords) source[i].key = "s";
    }
    TICKET_CopyMultiparResults(destination, source);
    // With 3 destination and 2 source records the results read 1, 2, 9, 9, where 9 marks a record
    // that was not written.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(destination[i].result, i < c.copied ? i + 1 : 9) << i;
  }
  TICKET_MULTIPAR one[] = {{"k", 0, nullptr, 0, 4}, {}};
  TICKET_CopyMultiparResults(nullptr, one);
  TICKET_CopyMultiparResults(one, nullptr);
  EXPECT_EQ(one[0].result, 4);
}

}  // namespace
