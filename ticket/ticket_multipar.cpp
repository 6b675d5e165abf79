/*
 * Copies a record array that ends at a NULL key, and carries result bytes between two such arrays,
 * pairing records by index and not by key.
 */
#include "ticket/ticket_multipar.h"

#include <cstdlib>
#include <cstring>

TICKET_MULTIPAR* TICKET_DuplicateMultipar(const TICKET_MULTIPAR* records) noexcept {
  if (records == nullptr) return nullptr;
  // Starts at 1 to include the end record: keys "a", "b", NULL give 3.
  size_t count = 1;
  while (records[count - 1].key != nullptr) ++count;
  void* copy = std::malloc(count * sizeof(TICKET_MULTIPAR));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, records, count * sizeof(TICKET_MULTIPAR));
  return static_cast<TICKET_MULTIPAR*>(copy);
}

void TICKET_CopyMultiparResults(TICKET_MULTIPAR* destination,
                                const TICKET_MULTIPAR* source) noexcept {
  if (destination == nullptr || source == nullptr) return;
  for (size_t i = 0; destination[i].key != nullptr && source[i].key != nullptr; ++i) {
    destination[i].result = source[i].result;
  }
}
