/*
 * Hands out one shared mutex per (type, id) and drops those that go unused for enough collections.
 * Look-ups and collection meet in each slot's age: a look-up sets it to 0, a collection raises it.
 */
#include "ticket/ticket_mutex_maps.h"

#include <stdexcept>

TICKET_MUTEX TICKET_MUTEX_MAPS::GetMutexInstance(int32_t type, int32_t id) {
  // The unsigned casts turn negative numbers into huge ones, so one comparison refuses both ends.
  if (static_cast<uint32_t>(type) >= TICKET_MAX_TYPES || static_cast<uint32_t>(id) > TICKET_MAX_ID)
    throw std::invalid_argument("TICKET_MUTEX_MAPS::GetMutexInstance !TICKET_Valid");
  {
    port::SharedSectionReadLock guard(lock_);
    auto it = maps_[type].find(id);
    if (it != maps_[type].end()) {
      // Read first: an access leaves the line clean when the age is 0 already.
      if (it->second.age.load(std::memory_order_relaxed) != 0)
        it->second.age.store(0, std::memory_order_relaxed);
      return it->second.mutex;
    }
  }
  port::SharedSectionLock guard(lock_);
  Slot& slot = maps_[type][id];
  slot.age.store(0, std::memory_order_relaxed);
  // Another thread may have added the mutex between the two locks, so the slot is checked again.
  if (!slot.mutex) {
    struct alignas(64) Padded {
      port::CriticalSection section;
    };
    auto block = std::make_shared<Padded>();
    // The pointer aims at the section but shares ownership of the whole padded block.
    slot.mutex = TICKET_MUTEX(block, &block->section);
  }
  return slot.mutex;
}

void TICKET_MUTEX_MAPS::CollectGarbage(int32_t type, const std::set<int32_t>& live,
                                       uint32_t threshold) {
  if (static_cast<uint32_t>(type) >= TICKET_MAX_TYPES) return;
  port::SharedSectionLock guard(lock_);
  auto& map = maps_[type];
  for (auto it = map.begin(); it != map.end();) {
    Slot& slot = it->second;
    // References other than the map's own mean someone uses it; new ones
    // are only handed out under this lock.
    if (live.count(it->first) || slot.mutex.use_count() > 1) {
      slot.age.store(0, std::memory_order_relaxed);
      ++it;
      continue;
    }
    const uint32_t age = slot.age.load(std::memory_order_relaxed) + 1;
    slot.age.store(age, std::memory_order_relaxed);
    // With threshold 3, an unused mutex goes from age 0 to 1 and 2, and is deleted in the third
    // collection.
    if (age < threshold) {
      ++it;
      continue;
    }
    trace_(3000, type, it->first);
    it = map.erase(it);
  }
}

size_t TICKET_MUTEX_MAPS::Count(int32_t type) {
  port::SharedSectionReadLock guard(lock_);
  return static_cast<uint32_t>(type) < TICKET_MAX_TYPES ? maps_[type].size() : 0;
}
