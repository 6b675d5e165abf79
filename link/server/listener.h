// The callback listener of a communication object: the listening thread that
// accepts the job server's connections on the port that clSOAP::Bind took,
// and one request thread per accepted connection (clSOAP::processRequest).
//
// Ownership: the listening thread holds a share of the clSOAP and of the
// owner (the object that every served context names in its transfer record, reached
// by the handlers through IListenerOwner::Of); each
// request thread holds a share of the owner until its connection is done.
// Request threads are neither counted nor stopped: they end when their peer
// closes the connection or stays silent past the receive time-out. So the
// owner must not stop the listener from its own destructor (its destructor
// cannot run while the listening thread holds it): stop first, then let go.
#pragma once

#include <memory>

#include "link/client/cl_soap.h"
#include "link/server/listener_owner.h"

// Production base port of the listener; clSOAP::Bind tries 21 ports upwards.
inline constexpr uint32_t kListenerBasePort = 50006;
inline constexpr uint32_t kListenerPortCount = 21;

// Starts the listening thread on `soap`, whose listener context must be
// bound. bListenerRunning is 1 and bStopListener 0 when this returns true,
// so a stop that follows at once is never missed. False (and no thread)
// when the listener is not bound, a listening thread already runs, or no
// thread can be started.
bool StartListeningThread(std::shared_ptr<clSOAP> engine, std::shared_ptr<IListenerOwner> owner);

// The listening thread's body: runs waitForConnection, then clears
// bListenerRunning (on every way out) and notifies it. Catches everything.
void soapListeningThread(std::shared_ptr<clSOAP> engine,
                         std::shared_ptr<IListenerOwner> owner) noexcept;

// The accept loop: accepts with the 5-second time-out until it sees
// bStopListener, starting a request thread per connection; then closes the
// listening socket (soap_done on the listener context). Returns 0.
int waitForConnection(clSOAP& engine, const std::shared_ptr<IListenerOwner>& owner);

// Stops a running listener: sets bStopListener, wakes the pending accept
// with an echo to the own URL, and returns when the listening thread has
// ended. Returns at once when no listening thread runs. Open connections
// keep being served by their request threads.
void StopListeningThread(clSOAP& engine);
