#include "ticket/sticket_mem.h"

STICKET_INTERFACE* STICKET_MEM::Create(TICKET_WHOAMI whoAmI) {
  // Owned by the table from here on: TICKET_Release or the container frees it.
  return (new STICKET_MEM(std::move(whoAmI)))->GetInterface();
}

STICKET_MEM::STICKET_MEM(TICKET_WHOAMI whoAmI) : STICKET_STORED(std::move(whoAmI)) {}

std::optional<bool> STICKET_MEM::KindOperation(uint32_t code, void*) {
  switch (code) {
    case STICKET_OP_SAVE:
    case STICKET_OP_UNLOAD:
    case STICKET_OP_SET_PARTIAL:  // a memory ticket keeps every key
      return true;
    case STICKET_OP_CLEAR:
      Params.Clear();
      return true;
    default:
      return std::nullopt;
  }
}
