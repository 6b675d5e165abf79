#include "link/client/ticket_bridge.h"

#include <map>
#include <memory>
#include <mutex>

#include "common/no_destructor.h"
#include "link/client/cl_soap.h"

namespace {

NOTIFICATION_INTERFACE MakeTicketIF(int32_t connectId) {
  NOTIFICATION_INTERFACE table{};
  table.cbSize = sizeof(NOTIFICATION_INTERFACE);
  table.nVersion = NOTIFICATION_INTERFACE_VERSION;
  table.context = reinterpret_cast<void*>(static_cast<intptr_t>(connectId));
  table.bClient = 1;
  table.pfnMSetParameter = clSOAP::TicketIF_setParameter;
  table.pfnMSetMultiParameter = clSOAP::TicketIF_setMultipar;
  table.pfnMOperation = clSOAP::TicketIF_OPERATION;
  table.pfnMLock = clSOAP::TicketIF_Lock;
  table.bRemoteSink = 0;
  table.pfnMClientConnect = clSOAP::TicketIF_clientConnect;
  table.pfnMClientOpenClose = clSOAP::TicketIF_clientOpenClose;
  table.pfnMClientConnect2 = clSOAP::TicketIF_clientConnect2;
  return table;
}

}  // namespace

NOTIFICATION_INTERFACE* TicketIFFor(int32_t connectId) {
  // Never destroyed: library threads may use a table until the process ends.
  static NoDestructor<std::mutex> lock;
  static NoDestructor<std::map<int32_t, std::unique_ptr<NOTIFICATION_INTERFACE>>> tables;
  try {
    std::lock_guard<std::mutex> guard(*lock.get());
    std::unique_ptr<NOTIFICATION_INTERFACE>& slot = (*tables.get())[connectId];
    if (!slot) slot = std::make_unique<NOTIFICATION_INTERFACE>(MakeTicketIF(connectId));
    return slot.get();
  } catch (...) {
    return nullptr;
  }
}
