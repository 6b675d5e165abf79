// A ticket kept in memory only.
#pragma once

#include "ticket/sticket.h"
#include "ticket/ticket_lock_table.h"

class STICKET_MEM final : public STICKET {
 public:
  // A memory ticket and its table; the object is freed through
  // TICKET_Release or by its container.
  static STICKET_INTERFACE* Create(TICKET_WHOAMI whoAmI);

  explicit STICKET_MEM(TICKET_WHOAMI whoAmI);
  STICKET_INTERFACE* GetInterface() override { return &Interface; }
  const char* KindName() const override { return "STICKET_MEM"; }

 private:
  bool Operation(uint32_t code, void* option);

  static TICKET_BOOL TableSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                       const void* value, uint32_t index);
  static TICKET_BOOL TableSetMultiParameter(void* context, TICKET_MULTIPAR* records);
  static TICKET_BOOL TableOperation(void* context, uint32_t code, void* option);
  static TICKET_BOOL TableLock(void* context, int32_t slot, uint32_t* owner, TICKET_BOOL acquire);

  STICKET_INTERFACE Interface;
  TICKET_LOCK_TABLE Locks;
};
