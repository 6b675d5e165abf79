#include "ticket/ticket_key_index.h"

#include <cassert>
#include <cstring>

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t x) noexcept {
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  x ^= x >> 32;
  return x;
}

// Up to 7 bytes as one word, without reading past them.
uint64_t Tail(const char* p, size_t n) noexcept {
  uint64_t word = 0;
  std::memcpy(&word, p, n);
  return word;
}

// Whether the slots hold `size` entries at most 7/8 full.
bool Fits(size_t size, size_t slots) noexcept { return size <= slots - slots / 8; }

}  // namespace

uint64_t TICKET_KEY_INDEX::Hash(std::string_view key) noexcept {
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = kMultiplier ^ n;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = Mix(h ^ word) * kMultiplier;
  }
  if (n != 0) h = Mix(h ^ Tail(p, n)) * kMultiplier;
  return Mix(h);
}

void TICKET_KEY_INDEX::ReserveOneMore() {
  const size_t count = slots_ ? mask_ + 1 : 0;
  if (count != 0 && Fits(size_ + 1, count)) return;
  const size_t grown = count == 0 ? 8 : count * 2;
  std::unique_ptr<Slot[]> slots = std::make_unique<Slot[]>(grown);
  const size_t mask = grown - 1;
  for (size_t i = 0; i < count; ++i) {
    const Slot& slot = slots_[i];
    if (slot.entry == nullptr) continue;
    size_t j = slot.hash & mask;
    while (slots[j].entry != nullptr) j = (j + 1) & mask;
    slots[j] = slot;
  }
  slots_ = std::move(slots);
  mask_ = mask;
}

void TICKET_KEY_INDEX::Insert(TICKET_PARAM_ENTRY* entry, uint64_t hash) noexcept {
  assert(slots_ && Fits(size_ + 1, mask_ + 1));
  size_t i = hash & mask_;
  while (slots_[i].entry != nullptr) i = (i + 1) & mask_;
  slots_[i] = Slot{hash, entry};
  ++size_;
}

void TICKET_KEY_INDEX::Erase(const TICKET_PARAM_ENTRY* entry, uint64_t hash) noexcept {
  size_t hole = hash & mask_;
  while (slots_[hole].entry != entry) {
    assert(slots_[hole].entry != nullptr);
    hole = (hole + 1) & mask_;
  }
  // Moves back every following slot of the run that may live at the hole,
  // so that each stays reachable from its home slot without gaps.
  for (size_t i = (hole + 1) & mask_; slots_[i].entry != nullptr; i = (i + 1) & mask_) {
    const size_t home = slots_[i].hash & mask_;
    // The slot stays where it is when its home lies cyclically in (hole, i].
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    slots_[hole] = slots_[i];
    hole = i;
  }
  slots_[hole] = Slot{0, nullptr};
  --size_;
}

void TICKET_KEY_INDEX::Clear() noexcept {
  slots_.reset();
  mask_ = 0;
  size_ = 0;
}
