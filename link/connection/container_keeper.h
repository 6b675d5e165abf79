// Keeps the client containers of connections that the list erased while a
// host may still hold them. A host reaches a connection's container through
// a plain pointer (the ticket-interface entry) and may go on reading it
// after the connection failed and was erased; so the container stays
// allocated, cut off from its server (the list cuts it off when it erases
// the connection, so it never reaches a later connection that gets the same
// id), until the communication object that made the connection goes; its
// release then sends nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "ticketlink/ticket_tables.h"

class ContainerKeeper {
 public:
  // Holds `container` until this keeper goes.
  void Keep(std::shared_ptr<MTICKET_INTERFACE> container);
  size_t size() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<MTICKET_INTERFACE>> kept_;
};
