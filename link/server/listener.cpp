#include "link/server/listener.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/base/own_thread.h"
#include "link/base/trace.h"
#include "link/connection/connection_rule.h"
#include "link/connection/request_deadline.h"
#include "link/server/request_serve.h"
#include "link/transfer/transfer_record.h"
#include "ticketlink/com_interface.h"

namespace {

constexpr int kBacklog = 100;
// Every local IPv4 address. A NULL host could bind IPv6 on this IPv6 build
// of the runtime, and IPv4 peers would then arrive v4-mapped with `ip` 0.
constexpr const char* kAnyIPv4 = "0.0.0.0";

// Request threads that connections from strangers (callers that are not the
// host of a registered server) may hold at once; a registered server's
// connections are always served.
constexpr int kStrangerThreads = 64;

// The strangers' request threads of one listening thread, counted by the
// threads themselves.
struct StrangerSlots {
  std::atomic<int> used{0};
};

// Hands the connection that `listener` has just accepted to a request thread
// of its own. The listener forgets the socket in every case, so that closing
// the listener later cannot close a socket that a request thread owns; when
// no copy or no thread can be had, or the strangers' threads are all taken,
// the connection is closed unserved.
void StartRequestThread(const clSOAP& engine, soap* listener,
                        const std::shared_ptr<IListenerOwner>& owner,
                        const std::shared_ptr<StrangerSlots>& slots) {
  const SOAP_SOCKET accepted = listener->socket;
  const bool stranger =
      !IsRegisteredServerHost(*clConnectList::getInstance(), static_cast<uint32_t>(listener->ip));
  if (stranger && slots->used.fetch_add(1) >= kStrangerThreads) {
    slots->used.fetch_sub(1);
    listener->socket = SOAP_INVALID_SOCKET;
    listener->fclosesocket(listener, accepted);
    return;
  }
  // A stranger's slot, given back when its thread (or this start) is done.
  std::shared_ptr<StrangerSlots> slot = stranger ? slots : nullptr;
  auto release = [](std::shared_ptr<StrangerSlots>& held) {
    if (held) held->used.fetch_sub(1);
    held.reset();
  };
  svc::SoapPtr copy = svc::CopyForRequest(listener);
  listener->socket = SOAP_INVALID_SOCKET;
  if (!copy) {
    listener->fclosesocket(listener, accepted);
    release(slot);
    return;
  }
  ArmRequestDeadline(copy.get(), svc::kIoTimeout);
  // No thread: the connection is closed unserved and the loop goes on. A
  // failed start destroys the callable, and with it the copy, which closes
  // the socket.
  Boundary(nullptr).RunVoid(
      [&] {
        std::thread([mark = &engine, copy = std::move(copy), owner, slot, release]() mutable {
          // The handlers call the host: one of the object's own threads.
          OwnThreadMark marked(mark);
          clSOAP::processRequest(std::move(copy), std::move(owner));
          release(slot);
        }).detach();
        slot.reset();  // the thread holds it now
      },
      [&] { release(slot); });
}

}  // namespace

int32_t clSOAP::Bind(uint32_t basePort) {
  struct soap* listener = listener_.get();
  if (listener) {
    for (uint32_t port = basePort; port < basePort + kListenerPortCount; ++port) {
      const SOAP_SOCKET s = soap_bind(listener, kAnyIPv4, static_cast<int>(port), kBacklog);
      if (!soap_valid_socket(s)) continue;
      std::fprintf(stderr, "Socket connection successful: %d\n", static_cast<int>(s));
      Trace(4000, "Socket connection successful: %d", static_cast<int>(s));
      return static_cast<int32_t>(port);
    }
    // A failed soap_bind keeps its unbound socket as the master: close it,
    // so that the listener is plainly not bound.
    if (soap_valid_socket(listener->master)) {
      listener->fclosesocket(listener, listener->master);
      listener->master = SOAP_INVALID_SOCKET;
    }
  }
  const uint32_t last = basePort + kListenerPortCount - 1;
  std::fprintf(stderr, "Socket connection to port %d failed\n", static_cast<int>(last));
  Trace(0, "Socket connection to port %d failed", static_cast<int>(last));
  return COM_ERROR_NO_PORT;
}

