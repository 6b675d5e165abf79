/* What the C host unit answers to the C++ tests. */
#ifndef TICKETLINK_TESTS_INCLUDE_HOST_VIEW_H
#define TICKETLINK_TESTS_INCLUDE_HOST_VIEW_H

#include <stdint.h>

#include "ticketlink/com_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fetches the entry table into `table` the way a C host does: its own
 * sizeof as the capacity, every other byte spoiled first. Returns what
 * ComGetInterface returned. */
uint64_t host_fetch_entry_table(sComInterface* table);

#ifdef __cplusplus
}
#endif
#endif
