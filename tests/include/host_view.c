/* A host of the library written in C11: it compiles against the umbrella
 * header, so every layout assertion also holds for a C compiler, and links
 * ComGetInterface through the header's declaration. */
#include "tests/include/host_view.h"

#include <string.h>

#include "ticketlink/ticketlink.h"

uint64_t host_fetch_entry_table(sComInterface* table) {
  memset(table, 0xAB, sizeof *table);
  table->cbSize = sizeof *table;
  return ComGetInterface(table);
}
