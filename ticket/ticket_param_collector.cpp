/*
 * Gathers ticket parameters into one array of TICKET_MULTIPAR records, with the keys and pooled
 * values held by the collector. Walk callbacks go through TakeReport to AddWalked, other callers
 * use the Add methods, and both end in Append. GetTable closes the array with an end record and
 * lends it out; the next Append or Clear takes that record off again. A table pointer therefore
 * holds only until the collector next changes.
 */
#include "ticket/ticket_param_collector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "common/coding.h"
#include "common/numeric.h"

namespace {

// Records carry values as void*; nothing writes through them.
template <typename T>
void* RecordValue(const T* pooled) {
  return const_cast<void*>(static_cast<const void*>(pooled));
}

template <typename T>
void* PoolNumber(NumberPool<T>& pool, const void* value) {
  // The value is loaded by copy because its address may not be aligned for T.
  return RecordValue(pool.Intern(LoadUnaligned<T>(value)));
}

// The types that walks gather. The callbacks skip any other type, while PoolValue passes its
// pointer through untouched.
bool Collected(uint32_t type) {
  switch (type) {
    case TICKET_VT_POINTER:
    case TICKET_VT_INT:
    case TICKET_VT_DOUBLE:
    case TICKET_VT_STRING:
    case TICKET_VT_BINSTR:
    case TICKET_VT_INT64:
    case TICKET_VT_UINT32:
    case TICKET_VT_UINT64:
      return true;
    default:
      return false;
  }
}

bool BinaryTooLong(TICKET_VTYPE type, const void* value) {
  if (type != TICKET_VT_BINSTR || value == nullptr) return false;
  const TICKET_BINSTR bin = LoadUnaligned<TICKET_BINSTR>(value);
  // A null data pointer counts as empty whatever its size says, which matches PoolBinary.
  return bin.data != nullptr && bin.size > std::string().max_size();
}

}  // namespace

TICKET_PARAM_COLLECTOR TICKET_PARAM_COLLECTOR::FromTicket(TICKET_WALK_FN walk, void* ticket,
                                                          const char* const* partialTable,
                                                          bool copyValues) {
  TICKET_PARAM_COLLECTOR collector(copyValues);
  collector.FillFromTicketKeys(walk, ticket, partialTable);
  return collector;
}

TICKET_PARAM_COLLECTOR TICKET_PARAM_COLLECTOR::FromFilteredTicket(TICKET_WALK_FN walk, void* ticket,
                                                                  const TICKET_PARTIAL* filter,
                                                                  bool copyValues) {
  TICKET_PARAM_COLLECTOR collector(copyValues);
  collector.FillFromTicketFiltered(walk, ticket, filter);
  return collector;
}

void TICKET_PARAM_COLLECTOR::Reserve(size_t count) {
  // Geometric, so that many reads into one collector stay linear; never
  // while the array is out, which would move it.
  if (!TableOut() && records_.capacity() - records_.size() < count)
    records_.reserve(std::max(records_.size() + count, records_.capacity() * 2));
  keys_.Reserve(count);
}

const char* TICKET_PARAM_COLLECTOR::PoolKey(std::string_view key) { return keys_.Intern(key); }

void* TICKET_PARAM_COLLECTOR::PoolBinary(const void* value) {
  const TICKET_BINSTR bin = LoadUnaligned<TICKET_BINSTR>(value);
  const size_t size = bin.data != nullptr ? static_cast<size_t>(bin.size) : 0;
  // An empty one still points at a byte, as stored texts do.
  char* bytes = static_cast<char*>(binaries_.Allocate(size == 0 ? 1 : size, 1));
  if (size != 0)
    std::memcpy(bytes, bin.data, size);
  else
    bytes[0] = '\0';
  // The descriptor is pooled as well as the bytes, so the record depends on neither of the
  // caller's two objects.
  auto* view = static_cast<TICKET_BINSTR*>(
      binaries_.Allocate(sizeof(TICKET_BINSTR), alignof(TICKET_BINSTR)));
  *view = TICKET_BINSTR{bytes, size};
  return view;
}

