// The first words of every function table: its size and its version.
#pragma once

#include <cstdint>

// Sets `table`'s cbSize to the size of its type and its nVersion to `version`;
// the rest of the table is left as it is (callers value-initialise it).
template <typename Table>
void FillTableHeader(Table& table, uint32_t version) {
  table.cbSize = sizeof(Table);
  table.nVersion = version;
}
