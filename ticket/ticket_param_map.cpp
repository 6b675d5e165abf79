#include "ticket/ticket_param_map.h"

#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/coding.h"
#include "common/numeric.h"

namespace {

// Up to this magnitude a double holds each integer exactly. The next one, 9007199254740993, would
// round to 9007199254740992, so ToValue keeps larger integers in an integer kind.
constexpr int64_t kTwoTo53 = 9007199254740992;

// Values and outputs cross the tables as untyped pointers that may not be
// aligned for their type, hence LoadUnaligned and StoreUnaligned throughout.

// Converts a set argument into a value; false when the type needs a value
// pointer and has none, or the binary string cannot be held.
bool ToValue(TICKET_VTYPE type, const void* value, TICKET_VALUE* out) {
  // The two types that accept a NULL value come first, before the NULL check that applies to the
  // rest: a NULL pointer is stored as such, a NULL text as "".
  switch (type) {
    case TICKET_VT_POINTER:
      // Kept as an opaque word: the store never reads through it.
      *out = TICKET_VALUE::Pointer(const_cast<void*>(value));
      return true;
    case TICKET_VT_STRING:
      *out = TICKET_VALUE::Text(value != nullptr ? static_cast<const char*>(value) : "");
      return true;
    default:
      break;
  }
  if (value == nullptr) return false;
  switch (type) {
    case TICKET_VT_INT:
      *out = TICKET_VALUE::Number(LoadUnaligned<int32_t>(value));
      return true;
    case TICKET_VT_UINT32:
      *out = TICKET_VALUE::Number(LoadUnaligned<uint32_t>(value));
      return true;
    case TICKET_VT_DOUBLE:
      *out = TICKET_VALUE::Number(LoadUnaligned<double>(value));
      return true;
    // Small integers share the number kind with doubles: 5 is stored as 5.0, while
    // 9007199254740993 stays an int64.
    case TICKET_VT_INT64: {
      const int64_t v = LoadUnaligned<int64_t>(value);
      *out = (v >= -kTwoTo53 && v <= kTwoTo53) ? TICKET_VALUE::Number(static_cast<double>(v))
                                               : TICKET_VALUE::Int64(v);
      return true;
    }
    case TICKET_VT_UINT64: {
      const uint64_t v = LoadUnaligned<uint64_t>(value);
      // The smallest fitting kind wins, so this function makes the uint64 kind only for values
      // above INT64_MAX. Readers of the int64 kind therefore also meet values that were set as
      // uint64.
      if (v <= static_cast<uint64_t>(kTwoTo53)) {
        *out = TICKET_VALUE::Number(static_cast<double>(v));
      } else if (v <= static_cast<uint64_t>(INT64_MAX)) {
        *out = TICKET_VALUE::Int64(static_cast<int64_t>(v));
      } else {
        *out = TICKET_VALUE::Uint64(v);
      }
      return true;
    }
    case TICKET_VT_BINSTR: {
      const TICKET_BINSTR bin = LoadUnaligned<TICKET_BINSTR>(value);
      if (bin.data == nullptr || bin.size == 0) {
        *out = TICKET_VALUE::Binary({});
        return true;
      }
      // Refused here because std::string throws std::length_error for such a size, and the caller
      // expects false instead.
      if (bin.size > std::string().max_size()) return false;
      *out = TICKET_VALUE::Binary(std::string_view(bin.data, bin.size));
      return true;
    }
    default:
      return false;
  }
}

// Numbers, int64 and uint64 values as a double.
bool ReadDouble(const TICKET_VALUE* v, double* out) {
  // Accepts NULL, so that getters can pass the result of Find straight in; a missing value and one
  // that is not numeric both give 0.0 and false.
  if (v != nullptr) {
    switch (v->kind()) {
      case TICKET_VALUE::kNumber:
        *out = v->number();
        return true;
      case TICKET_VALUE::kInt64:
        *out = static_cast<double>(v->int64());
        return true;
      case TICKET_VALUE::kUint64:
        *out = Uint64ToDouble(v->uint64());
        return true;
      default:
        break;
    }
  }
  *out = 0.0;
  return false;
}

// Whether an int32 holds d exactly (-0.0 counts as 0). Walks ask this of
// every number they report.
bool HoldsInt32(double d, int32_t* out) {
#if defined(__SSE2__)
  // The truncating conversion answers INT32_MIN for NaN and for anything out
  // of range, which then differs from d unless d is INT32_MIN itself.
  *out = _mm_cvttsd_si32(_mm_set_sd(d));
#else
  // Casting a double outside the int32 range is undefined, so the range is tested first. The
  // negated form also turns NaN away, since both comparisons fail for it.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(d);
#endif
  // Converting back exposes a lost fraction: 2.5 was cut to 2, and 2.0 differs from 2.5. For -0.0
  // the result is 0, and 0.0 == -0.0 holds.
  return static_cast<double>(*out) == d;
}

// Binds the callback, its context and the current key, so that reporting code passes only type,
// value and index. A false result means the callback returned 0 and the walk must stop.
struct Reporter {
  TICKET_WALK_CALLBACK callback;
  void* context;
  const char* key;

