// The entries that create and destroy a communication object.
#include <memory>
#include <string>

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"
#include "link/server/listener.h"

namespace entry {

int32_t CreateOnBasePort(sConnectBlock* block, uint32_t basePort, bool utf8) {
  // Only the share's bookkeeping can throw; nothing is left behind that the
  // host could name.
  return Boundary(nullptr).Run(
      COM_ERROR_CREATE,
      [&]() -> int32_t {
        if (!block) return COM_ERROR_CREATE;
        std::shared_ptr<clCOMSOAP> object = clCOMSOAP::Create(false);
        if (!object || object->StartListener(2, basePort) < 0) {
          block->iConnectID = 0;
          return COM_ERROR_CREATE;
        }
        StoreFieldText(block->cLocalEndpoint, object->OwnURL());
        const uint64_t handle = HandleOf(object.get());
        AddHostObject(object);
        block->iConnectID = handle;
        block->pComObject = handle;
        InitConverterPair(AnsiConverterPair());
        if (utf8) ReplaceConverterPair(Utf8ConverterPair());
        return 0;
      },
      [&] {
        if (block) block->iConnectID = 0;
      });
}

int32_t ComCreate(sConnectBlock* block) {
  return CreateOnBasePort(block, kListenerBasePort, false);
}

int32_t ComCreateUTF8(sConnectBlock* block) {
  return CreateOnBasePort(block, kListenerBasePort, true);
}

int32_t ComDestroy(sConnectBlock* block) {
  Boundary(nullptr).RunVoid([&] {
    if (!block) return;
    // Stops the object's listener and its send queue (the workers are
    // joined here, on the caller's thread), then lets go of the host's
    // share; what is left goes with the last request thread that still
    // serves a connection.
    if (std::shared_ptr<clCOMSOAP> object = TakeHostObject(block->pComObject)) {
      object->StopListener();
      object->StopSendQueue();
    }
  });
  return 0;
}

}  // namespace entry
