// What the listener's request handlers know of the communication object
// that owns the listener: the context owner's part (application type,
// folder variables), what registration by a peer needs, and the stop that
// a registered server's shutdown command asks for. Every served context's
// transfer record names the owner as an IContextOwner (listener.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/connection/connect_entry.h"
#include "link/connection/context_owner.h"
#include "link/transfer/transfer_record.h"
#include "stdsoap2.h"

class IListenerOwner : public IContextOwner {
 public:
  // A new, unregistered connection entry that a peer's register request
  // asks for: "http://<host>:<port>", in the process-wide list, with its
  // callback URL as that peer sees it (an echo to the peer through the
  // entry). NULL when none was made (a valid entry has the URL, or the
  // list holds as many peer-made entries as it keeps).
  virtual std::shared_ptr<sConnectEntry> RegisterPeer(const std::string& host, uint32_t port) = 0;

  // Asks the listening thread to stop for good and wakes its pending
  // accept; connections already accepted are served to their end and
  // outgoing calls go on. Called on a request thread, so it does not wait
  // for the listening thread to end. False when no listener runs.
  virtual bool StopListening() { return false; }

  // The owner of a served context; NULL for a context that names none.
  static IListenerOwner* Of(const soap* ctx) {
    const TransferRecord* record = TransferRecord::Of(ctx);
    IContextOwner* owner = record ? record->Owner() : nullptr;
    return static_cast<IListenerOwner*>(owner);
  }
};
