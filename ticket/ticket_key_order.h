// The key order of the parameter store: its entries sorted by the bytes of
// their keys, unsigned, a key before every longer key that begins with it.
// A sorted array cut into blocks of at most kBlockSize entries, so that an
// insert moves one block's pointers at most and a walk reads them in a row.
// No block is empty. The order does not own entries.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ticket/ticket_param_entry.h"

class TICKET_KEY_ORDER {
 public:
  // A place in the order: valid until the order next changes.
  struct Position {
    size_t block;
    size_t slot;
  };

  TICKET_KEY_ORDER() = default;
  TICKET_KEY_ORDER(const TICKET_KEY_ORDER&) = delete;
  TICKET_KEY_ORDER& operator=(const TICKET_KEY_ORDER&) = delete;

  Position Begin() const noexcept { return {0, 0}; }
  bool AtEnd(Position at) const noexcept { return at.block >= blocks_.size(); }
  // REQUIRES: !AtEnd(at).
  TICKET_PARAM_ENTRY* At(Position at) const noexcept { return blocks_[at.block][at.slot]; }
  // REQUIRES: !AtEnd(at).
  Position Next(Position at) const noexcept {
    if (++at.slot == blocks_[at.block].size()) return {at.block + 1, 0};
    return at;
  }
  // The entries of a position's block from that position on, in order.
  // REQUIRES: !AtEnd(at).
  std::span<TICKET_PARAM_ENTRY* const> Rest(Position at) const noexcept {
    return std::span<TICKET_PARAM_ENTRY* const>(blocks_[at.block]).subspan(at.slot);
  }
  // The first position of the next block.
  static Position NextBlock(Position at) noexcept { return {at.block + 1, 0}; }
  // The entry of the greatest key; NULL when there is none.
  TICKET_PARAM_ENTRY* Last() const noexcept {
    return blocks_.empty() ? nullptr : blocks_.back().back();
  }
  // The first entry whose key is not below key, or the one after it.
  Position LowerBound(std::string_view key) const noexcept;
  Position UpperBound(std::string_view key) const noexcept;

  // Throws std::bad_alloc, and then leaves the order as it was.
  // REQUIRES: no entry has this entry's key.
  void Insert(TICKET_PARAM_ENTRY* entry);
  // REQUIRES: entry is in the order.
  void Erase(const TICKET_PARAM_ENTRY* entry) noexcept;
  // Forgets every entry and gives back the blocks.
  void Clear() noexcept;

  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Block& block : blocks_) {
      for (TICKET_PARAM_ENTRY* entry : block) visit(entry);
    }
  }

 private:
  static constexpr size_t kBlockSize = 256;
  using Block = std::vector<TICKET_PARAM_ENTRY*>;

  std::vector<Block> blocks_;
};
