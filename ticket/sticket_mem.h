// A ticket kept in memory only.
#pragma once

#include "ticket/sticket_stored.h"

class STICKET_MEM final : public STICKET_STORED {
 public:
  // A memory ticket and its table; the object is freed through
  // TICKET_Release or by its container.
  static STICKET_INTERFACE* Create(TICKET_WHOAMI whoAmI);

  explicit STICKET_MEM(TICKET_WHOAMI whoAmI);
  const char* KindName() const override { return "STICKET_MEM"; }

 private:
  std::optional<bool> KindOperation(uint32_t code, void* option) override;
};
