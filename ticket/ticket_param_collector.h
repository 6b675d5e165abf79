// Gathers parameters as TICKET_MULTIPAR records and hands them out as one
// flat array ended by an all-zero record, ready for a multi-value set, a
// notification or a stream. The records stay valid while the collector
// lives although what they were made from may not: the collector keeps every
// key text once and copies values into pools (equal numbers and texts share
// one stored copy). Stored keys and values never move, so the pointers in the
// records stay valid until Clear or destruction.
//
// Every record has a non-empty key: a record with a NULL or "" key would end
// the array early, so such keys are refused. The collector has no lock; one
// thread uses it at a time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ticket/collector_pools.h"
#include "ticket/ticket_partial.h"
#include "ticketlink/ticket_types.h"

// The walk function of a ticket's table, called with the ticket's context:
// (context, callback, callback context, prefix, level).
using TICKET_WALK_FN = TICKET_BOOL (*)(void* context, TICKET_WALK_CALLBACK callback,
                                       void* callbackContext, const char* prefix, int32_t level);

class TICKET_PARAM_COLLECTOR {
 public:
  // copyValues, fixed for the collector's life, tells AddWalked whether to
  // copy every reported value or to keep pointers into the walked ticket.
  explicit TICKET_PARAM_COLLECTOR(bool copyValues) : copy_values_(copyValues) {}
  TICKET_PARAM_COLLECTOR(const TICKET_PARAM_COLLECTOR&) = delete;
  TICKET_PARAM_COLLECTOR& operator=(const TICKET_PARAM_COLLECTOR&) = delete;
  // Records, pools and array move along; their addresses stay the same.
  TICKET_PARAM_COLLECTOR(TICKET_PARAM_COLLECTOR&&) noexcept = default;
  TICKET_PARAM_COLLECTOR& operator=(TICKET_PARAM_COLLECTOR&&) noexcept = default;

  // A collector filled from a ticket's walk (see FillFromTicketKeys and
  // FillFromTicketFiltered). May throw std::bad_alloc.
  static TICKET_PARAM_COLLECTOR FromTicket(TICKET_WALK_FN walk, void* ticket,
                                           const char* const* partialTable, bool copyValues);
  static TICKET_PARAM_COLLECTOR FromFilteredTicket(TICKET_WALK_FN walk, void* ticket,
                                                   const TICKET_PARTIAL* filter, bool copyValues);

  // Appends the record {key, type, value, index, result 0}, copying the key
  // and, whatever copyValues says, the value: int32, uint32, int64, uint64
  // and double values (NaN and infinities as the canonical NaN; doubles are
  // told apart by their bits, so -0.0 stays -0.0), texts and binary strings
  // (NULL data or size 0: an empty one). A NULL value pointer stays NULL.
  // Values of other types (0, pointers, counts, unknown codes) are kept as
  // given. False, with nothing added, for a NULL or "" key and for a binary
  // string too long to hold. May throw std::bad_alloc.
  bool Add(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);

  // Room for count more records with as many distinct keys, so that adding
  // them needs fewer allocations; a hint only. May throw std::bad_alloc.
  void Reserve(size_t count);

  // The collector's copy of a key, for AddPooled: a reader that adds many
  // values under one key pools it once. May throw std::bad_alloc.
  // REQUIRES: key is not empty and holds no zero byte.
  const char* PoolKey(std::string_view key);
  // Add with a key that PoolKey gave.
  // REQUIRES: pooledKey came from this collector's PoolKey since the last
  // Clear (a move takes the pooled keys along).
  bool AddPooled(const char* pooledKey, TICKET_VTYPE type, const void* value, uint32_t index);
  // AddPooled of the text value `text`, which need not end in a zero byte.
  // REQUIRES: as AddPooled; text holds no zero byte.
  bool AddPooledText(const char* pooledKey, std::string_view text, uint32_t index);

  // The form for walk reports: an index of 0 becomes TICKET_INDEX_SINGLE, so
  // that a walked list [a, b, c] is recorded as (a, single), (b, 1), (c, 2)
  // and set back in that order rebuilds the list. With copyValues it is Add;
  // without, only the key, int32 values and binary strings (the walk's
  // temporaries) are copied and every other value keeps pointing into the
  // walked ticket, which must then stay unchanged while the records are used.
  bool AddWalked(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);

  // Walks a ticket (prefix "", level 8000) and adds every reported value of
  // types 1, 2, 3, 4, 5, 7, 8 and 9 by AddWalked. A NULL walk adds nothing.
  // FillFromTicketKeys: a NULL table, or one whose first element is NULL,
  // adds every value; otherwise only the values whose key a filter built
  // from the table allows (so a removal table, starting with "", adds none).
  // FillFromTicketFiltered: a NULL or empty filter adds every value,
  // otherwise the values whose key it allows. Both throw std::bad_alloc when
  // a value could not be added; the walk is then stopped and the values added
  // before stay.
  void FillFromTicketKeys(TICKET_WALK_FN walk, void* ticket, const char* const* partialTable);
  void FillFromTicketFiltered(TICKET_WALK_FN walk, void* ticket, const TICKET_PARTIAL* filter);

  // The records as an array of count() + 1 records, the last all zero; NULL
  // while there are none. sorted: the records themselves are first sorted,
  // stably, by key bytes (as strcmp orders), and stay so for later arrays.
  // Unsorted: whatever array is cached, sorted or not, else the records in
  // their current order. The array belongs to the collector and is valid
  // until the next add, Clear, a sorted request that rebuilds it, or
  // destruction; users may write its result bytes. May throw std::bad_alloc.
  TICKET_MULTIPAR* GetTable(bool sorted);

  // Takes the array back (what users wrote in its result bytes goes).
  void DropTable() noexcept;
  // Removes every record and pooled value.
  void Clear() noexcept;

  uint64_t count() const noexcept { return records_.size() - (TableOut() ? 1 : 0); }

 private:
  struct FilteredWalk {
    TICKET_PARAM_COLLECTOR* collector;
    const TICKET_PARTIAL* filter;
  };

  static TICKET_BOOL WalkCallback(void* context, const char* key, uint32_t type, const void* value,
                                  uint32_t index);
  static TICKET_BOOL WalkFilteredCallback(void* context, const char* key, uint32_t type,
                                          const void* value, uint32_t index);
  // AddWalked for a report of a type that is collected; false when adding
  // failed, which stops the walk.
  bool TakeReport(const char* key, uint32_t type, const void* value, uint32_t index) noexcept;
  void Walk(TICKET_WALK_FN walk, void* ticket, TICKET_WALK_CALLBACK callback, void* context);

  void* PoolBinary(const void* value);
  void* PoolValue(TICKET_VTYPE type, const void* value);
  void Append(const char* key, TICKET_VTYPE type, void* value, uint32_t index);
  // Whether the array is handed out: it is the records themselves, with the
  // all-zero end record behind them.
  bool TableOut() const noexcept;

  TextPool keys_;
  NumberPool<int32_t> int32s_;
  NumberPool<uint32_t> uint32s_;
  NumberPool<int64_t> int64s_;
  NumberPool<uint64_t> uint64s_;
  NumberPool<double> doubles_;  // by their bits: -0.0 and 0.0 stay apart
  TextPool texts_;
  Arena binaries_;       // binary values (not pooled) and their TICKET_BINSTRs
  bool sorted_ = false;  // the array handed out was built sorted
  bool copy_values_;
  bool walk_failed_ = false;
  // The records, and while the array is handed out its end record too.
  std::vector<TICKET_MULTIPAR> records_;
};
