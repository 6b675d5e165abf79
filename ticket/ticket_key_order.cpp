#include "ticket/ticket_key_order.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace {

// std::string_view compares through char_traits<char>, which compares bytes
// as unsigned char: the store's order.
bool EntryBelow(const TICKET_PARAM_ENTRY* entry, std::string_view key) noexcept {
  return entry->key() < key;
}
bool KeyBelow(std::string_view key, const TICKET_PARAM_ENTRY* entry) noexcept {
  return key < entry->key();
}

}  // namespace

TICKET_KEY_ORDER::Position TICKET_KEY_ORDER::LowerBound(std::string_view key) const noexcept {
  const auto block = std::partition_point(
      blocks_.begin(), blocks_.end(), [&](const Block& b) { return EntryBelow(b.back(), key); });
  if (block == blocks_.end()) return {blocks_.size(), 0};
  const auto slot = std::lower_bound(block->begin(), block->end(), key, EntryBelow);
  return {static_cast<size_t>(block - blocks_.begin()), static_cast<size_t>(slot - block->begin())};
}

TICKET_KEY_ORDER::Position TICKET_KEY_ORDER::UpperBound(std::string_view key) const noexcept {
  const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                          [&](const Block& b) { return !KeyBelow(key, b.back()); });
  if (block == blocks_.end()) return {blocks_.size(), 0};
  const auto slot = std::upper_bound(block->begin(), block->end(), key, KeyBelow);
  return {static_cast<size_t>(block - blocks_.begin()), static_cast<size_t>(slot - block->begin())};
}

void TICKET_KEY_ORDER::Insert(TICKET_PARAM_ENTRY* entry) {
  const std::string_view key = entry->key();
  if (blocks_.empty()) {
    Block first;
    first.push_back(entry);
    blocks_.push_back(std::move(first));
    return;
  }
  // Keys that arrive in order (a ticket read from a file) go behind the last
  // one without a search.
  Position at{blocks_.size() - 1, blocks_.back().size()};  // behind every key
  if (!EntryBelow(blocks_.back().back(), key)) {
    at = LowerBound(key);
    if (AtEnd(at)) at = {blocks_.size() - 1, blocks_.back().size()};
  }
  Block* block = &blocks_[at.block];
  if (block->size() < kBlockSize) {
    block->insert(block->begin() + static_cast<std::ptrdiff_t>(at.slot), entry);
    return;
  }
  // A full block splits. Everything that can fail happens before the order
  // changes: the new block is made and placed, then filled without
  // allocating.
  const bool appending = at.block + 1 == blocks_.size() && at.slot == block->size();
  // Keys that arrive in order (a ticket read from a file) fill their blocks;
  // any other insert splits the block in halves.
  const size_t keep = appending ? kBlockSize : kBlockSize / 2;
  Block upper;
  upper.reserve(appending ? kBlockSize / 2 : kBlockSize - keep + 1);
  upper.assign(block->begin() + static_cast<std::ptrdiff_t>(keep), block->end());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1, std::move(upper));
  block = &blocks_[at.block];
  block->resize(keep);
  if (at.slot <= keep && !appending) {
    block->insert(block->begin() + static_cast<std::ptrdiff_t>(at.slot), entry);
  } else {
    Block& next = blocks_[at.block + 1];
    next.insert(next.begin() + static_cast<std::ptrdiff_t>(at.slot - keep), entry);
  }
}

void TICKET_KEY_ORDER::Erase(const TICKET_PARAM_ENTRY* entry) noexcept {
  const Position at = LowerBound(entry->key());
  assert(!AtEnd(at) && At(at) == entry);
  Block& block = blocks_[at.block];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(at.slot));
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block));
    return;
  }
  // A block that has run low takes in the next one when that needs no
  // allocation, so that erasing many keys does not leave a trail of slivers.
  if (block.size() < kBlockSize / 8 && at.block + 1 < blocks_.size()) {
    Block& next = blocks_[at.block + 1];
    if (block.size() + next.size() <= block.capacity()) {
      block.insert(block.end(), next.begin(), next.end());
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1);
    }
  }
}

void TICKET_KEY_ORDER::Clear() noexcept { std::vector<Block>().swap(blocks_); }
