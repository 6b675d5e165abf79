/*
 * Holds a key filter as two sets, exact keys and subtree prefixes without their "*", and tests a
 * key with at most one search in each. PrefixLess makes a text equivalent to whatever begins with
 * it, so prefix searches work only while no stored prefix begins with another: AddPrefix keeps
 * that rule, Remove and CoveredByPrefix rely on it. GetList merges both sets into a table.
 */
#include "ticket/ticket_partial.h"

#include <iterator>
#include <utility>

namespace {

bool IsPattern(std::string_view element) { return !element.empty() && element.back() == '*'; }

}  // namespace

void TICKET_PARTIAL::Apply(const char* const* partialTable) {
  if (partialTable == nullptr) {
    exact_.clear();
    prefixes_.clear();
    return;
  }
  if (partialTable[0] == nullptr) return;
  if (partialTable[0][0] == '\0') {
    for (const char* const* element = partialTable + 1; *element != nullptr; ++element) {
      Remove(*element);
    }
    return;
  }
  for (const char* const* element = partialTable; *element != nullptr; ++element) {
    const std::string_view text(*element);
    if (text.empty()) continue;
    if (IsPattern(text)) {
      AddPrefix(text.substr(0, text.size() - 1));
    } else {
      // Stored even when a prefix already covers it, so the key survives a later removal of that
      // prefix.
      exact_.emplace(text);
    }
  }
}

void TICKET_PARTIAL::AddPrefix(std::string_view prefix) {
  const auto found = prefixes_.lower_bound(prefix);
  // lower_bound rules out *found being less than prefix, this test the reverse, so the two are
  // equivalent.
  if (found != prefixes_.end() && !PrefixLess()(prefix, *found)) {
    // One of p's family is stored already. A prefix not longer than p covers
    // p; longer ones are all covered by p and give way to it.
    if (found->size() <= prefix.size()) return;
    // The first of them is reused for p: shortening its text and putting the
    // node back cannot fail, so the filter never loses the family.
    auto [first, last] = prefixes_.equal_range(prefix);
    // Taken before extract, which invalidates first. With "Job/A" and "Job/B" stored, adding
    // "Job/" shortens the first and erases the second.
    const auto rest = std::next(first);
    auto node = prefixes_.extract(first);
    prefixes_.erase(rest, last);
    node.value().assign(prefix);
    prefixes_.insert(std::move(node));
    return;
  }
  prefixes_.emplace(prefix);
}

void TICKET_PARTIAL::Remove(const char* key) {
  if (key == nullptr) return;
  const std::string_view text(key);
  if (IsPattern(text)) {
    const std::string_view cut = text.substr(0, text.size() - 1);
    const auto found = prefixes_.lower_bound(cut);
    if (found != prefixes_.end() && !PrefixLess()(cut, *found) && found->size() <= cut.size()) {
      prefixes_.erase(found);
    }
    return;
  }
  const auto found = exact_.find(text);
  if (found != exact_.end()) exact_.erase(found);
}

bool TICKET_PARTIAL::CoveredByPrefix(std::string_view key) const noexcept {
  const auto found = prefixes_.lower_bound(key);
  // Equivalence runs both ways, hence the size test: key "Job" finds a stored "Job/" but, with 3
  // bytes against 4, is not covered.
  return found != prefixes_.end() && !PrefixLess()(key, *found) && found->size() <= key.size();
}

bool TICKET_PARTIAL::IsAllowed(const char* key) const noexcept {
  if (key == nullptr) return false;
  const std::string_view text(key);
  return exact_.find(text) != exact_.end() || CoveredByPrefix(text);
}

bool TICKET_PARTIAL::IsAllowedOrEmpty(const char* key) const noexcept {
  return IsEmpty() || IsAllowed(key);
}

TICKET_PARTIAL_LIST TICKET_PARTIAL::GetList() const {
  std::set<std::string> keys(exact_.begin(), exact_.end());
  for (const std::string& prefix : prefixes_) keys.insert(prefix + "*");
  return TICKET_PARTIAL_LIST(std::move(keys));
}

TICKET_PARTIAL_LIST::TICKET_PARTIAL_LIST(std::set<std::string> keys) : keys_(std::move(keys)) {
  BuildTable();
}

TICKET_PARTIAL_LIST::TICKET_PARTIAL_LIST(const TICKET_PARTIAL_LIST& other) : keys_(other.keys_) {
  // Rebuilt, since copied pointers would lead into the strings of other.
  BuildTable();
}

TICKET_PARTIAL_LIST& TICKET_PARTIAL_LIST::operator=(const TICKET_PARTIAL_LIST& other) {
  if (this != &other) {
    // A bad_alloc here leaves this list unchanged. Moving the set keeps its strings in place, so
    // the moved table still points at them.
    TICKET_PARTIAL_LIST copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void TICKET_PARTIAL_LIST::BuildTable() {
  table_.clear();
  if (keys_.empty()) return;
  table_.reserve(keys_.size() + 1);
  for (const std::string& key : keys_) table_.push_back(key.c_str());
  table_.push_back(nullptr);
}
