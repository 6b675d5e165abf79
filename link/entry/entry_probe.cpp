// The entries that probe a server without a connection: each works on a
// throw-away communication object.
#include <memory>

#include "link/base/boundary.h"
#include "link/com/com_object.h"
#include "link/entry/entry_functions.h"

namespace entry {

// Asks a server whether it answers, through an object made for the one call and released on
// return. ComIsAlive folds every non-negative reply into 0, while ComIsAlive2 passes the reply on:
// a 3 from IsAlive becomes 0 here and stays 3 there. A null host is refused before an object is
// made.
int32_t ComIsAlive(const char* host, uint32_t port) {
  return Boundary(nullptr).Run(COM_ERROR_NOT_ALIVE, [&]() -> int32_t {
    if (!host) return COM_ERROR_NOT_ALIVE;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    return probe && probe->IsAlive(host, port) >= 0 ? 0 : COM_ERROR_NOT_ALIVE;
  });
}

int32_t ComIsAlive2(const char* host, uint32_t port) {
  return Boundary(nullptr).Run(COM_ERROR_NOT_ALIVE, [&]() -> int32_t {
    if (!host) return COM_ERROR_NOT_ALIVE;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    const int32_t type = probe ? probe->IsAlive(host, port) : COM_ERROR_NOT_ALIVE;
    return type >= 0 ? type : COM_ERROR_NOT_ALIVE;
  });
}

int32_t ComEcho(const char* host, uint32_t port) {
  return Boundary(nullptr).Run(0, [&]() -> int32_t {
    // A null host gives 0, whereas in the two probes above 0 counts as alive.
    if (!host) return 0;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    return probe ? probe->Echo(host, port) : 0;
  });
}

}  // namespace entry