  bool operator()(uint32_t type, const void* value, uint32_t index) const {
    return callback(context, key, type, value, index) != 0;
  }
};

// Reports one value at a level of at most 1, or one value that is not a
// list to be walked element by element.
// Inlined into the walk: it runs once per report.
[[gnu::always_inline]] inline bool ReportValue(const Reporter& report, const TICKET_VALUE& v,
                                               int32_t level, uint32_t index) {
  // Only the type goes out, with a NULL value. List elements come here with the walk's level less
  // 8, so a walk at level 9 gives element types alone and one at level 10 gives element values.
  if (level <= 1) return report(v.ReportedType(), nullptr, index);
  // Numbers before the switch: most values are numbers.
  if (v.kind() == TICKET_VALUE::kNumber) {
    // The callback gets the address of this local, so the reported int32 is gone once the callback
    // returns. A stored 7.0 is reported as an int32, 7.5 as a double.
    int32_t whole;
    if (HoldsInt32(v.number(), &whole)) return report(TICKET_VT_INT, &whole, index);
    // A stored NaN is the canonical one already.
    return report(TICKET_VT_DOUBLE, &v.number(), index);
  }
  switch (v.kind()) {
    // Nothing to report, but the walk goes on: true means continue, not that a report was made.
    case TICKET_VALUE::kEmpty:
      return true;
    case TICKET_VALUE::kNumber:  // reported above
      return true;
    case TICKET_VALUE::kText:
      return report(TICKET_VT_STRING, v.text().c_str(), index);
    // The record is a temporary, while its data pointer leads to the stored bytes; a callback that
    // wants to keep the record has to copy it.
    case TICKET_VALUE::kBinary: {
      const TICKET_BINSTR bin{v.binary().data(), v.binary().size()};
      return report(TICKET_VT_BINSTR, &bin, index);
    }
    case TICKET_VALUE::kPointer:
      return report(TICKET_VT_POINTER, v.pointer(), index);
    // Reached for a whole list at walk levels 2 and 3, where its size stands in for the elements.
    // From level 4 on, WalkParameter goes through the elements itself.
    case TICKET_VALUE::kList: {
      const uint64_t count = v.list().size();
      return report(TICKET_VT_COUNT, &count, index);
    }
    case TICKET_VALUE::kInt64:
      return report(TICKET_VT_INT64, &v.int64(), index);
    case TICKET_VALUE::kUint64:
      return report(TICKET_VT_UINT64, &v.uint64(), index);
  }
  return true;
}

}  // namespace

