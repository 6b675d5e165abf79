// The host headers against the built library. Every size and offset is
// asserted inside the headers themselves, and those assertions run in this
// C++20 unit and in the C11 host unit alike; what is left to check at run
// time is that the library and the headers describe the same table.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/include/host_view.h"
#include "ticketlink/ticketlink.h"

namespace {

TEST(HostHeaders, CHostGetsTheTableTheHeaderDescribes) {
  sComInterface table;
  EXPECT_EQ(host_fetch_entry_table(&table), sizeof(sComInterface));
  EXPECT_EQ(table.cbSize, sizeof(sComInterface));
  // A word the library fills but the header has no name for would be
  // unreachable for hosts.
  for (uint64_t word : table.reserved) EXPECT_EQ(word, 0u);
}

TEST(HostHeaders, CxxCallerLinksTheSameEntry) {
  uint64_t capacity = 0;
  EXPECT_EQ(ComGetInterface(&capacity), sizeof(sComInterface));
  EXPECT_EQ(capacity, 0u);
}

}  // namespace
