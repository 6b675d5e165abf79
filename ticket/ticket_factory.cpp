/*
 * Supplies the two C function tables through which hosts create tickets and containers, and the
 * common release function that frees either. Creation picks a file or memory ticket by whether a
 * file name is given.
 */
#include "ticket/ticket_factory.h"

#include <cstring>

#include "ticket/mticket_client.h"
#include "ticket/mticket_local.h"
#include "ticket/sticket_file.h"
#include "ticket/sticket_mem.h"

namespace {

MTICKET_INTERFACE* CreateLocalContainer(const char* folder, const char* types) noexcept {
  return MTICKET_LOCAL::Create(folder, types);
}
MTICKET_INTERFACE* CreateClientContainer() noexcept { return MTICKET_CLIENT::Create(); }

// Exceptions must not reach a C caller, so a failed creation, such as one out of memory, answers
// NULL.
STICKET_INTERFACE* CreateStandaloneNoexcept(const char* fileName) noexcept {
  try {
    return STICKET_CreateStandalone(fileName);
  } catch (...) {
    return nullptr;
  }
}

// Constant and static, so hosts may keep the pointer for the life of the module.
const STICKET_FACTORY kSticketFactory = {sizeof(STICKET_FACTORY),  STICKET_FACTORY_VERSION,
                                         CreateStandaloneNoexcept, TICKET_Release,
                                         TICKET_FACTORY_EXTRA,     {}};

const MTICKET_FACTORY kMticketFactory = {sizeof(MTICKET_FACTORY),
                                         MTICKET_FACTORY_VERSION,
                                         CreateLocalContainer,
                                         CreateClientContainer,
                                         TICKET_Release,
                                         TICKET_FACTORY_EXTRA,
                                         {}};

}  // namespace

const STICKET_FACTORY* SticketFactory() { return &kSticketFactory; }
const MTICKET_FACTORY* MticketFactory() { return &kMticketFactory; }

STICKET_INTERFACE* STICKET_CreateTicket(const char* fileName, TICKET_WHOAMI whoAmI) {
  if (fileName) return STICKET_FILE::Create(fileName, std::move(whoAmI));
  return STICKET_MEM::Create(std::move(whoAmI));
}

// A standalone ticket has a default identity, as no container assigns it one.
STICKET_INTERFACE* STICKET_CreateStandalone(const char* fileName) {
  return STICKET_CreateTicket(fileName, TICKET_WHOAMI{});
}

// Takes the address of the caller's table pointer, not the table itself. The pointer is cleared,
// so releasing the same variable twice does nothing the second time.
void TICKET_Release(void* table) {
  if (!table) return;
  // Every table of the store begins {cbSize, nVersion, context}.
  struct TableHeader {
    uint64_t cbSize;
    uint32_t nVersion;
    uint32_t reserved;
    void* context;
  };
  auto** variable = static_cast<TableHeader**>(table);
  TableHeader* header = *variable;
  if (!header) return;
  // Read before the delete because the table is part of the object and goes away with it.
  void* context = header->context;
  *variable = nullptr;
  // The context is the TICKET_OBJECT that owns the table.
  delete static_cast<TICKET_OBJECT*>(context);
}
