// The first words of every function table: its size, from which a host
// learns which slots it may call, and its version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Sets `table`'s cbSize to the size of its type and its nVersion to `version`;
// the rest of the table is left as it is, so the header may be filled before
// or after the slots (callers value-initialise the table).
template <typename Table>
constexpr void FillTableHeader(Table& table, uint32_t version) {
  static_assert(std::is_standard_layout_v<Table>, "a table is a C struct");
  // Hosts read the header at these offsets, whatever the table.
  static_assert(offsetof(Table, cbSize) == 0, "cbSize is the table's first word");
  static_assert(offsetof(Table, nVersion) == 8, "nVersion follows cbSize");
  table.cbSize = sizeof(Table);
  table.nVersion = version;
}
