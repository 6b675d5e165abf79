// The entries of commands: a command with a command block or a local
// setting, a command with whole tickets, and the server's information. A
// NULL that names nothing to send or to fill is refused with -1 (the
// information entry: COM_ERROR_NOT_ALIVE) before anything is sent.
#include <cstring>
#include <memory>

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"

namespace entry {

int32_t ComCommand(int64_t connectId, const char* command, uint32_t argument, void* data) {
  return Boundary(nullptr).Run(-1, [&]() -> int32_t {
    if (!command) return -1;
    if (connectId != 0) {
      const auto [entry, object] = ConnectionCall(connectId);
      if (!object) return COM_ERROR_CONNECTION;
      // The argument counts the bytes of the data: without them there is
      // nothing to send, and no block to take a reply.
      if (!data && argument != 0) return -1;
      return object->Command(entry, command, argument, data);
    }
    if (!std::strstr(command, "local.connect")) return 0;
    if (!data) return -1;
    // The object named in the data is used only when it is one of ours.
    std::shared_ptr<clCOMSOAP> object = HostObject(LoadUnaligned<uint64_t>(data));
    return object ? object->Command(nullptr, command, argument, data) : COM_ERROR_CONNECTION;
  });
}

int32_t ComGetInfo(const char* host, uint32_t port, uint32_t, STICKET_INTERFACE* ticket) {
  return Boundary(nullptr).Run(COM_ERROR_NOT_ALIVE, [&]() -> int32_t {
    if (!host || !ticket) return COM_ERROR_NOT_ALIVE;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    // A failed call's status is positive: only a call that succeeded is 0.
    return probe && probe->ComGetInfo(host, port, ticket) == 0 ? 0 : COM_ERROR_NOT_ALIVE;
  });
}

int32_t ComSendCommand2(int64_t connectId, const char* command, STICKET_INTERFACE* input,
                        STICKET_INTERFACE* output) {
  return Boundary(nullptr).Run(-1, [&]() -> int32_t {
    const auto [entry, object] = ConnectionCall(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    if (!command || !input || !output) return -1;
    return object->SendCommand2(entry, command, input, output);
  });
}

}  // namespace entry
