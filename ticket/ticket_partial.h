// Key filters. Callers pass sets of keys as a partialTable: a NULL-terminated
// array of key texts in which an element ending in "*" stands for every key
// that begins with the text before the "*" (byte by byte: "Job/*" covers
// "Job/Identification/Status" but not "Job"; "Job*" covers "Job" and "JobX";
// "*" alone covers every key). Any other element is one exact key; empty
// elements are skipped. A table whose first element is "" lists keys to
// remove instead of keys to add.
//
// TICKET_PARTIAL is the filter built from such tables; TICKET_PARTIAL_LIST
// exports a filter as a table again. Neither has a lock. Calls that add
// keys may throw std::bad_alloc and then leave the filter as it was before
// the element that failed.
#pragma once

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TICKET_PARTIAL_LIST;

class TICKET_PARTIAL {
 public:
  // The empty filter. Where emptiness is looked at (IsAllowedOrEmpty, and
  // the callers that choose it) it means every key.
  TICKET_PARTIAL() = default;

  // Changes the filter by a partialTable:
  //   NULL: clears the filter (every key);
  //   first element NULL: changes nothing;
  //   first element "": removes each following element (Remove);
  //   otherwise: adds every element. Keys accumulate; nothing is cleared.
  void Apply(const char* const* partialTable);

  // Removes one element. For a pattern "p*" the stored subtree prefix that
  // covers p is removed, even when it covers more than p ("Job/Identification/*"
  // removes a stored "Job/*"); a stored prefix narrower than p stays ("Job/*"
  // leaves a stored "Job/Identification/*"). Any other element removes that
  // exact key. Keys that the filter does not hold change nothing.
  void Remove(const char* key);

  // True when the key is one of the exact keys or lies in a stored subtree.
  // The empty filter allows nothing here; a NULL key is never allowed.
  bool IsAllowed(const char* key) const noexcept;
  // True for the empty filter, otherwise IsAllowed.
  bool IsAllowedOrEmpty(const char* key) const noexcept;

  bool IsEmpty() const noexcept { return exact_.empty() && prefixes_.empty(); }

  // The filter as a table: the exact keys and every prefix followed by "*",
  // all in byte order. May throw std::bad_alloc.
  TICKET_PARTIAL_LIST GetList() const;

  // Orders subtree prefixes: a is less than b when, over the length of the
  // shorter one, a has the smaller byte. A string and every string that
  // begins with it are equivalent. The stored prefixes never begin with one
  // another, so among them this is a strict order, and a search for a key
  // finds the one prefix of the key's family.
  struct PrefixLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
      const size_t n = a.size() < b.size() ? a.size() : b.size();
      return n != 0 && std::memcmp(a.data(), b.data(), n) < 0;
    }
  };

 private:
  void AddPrefix(std::string_view prefix);
  bool CoveredByPrefix(std::string_view key) const noexcept;

  std::set<std::string, std::less<>> exact_;
  std::set<std::string, PrefixLess> prefixes_;  // without their "*"
};

// A filter exported as a partialTable. Owns its texts and the array over
// them; the array is valid while the object lives (and moves with it).
class TICKET_PARTIAL_LIST {
 public:
  TICKET_PARTIAL_LIST() = default;
  explicit TICKET_PARTIAL_LIST(std::set<std::string> keys);
  TICKET_PARTIAL_LIST(const TICKET_PARTIAL_LIST& other);
  TICKET_PARTIAL_LIST& operator=(const TICKET_PARTIAL_LIST& other);
  TICKET_PARTIAL_LIST(TICKET_PARTIAL_LIST&&) noexcept = default;
  TICKET_PARTIAL_LIST& operator=(TICKET_PARTIAL_LIST&&) noexcept = default;

  // The keys in byte order followed by NULL; NULL when there are none.
  const char* const* partialTable() const noexcept {
    return table_.empty() ? nullptr : table_.data();
  }
  const std::set<std::string>& keys() const noexcept { return keys_; }

 private:
  void BuildTable();

  std::set<std::string> keys_;
  std::vector<const char*> table_;  // into keys_, NULL-terminated
};