void* TICKET_PARAM_COLLECTOR::PoolValue(TICKET_VTYPE type, const void* value) {
  // These pointers are stored as given, so whatever they point at has to outlive the record's use.
  if (!Collected(type) || type == TICKET_VT_POINTER) return const_cast<void*>(value);
  if (value == nullptr) return nullptr;
  switch (type) {
    case TICKET_VT_INT:
      return PoolNumber(int32s_, value);
    case TICKET_VT_UINT32:
      return PoolNumber(uint32s_, value);
    case TICKET_VT_INT64:
      return PoolNumber(int64s_, value);
    case TICKET_VT_UINT64:
      return PoolNumber(uint64s_, value);
    case TICKET_VT_DOUBLE:
      return RecordValue(doubles_.Intern(FiniteOrCanonicalNan(LoadUnaligned<double>(value))));
    case TICKET_VT_STRING:
      return RecordValue(texts_.Intern(static_cast<const char*>(value)));
    default:  // TICKET_VT_BINSTR
      return PoolBinary(value);
  }
}

void TICKET_PARAM_COLLECTOR::Append(const char* key, TICKET_VTYPE type, void* value,
                                    uint32_t index) {
  // This has to come first: a record pushed behind the end record would hide it from TableOut and
  // leave a NULL key in the middle of the array.
  DropTable();
  records_.push_back(TICKET_MULTIPAR{key, type, value, index, 0});
}

bool TICKET_PARAM_COLLECTOR::Add(const char* key, TICKET_VTYPE type, const void* value,
                                 uint32_t index) {
  // Refusals come before any pooling, so a refused parameter leaves nothing behind.
  if (key == nullptr || key[0] == '\0' || BinaryTooLong(type, value)) return false;
  const char* pooledKey = PoolKey(key);
  Append(pooledKey, type, PoolValue(type, value), index);
  return true;
}

// The key is stored unchecked. It must come from PoolKey and not be NULL, as TableOut would take a
// record without a key for the end record.
bool TICKET_PARAM_COLLECTOR::AddPooled(const char* pooledKey, TICKET_VTYPE type, const void* value,
                                       uint32_t index) {
  if (BinaryTooLong(type, value)) return false;
  Append(pooledKey, type, PoolValue(type, value), index);
  return true;
}

bool TICKET_PARAM_COLLECTOR::AddPooledText(const char* pooledKey, std::string_view text,
                                           uint32_t index) {
  Append(pooledKey, TICKET_VT_STRING, RecordValue(texts_.Intern(text)), index);
  return true;
}

// Without copy_values_, only int and binary values are pooled. Every other value keeps the pointer
// the walk reported and is good only as long as the memory behind it.
bool TICKET_PARAM_COLLECTOR::AddWalked(const char* key, TICKET_VTYPE type, const void* value,
                                       uint32_t index) {
  if (index == 0) index = TICKET_INDEX_SINGLE;
  if (copy_values_) return Add(key, type, value, index);
  if (key == nullptr || key[0] == '\0' || BinaryTooLong(type, value)) return false;
  const char* pooledKey = PoolKey(key);
  void* kept = const_cast<void*>(value);
  if (value != nullptr && type == TICKET_VT_INT) kept = PoolNumber(int32s_, value);
  if (value != nullptr && type == TICKET_VT_BINSTR) kept = PoolBinary(value);
  Append(pooledKey, type, kept, index);
  return true;
}

bool TICKET_PARAM_COLLECTOR::TakeReport(const char* key, uint32_t type, const void* value,
                                        uint32_t index) noexcept {
  try {
    // The result is ignored on purpose: a parameter that AddWalked refuses is skipped and the walk
    // goes on. Only an exception ends in false.
    AddWalked(key, type, value, index);
    return true;
  } catch (...) {
    // Only allocation can fail here; the fill reports it once the walk is
    // over, so that no exception runs through the ticket's walk.
    walk_failed_ = true;
    return false;
  }
}

TICKET_BOOL TICKET_PARAM_COLLECTOR::WalkCallback(void* context, const char* key, uint32_t type,
                                                 const void* value, uint32_t index) {
  auto* self = static_cast<TICKET_PARAM_COLLECTOR*>(context);
  // Types left out answer 1 like a stored record; 0 is kept for a failed allocation.
  if (!Collected(type)) return 1;
  return self->TakeReport(key, type, value, index) ? 1 : 0;
}

