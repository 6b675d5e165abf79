// A client container's connection to its server: the server's table and the
// notification id the server gave this client. Shared by the container and
// its client tickets, read on every call, from the host's threads and from
// the request threads that carry the server's pushes at once.
#pragma once

#include <cstdint>
#include <mutex>

#include "ticketlink/ticket_tables.h"

class CLIENT_CONNECTION {
 public:
  struct State {
    NOTIFICATION_INTERFACE* pRemoteServer = nullptr;
    int32_t iConnectionId = NOTIFICATION_NONE;
  };

  // One consistent reading of both fields.
  State Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
  }
  void Set(NOTIFICATION_INTERFACE* server, int32_t connectionId) {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = {server, connectionId};
  }

 private:
  mutable std::mutex lock_;
  State state_;
};
