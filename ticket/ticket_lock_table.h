// The lock slots of one ticket: TICKET_LOCK_SLOTS slots, each free or held
// by an owner id (chosen by the callers) with a hold count. The owning
// ticket calls it under its mutex.
#pragma once

#include <array>
#include <cstdint>

#include "ticketlink/ticket_tables.h"

class TICKET_LOCK_TABLE {
 public:
  TICKET_LOCK_TABLE();

  // slot 0..19: acquire (again, for the same owner) or release one hold.
  //   Held by another owner: false, *owner receives the holder.
  //   *owner TICKET_LOCK_FORCE: a release frees the slot whoever holds it;
  //   an acquire fails.
  //   After a release *owner receives the slot's holder (TICKET_LOCK_FREE
  //   once it is free).
  // slot TICKET_LOCK_ALL: release only. TICKET_LOCK_FORCE frees every slot;
  // any other owner loses every slot it holds, and *owner becomes
  // TICKET_LOCK_FREE when no slot is held any more. True when a slot was
  // freed.
  // Any other slot, or a NULL owner, gives false.
  bool Lock(int32_t slot, uint32_t* owner, bool acquire);

 private:
  bool LockSlot(int32_t slot, uint32_t* owner, bool acquire);

  std::array<uint32_t, TICKET_LOCK_SLOTS> owners_;
  std::array<uint32_t, TICKET_LOCK_SLOTS> counts_{};
};
