// The entries that create and destroy a communication object.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/coding.h"
#include "common/no_destructor.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/base/own_thread.h"
#include "link/client/cl_soap.h"
#include "link/connection/connect_list.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"
#include "link/server/listener.h"

namespace entry {
namespace {

// The asynchronous destroys still running, which the unload waits for.
// Never destroyed: a destroy thread may end while the process exits.
struct PendingDestroys {
  std::mutex lock;
  std::condition_variable done;
  int running = 0;
};

PendingDestroys& Pending() {
  static NoDestructor<PendingDestroys> pending;
  return *pending;
}

// Stops the object's listener and its send queue (the workers are joined on
// this thread), then lets go of the host's share; what is left goes with
// the last request thread that still serves a connection.
void Destroy(std::shared_ptr<clCOMSOAP> object) {
  if (!object) return;
  object->BeginStop();
  object->StopListener();
  object->StopSendQueue();
}

// The destroy thread's body.
void soapDestroyThread(std::shared_ptr<clCOMSOAP> object) noexcept {
  Boundary("Vantel - soapDestroyThread() exception").RunVoid([&] { Destroy(std::move(object)); });
  PendingDestroys& pending = Pending();
  std::lock_guard<std::mutex> hold(pending.lock);
  --pending.running;
  pending.done.notify_all();
}

// Destroys the object on a thread of its own, which the unload waits for.
// When no thread can be started, the destroy runs here, unless this is one
// of the object's own threads (`own`), which it would wait for: the object
// is then left as it is.
void DestroyOnThread(std::shared_ptr<clCOMSOAP> object, bool own) {
  // Refused from here on, while the thread is still to start.
  object->BeginStop();
  PendingDestroys& pending = Pending();
  {
    std::lock_guard<std::mutex> hold(pending.lock);
    ++pending.running;
  }
  Boundary(nullptr).RunVoid([&] { std::thread(soapDestroyThread, object).detach(); },
                            [&] {
                              if (own) object.reset();
                              soapDestroyThread(std::move(object));
                            });
}

}  // namespace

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
    std::shared_ptr<clCOMSOAP> object = TakeHostObject(block->pComObject);
    if (!object) return;
    // A host callback on one of the object's own threads: the destroy waits
    // for those threads, so it cannot run on one of them. It goes on a
    // thread of its own, which finishes once this callback has returned.
    if (OwnThreadMark::IsOwnThread(object->Soap().get())) {
      DestroyOnThread(std::move(object), true);
      return;
    }
    Destroy(std::move(object));
  });
  return 0;
}

int32_t ComDestroyAsync(sConnectBlock* block) {
  Boundary(nullptr).RunVoid([&] {
    if (!block) return;
    std::shared_ptr<clCOMSOAP> object = TakeHostObject(block->pComObject);
    block->pComObject = 0;
    if (object) DestroyOnThread(std::move(object), false);
  });
  return 0;
}

void UnloadLibrary() {
  Boundary(nullptr).RunVoid([] {
    {
      PendingDestroys& pending = Pending();
      std::unique_lock<std::mutex> hold(pending.lock);
      pending.done.wait(hold, [&] { return pending.running == 0; });
    }
    clConnectList::getInstance()->releaseAll(clSOAP::LogoutThroughOwner);
  });
}

}  // namespace entry
