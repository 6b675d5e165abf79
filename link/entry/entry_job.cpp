// The entries of job uploads: queue a job (word 12) and cancel one by its
// number (word 23). A NULL path becomes ""; a NULL job or job number is
// refused with -1.
#include <memory>
#include <string>

#include "link/base/boundary.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"

namespace entry {

int32_t ComSendJob(int64_t connectId, const sJobBlock* job, const char* localPath,
                   const char* remotePath) {
  return Boundary(nullptr).Run(-1, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    if (!job) return -1;
    return object->SendJob(entry, job, localPath ? localPath : "", remotePath ? remotePath : "");
  });
}

int32_t ComCancelJob(int64_t connectId, const char* jobNumber) {
  return Boundary(nullptr).Run(0, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    if (!jobNumber) return -1;
    return object->CancelJob(entry, jobNumber);
  });
}

}  // namespace entry