void clSOAP::processRequest(svc::SoapPtr copy, std::shared_ptr<IContextOwner> owner) noexcept {
  Boundary("clSOAP::processRequest exception").RunVoid([&] {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Boundary("clSOAP::processRequest exception in soap_serve").RunVoid([&] {
      ServeConnection(copy.get());
      copy.reset();  // soap_destroy, soap_end (closes the socket), soap_free
    });
    copy.reset();
    owner.reset();
  });
}

bool StartListeningThread(std::shared_ptr<clSOAP> engine, std::shared_ptr<IListenerOwner> owner) {
  if (!engine || !engine->Listener() || !soap_valid_socket(engine->Listener()->master))
    return false;
  uint32_t idle = 0;
  // Marked running before the thread exists: a stop right after this call
  // then waits for the thread instead of finding nothing to stop.
  if (!engine->bListenerRunning.compare_exchange_strong(idle, 1)) return false;
  engine->bStopListener = 0;
  return Boundary(nullptr).Run(
      false,
      [&] {
        std::thread(soapListeningThread, engine, std::move(owner)).detach();
        return true;
      },
      [&] {
        engine->bListenerRunning = 0;
        engine->bListenerRunning.notify_all();
      });
}

void soapListeningThread(std::shared_ptr<clSOAP> engine,
                         std::shared_ptr<IListenerOwner> owner) noexcept {
  Boundary("SOAP - soapListeningThread() exception").RunVoid([&] {
    OwnThreadMark mark(engine.get());
    waitForConnection(*engine, owner);
  });
  // Still held here: whoever waits on the flag may let go of the object.
  engine->bListenerRunning = 0;
  engine->bListenerRunning.notify_all();
}

int waitForConnection(clSOAP& engine, const std::shared_ptr<IListenerOwner>& owner) {
  struct soap* listener = engine.ListenerForAccept();
  // The hooks know the owner as an IContextOwner, the handlers as its
  // IListenerOwner: one address for both, in the transfer record that every
  // request copy inherits.
  SetContextOwner(listener, static_cast<IContextOwner*>(owner.get()));
  listener->accept_timeout = svc::kAcceptTimeout;
  const auto strangers = std::make_shared<StrangerSlots>();
  const char* reason = nullptr;
  for (int n = 1; !reason; ++n) {
    const SOAP_SOCKET s = soap_accept(listener);
    if (engine.bStopListener) {
      // A connection accepted in this call stays unserved; soap_done below
      // closes it.
      reason = "shutdown request1";
      break;
    }
    if (soap_valid_socket(s)) {
      char peer[kDottedAddressRoom];
      FormatDottedAddress(static_cast<uint32_t>(listener->ip), peer);
      Trace(4000, "SOAP Thread %d accepts socket %d connection from IP %s:%d", n,
            static_cast<int>(s), peer, listener->port);
      StartRequestThread(engine, listener, owner, strangers);
    } else if (listener->errnum != 0) {
      LogSoapFault(listener, "waitForConnection soap_accept");
    }
    if (engine.bStopListener) reason = "shutdown request2";
  }
  Trace(4000, "%s", reason);
  std::fputs(reason, stderr);
  // soap_done drops the context's list of managed objects without deleting
  // them: free what earlier calls left there (the fault of a failed bind of
  // a lower port, for one) first.
  soap_destroy(listener);
  soap_end(listener);
  soap_done(listener);
  return 0;
}

void StopListeningThread(clSOAP& engine) {
  if (!engine.bListenerRunning) return;
  engine.bStopListener = 1;
  // Wakes the pending accept; the listener closes this connection unserved,
  // so the echo fails and what it answers does not matter.
  engine.Echo();
  engine.bListenerRunning.wait(1);
}
