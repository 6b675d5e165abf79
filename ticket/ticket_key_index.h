// The hash index of the parameter store: from a key to its entry, beside
// the key order (ticket/ticket_key_order.h) that walks use. Open addressing
// with linear probing; each slot keeps the key's hash, so that a probe
// touches an entry only when the hashes match. Erasing shifts the following
// slots back, so there are no tombstones. The index does not own entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ticket/ticket_param_entry.h"

class TICKET_KEY_INDEX {
 public:
  TICKET_KEY_INDEX() = default;
  TICKET_KEY_INDEX(const TICKET_KEY_INDEX&) = delete;
  TICKET_KEY_INDEX& operator=(const TICKET_KEY_INDEX&) = delete;

  static uint64_t Hash(std::string_view key) noexcept;

  // The entry of key, whose hash is given; NULL when there is none.
  TICKET_PARAM_ENTRY* Find(std::string_view key, uint64_t hash) const noexcept {
    if (size_ == 0) return nullptr;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == nullptr) return nullptr;
      if (slot.hash == hash && slot.entry->key() == key) return slot.entry;
    }
  }

  // Makes room for one more entry, so that the next Insert cannot fail.
  // Throws std::bad_alloc, and then leaves the index as it was.
  void ReserveOneMore();
  // REQUIRES: ReserveOneMore since the last Insert; the key is not indexed.
  void Insert(TICKET_PARAM_ENTRY* entry, uint64_t hash) noexcept;
  // REQUIRES: entry indexed under hash.
  void Erase(const TICKET_PARAM_ENTRY* entry, uint64_t hash) noexcept;
  // Forgets every entry and gives back the slots.
  void Clear() noexcept;

  size_t size() const noexcept { return size_; }

 private:
  struct Slot {
    uint64_t hash;
    TICKET_PARAM_ENTRY* entry;  // NULL: free
  };

  std::unique_ptr<Slot[]> slots_;
  size_t mask_ = 0;  // slot count - 1 (the count is a power of two), or 0
  size_t size_ = 0;
};