TICKET_BOOL TICKET_PARAM_COLLECTOR::WalkFilteredCallback(void* context, const char* key,
                                                         uint32_t type, const void* value,
                                                         uint32_t index) {
  // Here the context is a FilteredWalk and not the collector, so this callback must be paired with
  // that context.
  auto* walk = static_cast<FilteredWalk*>(context);
  if (!Collected(type) || !walk->filter->IsAllowed(key)) return 1;
  return walk->collector->TakeReport(key, type, value, index) ? 1 : 0;
}

void TICKET_PARAM_COLLECTOR::Walk(TICKET_WALK_FN walk, void* ticket, TICKET_WALK_CALLBACK callback,
                                  void* context) {
  walk_failed_ = false;
  walk(ticket, callback, context, "", 8000);
  // The flag is cleared before the throw so that a later walk starts fresh. Records gathered
  // before the failure stay in the collector.
  if (walk_failed_) {
    walk_failed_ = false;
    throw std::bad_alloc();
  }
}

void TICKET_PARAM_COLLECTOR::FillFromTicketKeys(TICKET_WALK_FN walk, void* ticket,
                                                const char* const* partialTable) {
  if (walk == nullptr) return;
  // No table, or one that begins with NULL, means no filter: every collected type is taken.
  if (partialTable == nullptr || partialTable[0] == nullptr) {
    Walk(walk, ticket, &WalkCallback, this);
    return;
  }
  TICKET_PARTIAL filter;
  filter.Apply(partialTable);
  // The context and the filter live on this stack frame, so the walk must not keep them after it
  // returns.
  FilteredWalk context{this, &filter};
  Walk(walk, ticket, &WalkFilteredCallback, &context);
}

void TICKET_PARAM_COLLECTOR::FillFromTicketFiltered(TICKET_WALK_FN walk, void* ticket,
                                                    const TICKET_PARTIAL* filter) {
  if (walk == nullptr) return;
  if (filter == nullptr || filter->IsEmpty()) {
    Walk(walk, ticket, &WalkCallback, this);
    return;
  }
  FilteredWalk context{this, filter};
  Walk(walk, ticket, &WalkFilteredCallback, &context);
}

bool TICKET_PARAM_COLLECTOR::TableOut() const noexcept {
  // Every record has a key, so only the end record has none.
  return !records_.empty() && records_.back().key == nullptr;
}

TICKET_MULTIPAR* TICKET_PARAM_COLLECTOR::GetTable(bool sorted) {
  if (count() == 0) return nullptr;
  // A table lent out unsorted is taken back and sorted in place, which reorders the records under
  // earlier users and resets their result bytes. The reverse does not happen: asking for an
  // unsorted table while a sorted one is out gives the sorted one.
  if (sorted && TableOut() && !sorted_) DropTable();
  if (!TableOut()) {
    // Room for the end record before sorting: a failure leaves the order alone.
    if (records_.size() == records_.capacity()) records_.reserve(records_.size() * 2);
    if (sorted) {
      // Stable, so records with the same key keep the order they were added in: b, a(1), a(2)
      // becomes a(1), a(2), b.
      std::stable_sort(records_.begin(), records_.end(),
                       [](const TICKET_MULTIPAR& a, const TICKET_MULTIPAR& b) {
                         return std::strcmp(a.key, b.key) < 0;
                       });
      sorted_ = true;
    }
    // Cannot allocate, thanks to the reserve above: 4 records in a full array of 4 have made room
    // for 8.
    records_.emplace_back();
    std::memset(&records_.back(), 0, sizeof(TICKET_MULTIPAR));  // padding too
  }
  return records_.data();
}

// Only the end record goes; records that were sorted stay in that order and new ones follow them.
// Clearing sorted_ makes the next sorted request sort again.
void TICKET_PARAM_COLLECTOR::DropTable() noexcept {
  if (TableOut()) {
    // Users may have written result bytes; the records start fresh again.
    records_.pop_back();
    for (TICKET_MULTIPAR& r : records_) r.result = 0;
  }
  sorted_ = false;
}

// The records point into the pools, so both are emptied together. Keys obtained from PoolKey must
// be pooled anew before AddPooled is used again.
void TICKET_PARAM_COLLECTOR::Clear() noexcept {
  DropTable();
  records_.clear();
  keys_.Clear();
  int32s_.Clear();
  uint32s_.Clear();
  int64s_.Clear();
  uint64s_.Clear();
  doubles_.Clear();
  texts_.Clear();
  binaries_.Clear();
}
