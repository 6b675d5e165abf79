// One mutex per ticket of a container, made on demand and removed again by
// age when the ticket is gone (garbage collection).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/sync.h"
#include "ticketlink/ticket_types.h"

using TICKET_MUTEX = std::shared_ptr<port::CriticalSection>;

class TICKET_MUTEX_MAPS {
 public:
  using TraceFn = std::function<void(uint32_t level, int32_t type, int32_t id)>;

  // trace is told of every mutex that collection deletes.
  explicit TICKET_MUTEX_MAPS(TraceFn trace) : trace_(std::move(trace)) {}

  // The mutex of ticket (type, id), made when missing; its age restarts at
  // 0. Throws for an address outside type 0..49, id 0..0xFFFFFF.
  TICKET_MUTEX GetMutexInstance(int32_t type, int32_t id);

  // Ages the mutexes of one type: ids in `live` restart at 0, the others
  // grow older by one and are deleted once their age reaches threshold. A
  // mutex that anyone still holds a reference to (a ticket, or a thread that
  // is in or about to enter it) is never deleted.
  void CollectGarbage(int32_t type, const std::set<int32_t>& live, uint32_t threshold);

  // How many mutexes a type has (for tests and traces).
  size_t Count(int32_t type);

 private:
  // Every look-up reads the slots it passes in the tree, and each ticket's
  // thread writes its own mutex: each on cache lines of its own, so that
  // writers of different tickets do not disturb each other's look-ups.
  struct alignas(64) Slot {
    // Reset by readers under the shared lock; aged under the exclusive one.
    std::atomic<uint32_t> age{0};
    TICKET_MUTEX mutex;
  };

  TraceFn trace_;
  // Shared while an existing mutex is looked up (every ticket access, from
  // every thread); exclusive to add a mutex or collect.
  port::SharedSection lock_;
  std::array<std::map<int32_t, Slot>, TICKET_MAX_TYPES> maps_;
};
