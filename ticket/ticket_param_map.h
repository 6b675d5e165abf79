// The parameter store of a ticket: an ordered map from a full key path
// ("Job/Identification/Status") to one TICKET_VALUE. Keys are ordered by
// their bytes, unsigned, a key before every longer key that begins with it.
// There is no tree of path segments: a key is unrelated to its prefixes.
//
// A key holds either one value or a list of values (possibly empty, possibly
// of mixed kinds). Values are addressed by an index: TICKET_INDEX_SINGLE is
// the key as one value, TICKET_INDEX_APPEND a further value at the end, any
// other number an element position read as a signed 32-bit number, so that
// positions from 0x80000000 up address nothing.
//
// The store has no lock: its ticket serialises every call. Keys are
// NUL-terminated UTF-8; a NULL key makes any call fail. Reads and walks
// never allocate, and reads never throw. Calls that change the store may
// throw std::bad_alloc; a change then leaves the store as it was. The owning
// ticket catches. A call that answers false changes nothing.
//
// Each key is one entry (ticket/ticket_param_entry.h), found through a hash
// index and walked through a separate key order: lookups cost one hash and a
// probe or two, whatever the store's size.
//
// Texts and binary strings are handed out as pointers into the store, and
// walks point at the stored numbers. Such pointers stay valid until that key
// is next changed or erased, or the store is cleared.
#pragma once

#include <cstdint>
#include <string_view>

#include "ticket/ticket_key_index.h"
#include "ticket/ticket_key_order.h"
#include "ticket/ticket_param_entry.h"
#include "ticket/ticket_value.h"
#include "ticketlink/ticket_types.h"

class TICKET_PARAM_MAP {
 public:
  TICKET_PARAM_MAP() = default;
  ~TICKET_PARAM_MAP();
  TICKET_PARAM_MAP(const TICKET_PARAM_MAP&) = delete;
  TICKET_PARAM_MAP& operator=(const TICKET_PARAM_MAP&) = delete;

  // Reads one value into out, whose type is given by type (see the typed
  // reads below). With a NULL out it is an existence test whatever the type:
  // true when the key exists (TICKET_INDEX_SINGLE) or the element exists (any
  // other index). A type above 9 with an out pointer gives false.
  bool GetParameter(const char* key, TICKET_VTYPE type, void* out, uint32_t index) const noexcept;

  // Stores a value given as the type's set argument: type 1 the pointer
  // itself, type 4 the text itself (NULL stores ""), the other types a
  // pointer to the value (NULL fails). A double NaN or infinity is kept as
  // the canonical NaN; 64-bit integers within +-2^53 are kept as doubles.
  //   TICKET_INDEX_SINGLE: replaces whatever the key held. Type 0 with a NULL
  //     value erases the key (false when it is missing).
  //   TICKET_INDEX_APPEND: a missing key gets a single value, a single value
  //     becomes a list [old, new], a list grows.
  //   position p: the key becomes a list whose element p is the value; p may
  //     be any position inside the list or directly behind it (a missing key
  //     counts as an empty list, a single value as a list of one). Type 0
  //     with a NULL value erases element p.
  // Types 0 with a value, 6, and above 9 fail.
  bool SetParameter(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);

  // Each record in order, up to the first whose key is NULL or "", through
  // GetParameter or SetParameter; the outcome goes into its result byte.
  // False only for a NULL array. SetMultiParameter may throw std::bad_alloc;
  // the records before the failing one have then been applied.
  bool GetMultiParameter(TICKET_MULTIPAR* records) const noexcept;
  bool SetMultiParameter(TICKET_MULTIPAR* records);

  // Reports every key in key order; prefix (NULL taken as "") does not narrow
  // it. Detail by level:
  //   level < 1: (key, type 0, NULL, TICKET_INDEX_SINGLE) per key.
  //   level 1: (key, stored type, NULL, TICKET_INDEX_SINGLE) per key.
  //   level >= 2: each value with its type and a pointer to it: a number
  //     that an int32 holds exactly as type 2 (an int32), any other as type
  //     3; text (type 4) and pointers (type 1) as the pointer itself; binary
  //     as a TICKET_BINSTR; int64 and uint64 as types 7 and 9. A list at
  //     levels 2 and 3 is one report of type 6 with its u64 element count;
  //     from level 4 its elements are reported one by one with their
  //     positions, by the same rules at level - 8 (so with their values only
  //     from level 10).
  // Key and value pointers are valid during the report only. A report
  // answering 0 ends the walk. The callback may change this store: the walk
  // then goes on after the key (or the list element) it reported last.
  // False only for a NULL callback. Exceptions of the callback propagate.
  bool WalkParameter(TICKET_WALK_CALLBACK callback, void* context, const char* prefix,
                     int32_t level) const;

