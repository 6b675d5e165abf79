/*
 * Keeps texts in an open-addressed table with linear probing: Intern hashes a text, steps from
 * slot to slot, and returns the copy it meets or stores a new one at the first free slot. Intern
 * and Reserve enlarge the table through Rehash before it gets over half full, so a probe always
 * reaches a free slot and ends.
 */
#include "ticket/collector_pools.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// A slot keeps a text's size in 32 bits; longer texts are measured.
constexpr uint32_t kLongText = UINT32_MAX;
uint32_t StoredSize(size_t size) {
  return size < kLongText ? static_cast<uint32_t>(size) : kLongText;
}

}  // namespace

TextPool::TextPool(TextPool&& other) noexcept
    : arena_(std::move(other.arena_)),
      slots_(std::exchange(other.slots_, {})),
      used_(std::exchange(other.used_, 0)) {}

TextPool& TextPool::operator=(TextPool&& other) noexcept {
  arena_ = std::move(other.arena_);
  slots_ = std::exchange(other.slots_, {});
  used_ = std::exchange(other.used_, 0);
  return *this;
}

const char* TextPool::Intern(std::string_view text) {
  if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
  const uint32_t hash = Hash(text);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.text == nullptr) {
      char* stored = static_cast<char*>(arena_.Allocate(text.size() + 1, 1));
      if (!text.empty()) std::memcpy(stored, text.data(), text.size());
      stored[text.size()] = '\0';
      slot = Slot{stored, StoredSize(text.size()), hash};
      ++used_;
      return stored;
    }
    // Sizes are compared before the bytes, so memcmp runs on texts of equal length only and never
    // reads past the stored one.
    if (slot.hash == hash && slot.size == StoredSize(text.size()) &&
        (slot.size != kLongText || std::strlen(slot.text) == text.size()) &&
        std::memcmp(slot.text, text.data(), text.size()) == 0) {
      return slot.text;
    }
  }
}

void TextPool::Reserve(size_t count) {
  // The cap keeps the doubling below from overflowing. With used_ 10 and count 20, 32 slots are
  // fewer than 60, so the table gets 64.
  if (count > (size_t{1} << 40) - used_) throw std::bad_alloc();
  size_t slots = 16;
  while (slots < (used_ + count) * 2) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

void TextPool::Rehash(size_t slots) {
  std::vector<Slot> grown(slots, Slot{nullptr, 0, 0});
  const size_t mask = grown.size() - 1;
  // Only slots move, the texts stay in the arena, so pointers handed out earlier remain good.
  for (const Slot& slot : slots_) {
    if (slot.text == nullptr) continue;
    size_t i = slot.hash & mask;
    while (grown[i].text != nullptr) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_.swap(grown);
}

void TextPool::Clear() noexcept {
  arena_.Clear();
  slots_.clear();
  used_ = 0;
}
