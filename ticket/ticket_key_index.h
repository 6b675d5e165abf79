// The hash index of the parameter store: from a key to its entry, beside
// the key order (ticket/ticket_key_order.h) that walks use. Open addressing
// with linear probing. A slot is one word: the entry's address, whose low
// bits (free, as entries are aligned) hold four more bits of the hash, so
// that a probe touches an entry only for one slot in sixteen that are not
// its key. The index keys on the low 32 bits of the hash, which the entries
// keep. Erasing shifts the following slots back, so there are no tombstones.
// The index does not own entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/hash.h"
#include "ticket/ticket_param_entry.h"

class TICKET_KEY_INDEX {
 public:
  TICKET_KEY_INDEX() = default;
  TICKET_KEY_INDEX(const TICKET_KEY_INDEX&) = delete;
  TICKET_KEY_INDEX& operator=(const TICKET_KEY_INDEX&) = delete;

  // The hash of key that Find and Insert take.
  uint64_t Hash(std::string_view key) const noexcept { return HashText(key, seed_); }

  // The entry of key, whose hash is given; NULL when there is none.
  TICKET_PARAM_ENTRY* Find(std::string_view key, uint64_t hash) const noexcept {
    if (size_ == 0) return nullptr;
    const uint32_t low = static_cast<uint32_t>(hash);
    const uintptr_t tag = Tag(hash);
    for (size_t i = low & mask_;; i = (i + 1) & mask_) {
      const uintptr_t slot = slots_[i];
      if (slot == 0) return nullptr;
      if ((slot & kTagMask) != tag) continue;
      TICKET_PARAM_ENTRY* entry = EntryOf(slot);
      if (entry->indexHash == low && entry->key() == key) return entry;
    }
  }

  // Makes room for one more entry, so that the next Insert cannot fail.
  // Throws std::bad_alloc, and then leaves the index as it was.
  void ReserveOneMore();
  // Room for count entries in all. Throws std::bad_alloc, and then leaves
  // the index as it was.
  void Reserve(size_t count);
  // Keeps the hash's low half in the entry.
  // REQUIRES: ReserveOneMore since the last Insert; the key is not indexed.
  void Insert(TICKET_PARAM_ENTRY* entry, uint64_t hash) noexcept;
  // REQUIRES: entry indexed.
  void Erase(const TICKET_PARAM_ENTRY* entry) noexcept;
  // Forgets every entry and gives back the slots.
  void Clear() noexcept;

  size_t size() const noexcept { return size_; }

 private:
  // Moves the entries to `count` slots (a power of two that holds them).
  void Rehash(size_t count);
  // A slot: the entry's address with the tag in its low bits; 0 when free.
  static constexpr uintptr_t kTagMask = TICKET_PARAM_ENTRY::kAlignment - 1;
  static uintptr_t Tag(uint64_t hash) noexcept { return static_cast<uintptr_t>(hash >> 60); }
  static TICKET_PARAM_ENTRY* EntryOf(uintptr_t slot) noexcept {
    return reinterpret_cast<TICKET_PARAM_ENTRY*>(slot & ~kTagMask);
  }
  // The slot where the entry's probe starts.
  size_t Home(uintptr_t slot) const noexcept { return EntryOf(slot)->indexHash & mask_; }

  std::unique_ptr<uintptr_t[]> slots_;
  size_t mask_ = 0;  // slot count - 1 (the count is a power of two), or 0
  size_t size_ = 0;
  uint64_t seed_ = HashSeed();  // at hand, as every lookup hashes
};