// Counts a running walk; the last to end frees the entries buried meanwhile,
// also when a callback throws.
class TICKET_PARAM_MAP::WalkScope {
 public:
  explicit WalkScope(const TICKET_PARAM_MAP& map) noexcept : map_(map) { ++map_.walks_; }
  ~WalkScope() {
    // A callback may start a walk of its own. When that inner walk ends, the outer one still uses
    // its current key, so nothing may be freed yet.
    if (--map_.walks_ != 0) return;
    while (Entry* entry = map_.buried_) {
      // The link is stored in the entry, so it has to be read before the entry is freed.
      map_.buried_ = entry->NextBuried();
      TICKET_PARAM_ENTRY::Free(entry);
    }
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  const TICKET_PARAM_MAP& map_;
};

TICKET_PARAM_MAP::~TICKET_PARAM_MAP() { Clear(); }

// Burying drops the value at once and keeps only the key bytes. Releasing A and then B during a
// walk leaves buried_ at B, B linked to A, and A to NULL.
void TICKET_PARAM_MAP::Release(Entry* entry) const noexcept {
  if (walks_ != 0) {
    entry->Bury(buried_);
    buried_ = entry;
  } else {
    TICKET_PARAM_ENTRY::Free(entry);
  }
}

// One entry's share of valueCount_: an element list counts its size, so an empty list counts 0
// although its key is still stored.
uint64_t TICKET_PARAM_MAP::ValueCount(const TICKET_VALUE& value) noexcept {
  if (value.IsList()) return value.list().size();
  return value.kind() != TICKET_VALUE::kEmpty ? 1 : 0;
}

TICKET_PARAM_MAP::Entry* TICKET_PARAM_MAP::FindEntry(const char* key) const noexcept {
  if (key == nullptr) return nullptr;
  const std::string_view name(key);
  return index_.Find(name, index_.Hash(name));
}

// REQUIRES: key is not stored yet and hash is its TICKET_KEY_INDEX::Hash. When this throws, the
// store is as before, but value may already have been moved from.
void TICKET_PARAM_MAP::Insert(std::string_view key, uint64_t hash, TICKET_VALUE&& value) {
  // Counted before Make moves the value away.
  const uint64_t count = ValueCount(value);
  Entry* entry = TICKET_PARAM_ENTRY::Make(key, std::move(value));
  try {
    // The steps that may run out of memory come before the index learns of the entry, so the
    // handler has only the entry itself to free. The index insert below stands outside the try and
    // relies on the room reserved here.
    index_.ReserveOneMore();
    order_.Insert(entry);
  } catch (...) {
    TICKET_PARAM_ENTRY::Free(entry);
    throw;
  }
  index_.Insert(entry, hash);
  valueCount_ += count;
}

void TICKET_PARAM_MAP::Remove(Entry* entry) noexcept {
  index_.Erase(entry);
  order_.Erase(entry);
  // Must precede Release: a buried entry's value is a pointer, which counts as 1, so a list of
  // three would be subtracted as 1; without a walk the entry is already freed.
  valueCount_ -= ValueCount(entry->value);
  Release(entry);
}

// The result points into the store and holds only until that value is changed or removed.
// TICKET_INDEX_SINGLE gives the whole value, list or not; other indexes are signed positions, and
// negative ones find nothing.
const TICKET_VALUE* TICKET_PARAM_MAP::Find(const char* key, uint32_t index) const noexcept {
  const Entry* entry = FindEntry(key);
  if (entry == nullptr) return nullptr;
  const TICKET_VALUE& v = entry->value;
  if (index == TICKET_INDEX_SINGLE) return &v;
  const int32_t position = static_cast<int32_t>(index);
  if (position < 0) return nullptr;
  if (v.IsList()) {
    const TICKET_VALUE::List& list = v.list();
    return static_cast<size_t>(position) < list.size() ? &list[position] : nullptr;
  }
  // A value that is not a list can also be read as its own element 0.
  return position == 0 ? &v : nullptr;
}

bool TICKET_PARAM_MAP::GetParameter(const char* key, TICKET_VTYPE type, void* out,
                                    uint32_t index) const noexcept {
  // Without an output this is a pure existence test: type is ignored, so asking for an int32
  // succeeds on a text value.
  if (out == nullptr) return Find(key, index) != nullptr;
  bool ok = false;
  // Each known type writes its output even on failure, as the getters then supply zero or NULL. An
  // unknown type leaves the output untouched. Values pass through aligned locals because out may
  // not be aligned.
  switch (type) {
    case TICKET_VT_NONE: {
      uint32_t v;
      ok = GetTypeAt(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_POINTER: {
      // Pointers and counts belong to the whole key; with another index the call fails and stores
      // the initial NULL or 0.
      void* v = nullptr;
      if (index == TICKET_INDEX_SINGLE) ok = GetPointer(key, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_INT: {
      int32_t v;
      ok = GetIntAt(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_DOUBLE: {
      double v;
      ok = GetDoubleAt(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_STRING: {
      const char* v;
      ok = GetStringAt(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_BINSTR: {
      TICKET_BINSTR v;
      ok = GetBinstrAt(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_COUNT: {
      uint64_t v = 0;
      if (index == TICKET_INDEX_SINGLE) ok = GetCount(key, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_INT64: {
      int64_t v;
      ok = GetInt64At(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_UINT32: {
      uint32_t v;
      ok = GetUint32At(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    case TICKET_VT_UINT64: {
      uint64_t v;
      ok = GetUint64At(key, index, &v);
      StoreUnaligned(out, v);
      break;
    }
    default:
      break;
  }
  return ok;
}

bool TICKET_PARAM_MAP::SetParameter(const char* key, TICKET_VTYPE type, const void* value,
                                    uint32_t index) {
  if (key == nullptr || type > TICKET_VT_UINT64) return false;
  const std::string_view name(key);
  // Type 0 with a NULL value is the erase request: TICKET_INDEX_SINGLE removes the key, another
  // index removes one element.
  if (type == TICKET_VT_NONE) {
    if (value != nullptr || index == TICKET_INDEX_APPEND) return false;
    if (index == TICKET_INDEX_SINGLE) return EraseKey(name);
    return EraseElement(key, index);
  }
  // A count can be read but not set.
  if (type == TICKET_VT_COUNT) return false;
  TICKET_VALUE converted;
  // Converting first means that a bad argument changes nothing, and that value may be the very
  // text GetString returned for this key: it is copied before the old one is replaced.
  if (!ToValue(type, value, &converted)) return false;
  if (index == TICKET_INDEX_SINGLE) return Assign(name, std::move(converted));
  if (index == TICKET_INDEX_APPEND) return Append(name, std::move(converted));
  return SetAt(name, static_cast<int32_t>(index), std::move(converted));
}

TICKET_PARAM_MAP::Entry* TICKET_PARAM_MAP::FindFromLast(std::string_view key,
                                                        uint64_t* hash) const noexcept {
  Entry* last = order_.Last();
  const int below = last != nullptr ? last->key().compare(key) : -1;
  if (below == 0) return last;
  *hash = index_.Hash(key);
  // A key behind the last one is not stored.
  return below > 0 ? index_.Find(key, *hash) : nullptr;
}

bool TICKET_PARAM_MAP::Assign(std::string_view key, TICKET_VALUE&& value) {
  uint64_t hash = 0;
  if (Entry* entry = FindFromLast(key, &hash)) {
    // Unsigned arithmetic that may wrap on purpose: replacing a list of three by one number adds 1
    // - 3, which lowers the total by 2. It has to run before the move below changes both values.
    valueCount_ += ValueCount(value) - ValueCount(entry->value);
    entry->value = std::move(value);
  } else {
    Insert(key, hash, std::move(value));
  }
  // Raised even when the new value equals the old one, as the assignment may invalidate pointers a
  // walk holds into the old value.
  ++changes_;
  return true;
}

bool TICKET_PARAM_MAP::Append(std::string_view key, TICKET_VALUE&& value) {
  uint64_t hash = 0;
  Entry* entry = FindFromLast(key, &hash);
  // The first append stores a plain value and the second makes the list: 5, then 6, gives 5 and
  // then [5, 6]. SetAt at position 0 differs, as it makes a list of one.
  if (entry == nullptr) {
    Insert(key, hash, std::move(value));
  } else if (entry->value.IsList()) {
    entry->value.list().push_back(std::move(value));
    ++valueCount_;
  } else {
    TICKET_VALUE::List list;
    list.reserve(2);  // the only step that can fail; nothing has moved yet
    list.push_back(std::move(entry->value));
    list.push_back(std::move(value));
    // The old value now sits at the front of the list, so its former share is read there; for an
    // ordinary single value the total grows by 2 - 1.
    valueCount_ += 2 - ValueCount(list.front());
    entry->value = TICKET_VALUE::MakeList(std::move(list));
  }
  ++changes_;
  return true;
}

bool TICKET_PARAM_MAP::SetAt(std::string_view key, int32_t position, TICKET_VALUE&& value) {
  if (position < 0) return false;
  const uint64_t hash = index_.Hash(key);
  Entry* entry = index_.Find(key, hash);
  const size_t size = entry == nullptr ? 0 : entry->value.IsList() ? entry->value.list().size() : 1;
  const size_t p = static_cast<size_t>(position);
  // Checked before anything changes: a position that is neither inside the
  // list nor directly behind it leaves the key as it was.
  if (p > size) return false;
  if (entry == nullptr) {
    TICKET_VALUE::List list;
    list.push_back(std::move(value));
    Insert(key, hash, TICKET_VALUE::MakeList(std::move(list)));
  } else {
    const uint64_t before = ValueCount(entry->value);
    if (entry->value.IsList()) {
      TICKET_VALUE::List& list = entry->value.list();
      if (p < size) {
        list[p] = std::move(value);
      } else {
        list.push_back(std::move(value));
      }
    } else {
      // The single value becomes element 0 of a new list.
      TICKET_VALUE::List list;
      list.reserve(p + 1);
      if (p == 1) list.push_back(std::move(entry->value));
      list.push_back(std::move(value));
      entry->value = TICKET_VALUE::MakeList(std::move(list));
    }
    valueCount_ += ValueCount(entry->value) - before;
  }
  ++changes_;
  return true;
}

bool TICKET_PARAM_MAP::EraseKey(std::string_view key) noexcept {
  Entry* entry = index_.Find(key, index_.Hash(key));
  if (entry == nullptr) return false;
  Remove(entry);
  ++changes_;
  return true;
}

bool TICKET_PARAM_MAP::EraseElement(const char* key, uint32_t index) noexcept {
  Entry* entry = FindEntry(key);
  if (entry == nullptr) return false;
  const int32_t position = static_cast<int32_t>(index);
  if (position < 0) return false;
  const size_t p = static_cast<size_t>(position);
  if (entry->value.IsList()) {
    TICKET_VALUE::List& list = entry->value.list();
    if (p >= list.size()) return false;
    // Later elements move down one place. Erasing the last remaining element leaves the key with
    // an empty list, whereas erasing element 0 of a single value removes the key.
    list.erase(list.begin() + position);
    --valueCount_;
  } else {
    if (p != 0) return false;
    Remove(entry);
  }
  ++changes_;
  return true;
}

bool TICKET_PARAM_MAP::GetMultiParameter(TICKET_MULTIPAR* records) const noexcept {
  if (records == nullptr) return false;
  // A NULL or "" key ends the array. Each record carries its own outcome in result; the return
  // value only tells whether there was an array.
  for (TICKET_MULTIPAR* r = records; r->key != nullptr && r->key[0] != '\0'; ++r) {
    r->result = GetParameter(r->key, r->type, r->value, r->index) ? 1 : 0;
  }
  return true;
}

bool TICKET_PARAM_MAP::SetMultiParameter(TICKET_MULTIPAR* records) {
  if (records == nullptr) return false;
  // Records are applied in order and not undone when a later one fails. Order matters for lists:
  // (a, single), (b, 1), (c, 2) stores a, then makes [a, b], then [a, b, c].
  for (TICKET_MULTIPAR* r = records; r->key != nullptr && r->key[0] != '\0'; ++r) {
    r->result = SetParameter(r->key, r->type, r->value, r->index) ? 1 : 0;
  }
  return true;
}

bool TICKET_PARAM_MAP::WalkParameter(TICKET_WALK_CALLBACK callback, void* context,
                                     const char* /*prefix: every key is visited*/,
                                     int32_t level) const {
  if (callback == nullptr) return false;
  // The reported key is the entry's own: the scope keeps it alive should the
  // callback erase it, and the walk needs it to find its place again.
  const WalkScope scope(*this);
  TICKET_KEY_ORDER::Position at = order_.Begin();
  while (!order_.AtEnd(at)) {
    // The entries of one block, read in a row while nothing changes; after a
    // change the walk finds its place again (`at`) and leaves the loop, as
    // the blocks may have moved.
    const std::span<Entry* const> entries = order_.Rest(at);
    bool changed = false;
    for (auto next = entries.begin(); next != entries.end() && !changed; ++next) {
      const Entry* entry = *next;
      const std::string_view key = entry->key();
      const Reporter report{callback, context, entry->c_key()};
      if (level >= 4 && entry->value.IsList()) {
        // The list of the key, found again after each change: the callback
        // may have replaced the key.
        const Entry* current = entry;
        for (size_t position = 0; position < current->value.list().size(); ++position) {
          const uint64_t before = changes_;
          if (!ReportValue(report, current->value.list()[position], level - 8,
                           static_cast<uint32_t>(position))) {
            return true;
          }
          if (changes_ == before) continue;
          changed = true;
          current = index_.Find(key, index_.Hash(key));
          if (current == nullptr || !current->value.IsList()) break;
        }
        if (changed) {
          at = current != nullptr && current->value.IsList() ? order_.Next(order_.LowerBound(key))
                                                             : order_.UpperBound(key);
        }
        continue;
      }
      const uint64_t before = changes_;
      const bool goOn = level < 1 ? report(TICKET_VT_NONE, nullptr, TICKET_INDEX_SINGLE)
                                  : ReportValue(report, entry->value, level, TICKET_INDEX_SINGLE);
      if (!goOn) return true;
      if (changes_ != before) {
        changed = true;
        at = order_.UpperBound(key);
      }
    }
    if (!changed) at = TICKET_KEY_ORDER::NextBlock(at);
  }
  return true;
}

uint64_t TICKET_PARAM_MAP::CountValues() const noexcept { return valueCount_; }

// Can be false while keys remain, namely keys whose lists have become empty.
bool TICKET_PARAM_MAP::HasValues() const noexcept { return valueCount_ != 0; }

void TICKET_PARAM_MAP::Clear() noexcept {
  // Inside a walk the entries are buried, so the reported key stays readable; the raised changes_
  // then makes the walk look for its place again and find the end.
  order_.ForEach([this](Entry* entry) { Release(entry); });
  order_.Clear();
  index_.Clear();
  valueCount_ = 0;
  ++changes_;
}

bool TICKET_PARAM_MAP::GetType(const char* key, uint32_t* out) const noexcept {
  return GetTypeAt(key, TICKET_INDEX_SINGLE, out);
}

bool TICKET_PARAM_MAP::GetTypeAt(const char* key, uint32_t index, uint32_t* out) const noexcept {
  const TICKET_VALUE* v = Find(key, index);
  *out = v != nullptr ? v->ReportedType() : TICKET_VTYPE{TICKET_VT_NONE};
  return v != nullptr;
}

bool TICKET_PARAM_MAP::GetPointer(const char* key, void** out) const noexcept {
  const TICKET_VALUE* v = Find(key, TICKET_INDEX_SINGLE);
  const bool ok = v != nullptr && v->kind() == TICKET_VALUE::kPointer;
  *out = ok ? v->pointer() : nullptr;
  return ok;
}

bool TICKET_PARAM_MAP::GetInt(const char* key, int32_t* out) const noexcept {
  return GetIntAt(key, TICKET_INDEX_SINGLE, out);
}

// Numeric kinds only; a text such as "12" is not parsed and gives 0 and false.
bool TICKET_PARAM_MAP::GetIntAt(const char* key, uint32_t index, int32_t* out) const noexcept {
  double d;
  const bool ok = ReadDouble(Find(key, index), &d);
  *out = ok ? DoubleToInt32(d) : 0;
  return ok;
}

bool TICKET_PARAM_MAP::GetDouble(const char* key, double* out) const noexcept {
  return GetDoubleAt(key, TICKET_INDEX_SINGLE, out);
}

// Large integers lose precision here: a stored 9007199254740993 reads as 9007199254740992.0.
// GetInt64At returns it exactly.
bool TICKET_PARAM_MAP::GetDoubleAt(const char* key, uint32_t index, double* out) const noexcept {
  return ReadDouble(Find(key, index), out);
}

bool TICKET_PARAM_MAP::GetInt64(const char* key, int64_t* out) const noexcept {
  return GetInt64At(key, TICKET_INDEX_SINGLE, out);
}

bool TICKET_PARAM_MAP::GetInt64At(const char* key, uint32_t index, int64_t* out) const noexcept {
  const TICKET_VALUE* v = Find(key, index);
  *out = 0;
  if (v == nullptr) return false;
  switch (v->kind()) {
    case TICKET_VALUE::kNumber:
      *out = DoubleToInt64(v->number());
      return true;
    case TICKET_VALUE::kInt64:
      *out = v->int64();
      return true;
    // Values above INT64_MAX wrap to negative ones: UINT64_MAX reads as -1, still with true.
    case TICKET_VALUE::kUint64:
      *out = static_cast<int64_t>(v->uint64());
      return true;
    default:
      return false;
  }
}

bool TICKET_PARAM_MAP::GetUint32(const char* key, uint32_t* out) const noexcept {
  return GetUint32At(key, TICKET_INDEX_SINGLE, out);
}

bool TICKET_PARAM_MAP::GetUint32At(const char* key, uint32_t index, uint32_t* out) const noexcept {
  double d;
  const bool ok = ReadDouble(Find(key, index), &d);
  *out = ok ? DoubleToUint32(d) : 0;
  return ok;
}

bool TICKET_PARAM_MAP::GetUint64(const char* key, uint64_t* out) const noexcept {
  return GetUint64At(key, TICKET_INDEX_SINGLE, out);
}

bool TICKET_PARAM_MAP::GetUint64At(const char* key, uint32_t index, uint64_t* out) const noexcept {
  const TICKET_VALUE* v = Find(key, index);
  *out = 0;
  if (v == nullptr) return false;
  switch (v->kind()) {
    case TICKET_VALUE::kNumber:
      *out = DoubleToUint64(v->number());
      return true;
    // The wrap applies to negative values beyond the exact range of a double. A stored -5 is of
    // the number kind and goes through DoubleToUint64 instead.
    case TICKET_VALUE::kInt64:
      *out = static_cast<uint64_t>(v->int64());
      return true;
    case TICKET_VALUE::kUint64:
      *out = v->uint64();
      return true;
    default:
      return false;
  }
}

bool TICKET_PARAM_MAP::GetString(const char* key, const char** out) const noexcept {
  return GetStringAt(key, TICKET_INDEX_SINGLE, out);
}

bool TICKET_PARAM_MAP::GetStringAt(const char* key, uint32_t index,
                                   const char** out) const noexcept {
  const TICKET_VALUE* v = Find(key, index);
  // No conversion takes place: numbers and binary strings give NULL and false. An empty text gives
  // a pointer to "" and true. The pointer belongs to the stored value and ends with it.
  const bool ok = v != nullptr && v->kind() == TICKET_VALUE::kText;
  *out = ok ? v->text().c_str() : nullptr;
  return ok;
}

bool TICKET_PARAM_MAP::GetBinstr(const char* key, TICKET_BINSTR* out) const noexcept {
  return GetBinstrAt(key, TICKET_INDEX_SINGLE, out);
}

bool TICKET_PARAM_MAP::GetBinstrAt(const char* key, uint32_t index,
                                   TICKET_BINSTR* out) const noexcept {
  const TICKET_VALUE* v = Find(key, index);
  *out = TICKET_BINSTR{nullptr, 0};
  if (v == nullptr) return false;
  // Texts can be read as bytes too, without their ending zero: "abc" has size 3.
  const std::string* bytes = v->kind() == TICKET_VALUE::kText     ? &v->text()
                             : v->kind() == TICKET_VALUE::kBinary ? &v->binary()
                                                                  : nullptr;
  if (bytes == nullptr) return false;
  *out = TICKET_BINSTR{bytes->data(), bytes->size()};
  return true;
}

// The return value tells a missing key (0, false) from an emptied list (0, true). A single value
// counts as 1.
bool TICKET_PARAM_MAP::GetCount(const char* key, uint64_t* out) const noexcept {
  const TICKET_VALUE* v = Find(key, TICKET_INDEX_SINGLE);
  *out = v == nullptr ? 0 : v->IsList() ? v->list().size() : 1;
  return v != nullptr;
}
