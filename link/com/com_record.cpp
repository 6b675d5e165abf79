// The communication object's legacy records: the connection's client
// container read and written through the record bridge.
#include <memory>

#include "link/com/com_object.h"
#include "link/host/record_bridge.h"

namespace {

std::shared_ptr<MTICKET_INTERFACE> ContainerOf(const ConnectEntryPtr& entry) {
  return entry ? entry->ticketClient() : nullptr;
}

}  // namespace

int32_t clCOMBase::GetRecord(const ConnectEntryPtr& entry, uint32_t recordType, uint32_t operation,
                             uint32_t recordId, uint32_t* size, void* data) {
  std::shared_ptr<MTICKET_INTERFACE> container = ContainerOf(entry);
  if (!container) return COM_ERROR_CONNECTION;
  return ::GetRecord(container.get(), recordType, operation, recordId, size, data);
}

int32_t clCOMBase::ChangeRecord(const ConnectEntryPtr& entry, uint32_t recordType,
                                uint32_t operation, uint32_t recordId, uint32_t* size, void* data) {
  std::shared_ptr<MTICKET_INTERFACE> container = ContainerOf(entry);
  if (!container) return COM_ERROR_CONNECTION;
  return ::ChangeRecord(container.get(), recordType, operation, recordId, size, data);
}
