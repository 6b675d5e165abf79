// STICKET_STORED: a ticket whose writes go into its own store, the memory
// and the file ticket. It owns their table and lock slots and answers the
// four write slots once: each takes the mutex, applies the change to the
// store and, when it took, tells the subscribers and drains the queue. The
// kinds add what they keep around the store through two hooks.
#pragma once

#include <cstdint>
#include <optional>

#include "ticket/sticket.h"
#include "ticket/ticket_lock_table.h"

class STICKET_STORED : public STICKET {
 public:
  STICKET_INTERFACE* GetInterface() final { return &Interface; }

 protected:
  // The table with the shared slots, the reads and the write slots filled.
  explicit STICKET_STORED(TICKET_WHOAMI whoAmI);

  // Runs before every write is applied (a value or records set).
  // REQUIRES: the ticket's mutex held.
  virtual void BeforeWrite() {}
  // The kind's answer to an operation; nullopt leaves it to the answers
  // every stored ticket shares (STICKET_OP_DEL_NOTIF and SharedOperation).
  // REQUIRES: the ticket's mutex held.
  virtual std::optional<bool> KindOperation(uint32_t code, void* option) = 0;

  STICKET_INTERFACE Interface;

 private:
  bool Operation(uint32_t code, void* option);
  // The frame of the changing slots: apply(ticket) runs under the mutex
  // (after BeforeWrite for a write); when it answers true, tell(ticket)
  // delivers the change and the after-notification queue runs. A caught
  // exception traces function's catch line, with detail when there is one.
  template <typename Apply, typename Tell>
  static TICKET_BOOL Change(void* context, bool write, const char* function,
                            std::optional<int32_t> detail, Apply&& apply, Tell&& tell);

  static TICKET_BOOL TableSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                       const void* value, uint32_t index);
  static TICKET_BOOL TableSetMultiParameter(void* context, TICKET_MULTIPAR* records);
  static TICKET_BOOL TableOperation(void* context, uint32_t code, void* option);
  static TICKET_BOOL TableLock(void* context, int32_t slot, uint32_t* owner, TICKET_BOOL acquire);

  TICKET_LOCK_TABLE Locks;
};
