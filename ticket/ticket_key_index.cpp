#include "ticket/ticket_key_index.h"

#include <cassert>
#include <new>

namespace {

// Whether the slots hold `size` entries at most 7/8 full.
bool Fits(size_t size, size_t slots) noexcept { return size <= slots - slots / 8; }

}  // namespace

void TICKET_KEY_INDEX::ReserveOneMore() {
  const size_t count = slots_ ? mask_ + 1 : 0;
  if (count != 0 && Fits(size_ + 1, count)) return;
  // The home slots come from 32 bits of the hash.
  if (count > (size_t{1} << 31)) throw std::bad_alloc();
  Rehash(count == 0 ? 8 : count * 2);
}

void TICKET_KEY_INDEX::Reserve(size_t count) {
  const size_t current = slots_ ? mask_ + 1 : 0;
  if (count <= size_ || (current != 0 && Fits(count, current))) return;
  size_t grown = current == 0 ? 8 : current;
  while (!Fits(count, grown)) {
    // The home slots come from 32 bits of the hash.
    if (grown > (size_t{1} << 31)) throw std::bad_alloc();
    grown *= 2;
  }
  Rehash(grown);
}

void TICKET_KEY_INDEX::Rehash(size_t grown) {
  const size_t count = slots_ ? mask_ + 1 : 0;
  std::unique_ptr<uintptr_t[]> slots = std::make_unique<uintptr_t[]>(grown);
  const size_t mask = grown - 1;
  for (size_t i = 0; i < count; ++i) {
    const uintptr_t slot = slots_[i];
    if (slot == 0) continue;
    size_t j = EntryOf(slot)->indexHash & mask;
    while (slots[j] != 0) j = (j + 1) & mask;
    slots[j] = slot;
  }
  slots_ = std::move(slots);
  mask_ = mask;
}

void TICKET_KEY_INDEX::Insert(TICKET_PARAM_ENTRY* entry, uint64_t hash) noexcept {
  assert(slots_ && Fits(size_ + 1, mask_ + 1));
  const uintptr_t address = reinterpret_cast<uintptr_t>(entry);
  assert((address & kTagMask) == 0);
  entry->indexHash = static_cast<uint32_t>(hash);
  size_t i = entry->indexHash & mask_;
  while (slots_[i] != 0) i = (i + 1) & mask_;
  slots_[i] = address | Tag(hash);
  ++size_;
}

void TICKET_KEY_INDEX::Erase(const TICKET_PARAM_ENTRY* entry) noexcept {
  size_t hole = entry->indexHash & mask_;
  while (EntryOf(slots_[hole]) != entry) {
    assert(slots_[hole] != 0);
    hole = (hole + 1) & mask_;
  }
  // Moves back every following slot of the run that may live at the hole,
  // so that each stays reachable from its home slot without gaps.
  for (size_t i = (hole + 1) & mask_; slots_[i] != 0; i = (i + 1) & mask_) {
    const size_t home = Home(slots_[i]);
    // The slot stays where it is when its home lies cyclically in (hole, i].
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    slots_[hole] = slots_[i];
    hole = i;
  }
  slots_[hole] = 0;
  --size_;
}

void TICKET_KEY_INDEX::Clear() noexcept {
  slots_.reset();
  mask_ = 0;
  size_ = 0;
}