  // The number of stored values: a single value counts 1, a list its size.
  uint64_t CountValues() const noexcept;
  // Whether at least one value is stored; empty lists hold none.
  bool HasValues() const noexcept;
  // Removes every key.
  void Clear() noexcept;
  // Room in the index for this many keys, so that adding that many does not
  // grow it step by step. May throw std::bad_alloc; the store is then as it
  // was.
  void ReserveKeys(size_t count) { index_.Reserve(count); }

  // Removes element index of the key: from a list (which stays a list, also
  // when it becomes empty), or, for index 0, the key holding a single value.
  bool EraseElement(const char* key, uint32_t index) noexcept;

  // Typed reads. The single form reads the key as one value; a key holding a
  // list is found, but only GetType and GetCount accept it. The At form reads
  // element index of a list, or index 0 of a key holding a single value.
  // Every read that fails clears its output (0, 0.0, NULL, {NULL, 0}).
  //
  // The stored type code: 3 for every number, 6 for a list.
  bool GetType(const char* key, uint32_t* out) const noexcept;
  bool GetTypeAt(const char* key, uint32_t index, uint32_t* out) const noexcept;
  // A stored pointer. There is no element form.
  bool GetPointer(const char* key, void** out) const noexcept;
  // Numbers: accepted from numbers, int64 and uint64 values. The integer
  // reads of a number round half away from zero and saturate; a NaN reads
  // as INT32_MIN, UINT32_MAX, INT64_MAX and UINT64_MAX. GetInt and GetUint32
  // convert int64 and uint64 values through their double. GetInt64 and
  // GetUint64 give the stored 64 bits of int64 and uint64 values as they are.
  // GetDouble gives int64 values to the nearest double and uint64 values by
  // Uint64ToDouble.
  bool GetInt(const char* key, int32_t* out) const noexcept;
  bool GetIntAt(const char* key, uint32_t index, int32_t* out) const noexcept;
  bool GetDouble(const char* key, double* out) const noexcept;
  bool GetDoubleAt(const char* key, uint32_t index, double* out) const noexcept;
  bool GetInt64(const char* key, int64_t* out) const noexcept;
  bool GetInt64At(const char* key, uint32_t index, int64_t* out) const noexcept;
  bool GetUint32(const char* key, uint32_t* out) const noexcept;
  bool GetUint32At(const char* key, uint32_t index, uint32_t* out) const noexcept;
  bool GetUint64(const char* key, uint64_t* out) const noexcept;
  bool GetUint64At(const char* key, uint32_t index, uint64_t* out) const noexcept;
  // Text only (binary strings are refused); the pointer is into the store.
  bool GetString(const char* key, const char** out) const noexcept;
  bool GetStringAt(const char* key, uint32_t index, const char** out) const noexcept;
  // Text or binary, as {pointer into the store, byte count}.
  bool GetBinstr(const char* key, TICKET_BINSTR* out) const noexcept;
  bool GetBinstrAt(const char* key, uint32_t index, TICKET_BINSTR* out) const noexcept;
  // A list's size, 1 for a single value. There is no element form.
  bool GetCount(const char* key, uint64_t* out) const noexcept;

 private:
  using Entry = TICKET_PARAM_ENTRY;

  // The entry of key; NULL when there is none (or key is NULL).
  Entry* FindEntry(const char* key) const noexcept;
  // The key's value (TICKET_INDEX_SINGLE) or element; NULL when there is none.
  const TICKET_VALUE* Find(const char* key, uint32_t index) const noexcept;

  bool Assign(std::string_view key, TICKET_VALUE&& value);
  bool Append(std::string_view key, TICKET_VALUE&& value);
  bool SetAt(std::string_view key, int32_t position, TICKET_VALUE&& value);
  // The entry of key (NULL when there is none) and, unless it is the last
  // key of the order, the key's hash. Keys that come in order (a ticket read
  // from a file) are answered from the last key, without a probe.
  Entry* FindFromLast(std::string_view key, uint64_t* hash) const noexcept;
  bool EraseKey(std::string_view key) noexcept;

  // Adds a key that is not stored; throws std::bad_alloc and then changes
  // nothing.
  void Insert(std::string_view key, uint64_t hash, TICKET_VALUE&& value);
  // Takes an entry out of the index and the order and frees it, or buries
  // it while a walk runs.
  void Remove(Entry* entry) noexcept;
  // Frees an entry, or buries it while a walk runs.
  void Release(Entry* entry) const noexcept;
  // The values an entry counts for CountValues.
  static uint64_t ValueCount(const TICKET_VALUE& value) noexcept;

  class WalkScope;

  TICKET_KEY_INDEX index_;
  TICKET_KEY_ORDER order_;
  // Kept up to date by every change, for CountValues and HasValues.
  uint64_t valueCount_ = 0;
  // Counts the changes, so that a walk sees when its callback changed the
  // store.
  uint64_t changes_ = 0;
  // The walks running (a callback may walk again), and the entries erased
  // meanwhile, freed when the last walk ends.
  mutable uint32_t walks_ = 0;
  mutable Entry* buried_ = nullptr;
};
