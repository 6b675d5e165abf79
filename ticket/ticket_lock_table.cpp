/*
 * Tracks who holds each slot and how often, in two parallel arrays. Lock releases across all slots
 * itself and hands single slots to LockSlot; *owner is both input and answer.
 */
#include "ticket/ticket_lock_table.h"

#include <algorithm>

TICKET_LOCK_TABLE::TICKET_LOCK_TABLE() { owners_.fill(TICKET_LOCK_FREE); }

bool TICKET_LOCK_TABLE::Lock(int32_t slot, uint32_t* owner, bool acquire) {
  if (slot != TICKET_LOCK_ALL) return LockSlot(slot, owner, acquire);
  if (!owner || acquire) return false;
  bool freed = false;
  for (uint32_t& holder : owners_) {
    if (holder == TICKET_LOCK_FREE) continue;
    if (*owner == TICKET_LOCK_FORCE || holder == *owner) {
      holder = TICKET_LOCK_FREE;
      freed = true;
    }
  }
  if (*owner == TICKET_LOCK_FORCE) return true;
  if (std::all_of(owners_.begin(), owners_.end(), [](uint32_t h) { return h == TICKET_LOCK_FREE; }))
    *owner = TICKET_LOCK_FREE;
  return freed;
}

bool TICKET_LOCK_TABLE::LockSlot(int32_t slot, uint32_t* owner, bool acquire) {
  if (slot < 0 || slot >= TICKET_LOCK_SLOTS || !owner) return false;
  uint32_t& holder = owners_[slot];
  uint32_t& count = counts_[slot];
  if (*owner == TICKET_LOCK_FORCE) {
    if (acquire) return false;
    // The count may stay stale: it is read only while a slot is held, and taking a free slot sets
    // it to 1.
    holder = TICKET_LOCK_FREE;
    return true;
  }
  if (holder != TICKET_LOCK_FREE && holder != *owner) {
    *owner = holder;
    return false;
  }
  if (acquire) {
    if (holder == TICKET_LOCK_FREE) {
      holder = *owner;
      count = 1;
    } else {
      ++count;
    }
    return true;
  }
  // After two acquires by owner 7, the first release leaves count 1 and *owner 7; the second frees
  // the slot.
  if (holder != TICKET_LOCK_FREE && --count == 0) holder = TICKET_LOCK_FREE;
  *owner = holder;
  return true;
}
