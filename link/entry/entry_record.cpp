// The entries of the legacy records.
#include <memory>

#include "link/base/boundary.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"

namespace entry {

int32_t ComGetRecord(int64_t connectId, uint32_t recordType, uint32_t operation, uint32_t index,
                     uint32_t* size, void* data) {
  return Boundary(nullptr).Run(COM_ERROR_CONNECTION, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    return object ? object->GetRecord(entry, recordType, operation, index, size, data)
                  : COM_ERROR_CONNECTION;
  });
}

int32_t ComChangeRecord(int64_t connectId, uint32_t recordType, uint32_t operation, uint32_t index,
                        uint32_t* size, void* data) {
  return Boundary(nullptr).Run(COM_ERROR_CONNECTION, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    return object ? object->ChangeRecord(entry, recordType, operation, index, size, data)
                  : COM_ERROR_CONNECTION;
  });
}

}  // namespace entry
