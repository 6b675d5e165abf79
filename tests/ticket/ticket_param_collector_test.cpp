/*
 * Exercises a collector that gathers key/value records and hands them out as one array closed by
 * an all-zero record. The tests add records directly, or fill them from a TICKET_PARAM_MAP through
 * WalkStore, then ask GetTable for the array and compare it as text made by RecordsText. The array
 * is cached, together with any results written into it, until an add, a Clear, a DropTable or a
 * sorted request on an unsorted cache discards it. The constructor flag decides whether walked
 * values are copied or may point into the source, which then has to stay alive and unchanged while
 * the records are used.
 */
#include "ticket/ticket_param_collector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "tests/ticket/set_arg.h"
#include "tests/ticket/walk_recorder.h"
#include "ticket/ticket_param_map.h"

namespace {

using namespace testing_store;

constexpr uint32_t kSingle = TICKET_INDEX_SINGLE;
constexpr uint32_t kAppend = TICKET_INDEX_APPEND;

// Its address is the one pointer value that Render is told about, so a pointer record has the
// stable text "p:known" instead of an address that differs between runs.
int pointee = 0;

// The walk slot over a bare store, as a ticket table would offer it.
TICKET_BOOL WalkStore(void* store, TICKET_WALK_CALLBACK callback, void* context, const char* prefix,
                      int32_t level) {
  // The cast is unchecked, so the store passed along with this slot must be a TICKET_PARAM_MAP.
  return static_cast<const TICKET_PARAM_MAP*>(store)->WalkParameter(callback, context, prefix,
                                                                    level)
             ? 1
             : 0;
}

// key[index]=type:value per record up to the terminator, S for a single index.
std::string RecordsText(const TICKET_MULTIPAR* records) {
  // A null array and an array with only the end record both give "", so a test that cares about
  // the difference has to check the pointer itself. A list element reads like "Job/List[1]=4:'b'",
  // with the numeric type before the colon.
  std::string out;
  for (; records != nullptr && records->key != nullptr; ++records) {
    if (!out.empty()) out += " ";
    out += records->key;
    out += records->index == kSingle ? std::string() : "[" + std::to_string(records->index) + "]";
    out +=
        "=" + std::to_string(records->type) + ":" + Render(records->type, records->value, &pointee);
  }
  return out;
}

// Looks at the raw bytes, so the end record must be zero in its type, index, value and result as
// well as its key, and in any padding.
bool AllZero(const TICKET_MULTIPAR& record) {
  unsigned char bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof record);
  for (unsigned char b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// Without records GetTable returns null, not an array holding just the end record, so a caller has
// to test the pointer before reading. Clear brings back that state even after an array was handed
// out.
TEST(Collector, EmptyHasNoTable) {
  TICKET_PARAM_COLLECTOR collector(true);
  EXPECT_EQ(collector.GetTable(false), nullptr);
  EXPECT_EQ(collector.GetTable(true), nullptr);
  const int32_t one = 1;
  ASSERT_TRUE(collector.Add("k", TICKET_VT_INT, &one, kSingle));
  EXPECT_NE(collector.GetTable(false), nullptr);
  collector.Clear();
  EXPECT_EQ(collector.count(), 0u);
  EXPECT_EQ(collector.GetTable(false), nullptr);
  EXPECT_EQ(collector.GetTable(true), nullptr);
}

TEST(Collector, UnsortedKeepsTheOrderSortedIsStableByKeyBytes) {
  struct Case {
    const char* name;
    std::vector<const char*> keys;  // record i holds the int i
    const char* unsorted;
    const char* sorted;
  } cases[] = {
      {"the documented example",
       {"Job/Identification/UserID", "Job/Identification/Status", "Job/Identification/UserID"},
       "Job/Identification/UserID=2:i0 Job/Identification/Status=2:i1 "
       "Job/Identification/UserID=2:i2",
       "Job/Identification/Status=2:i1 Job/Identification/UserID=2:i0 "
       "Job/Identification/UserID=2:i2"},
      {"byte order, prefixes first, high bytes last, equal keys in order",
       {"b", "a", "\xC3\xA9", "B", "a", "ab", "A", "a"},
       "b=2:i0 a=2:i1 \xC3\xA9=2:i2 B=2:i3 a=2:i4 ab=2:i5 A=2:i6 a=2:i7",
       "A=2:i6 B=2:i3 a=2:i1 a=2:i4 a=2:i7 ab=2:i5 b=2:i0 \xC3\xA9=2:i2"},
      {"one record", {"x"}, "x=2:i0", "x=2:i0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> values(c.keys.size());
    // Two collectors are needed because a sorted request reorders the records themselves; the
    // insertion order could not be read from the same collector afterwards.
    TICKET_PARAM_COLLECTOR unsorted(true), sorted(true);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      values[i] = static_cast<int32_t>(i);
      ASSERT_TRUE(unsorted.Add(c.keys[i], TICKET_VT_INT, &values[i], kSingle));
      ASSERT_TRUE(sorted.Add(c.keys[i], TICKET_VT_INT, &values[i], kSingle));
    }
    const TICKET_MULTIPAR* u = unsorted.GetTable(false);
    const TICKET_MULTIPAR* s = sorted.GetTable(true);
    EXPECT_EQ(RecordsText(u), c.unsorted);
    // Keys compare as unsigned bytes: "A" and "B" come before "a", "a" before its extension "ab",
    // and the key starting with 0xC3 last. The three "a" records keep their order of insertion, 1,
    // 4, 7.
    EXPECT_EQ(RecordsText(s), c.sorted);
    EXPECT_TRUE(AllZero(u[c.keys.size()]));
    EXPECT_TRUE(AllZero(s[c.keys.size()]));
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(u[i].result, 0);
  }
}

// The 200 records cycle through five slots with three distinct keys, giving 80 "a", 40 "b" and 80
// "c". Values rise with insertion, so within a run of equal keys each value must be larger than
// the one before. A sort without a stability guarantee, such as std::sort, could pass the short
// cases above and still fail here.
TEST(Collector, SortingManyEqualKeysKeepsTheirOrder) {
  TICKET_PARAM_COLLECTOR collector(true);
  std::vector<int32_t> values(200);
  const char* keys[] = {"c", "a", "b", "a", "c"};
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int32_t>(i);
    ASSERT_TRUE(collector.Add(keys[i % 5], TICKET_VT_INT, &values[i], kSingle));
  }
  const TICKET_MULTIPAR* t = collector.GetTable(true);
  for (size_t i = 1; i < values.size(); ++i) {
    const int order = std::strcmp(t[i - 1].key, t[i].key);
    ASSERT_LE(order, 0) << i;
    if (order == 0) {
      ASSERT_LT(*static_cast<const int32_t*>(t[i - 1].value),
                *static_cast<const int32_t*>(t[i].value))
          << i;
    }
  }
}

// Pooling shows in the addresses: records with equal content share one pointer, and that pointer
// is not the caller's. Since records share storage, writing through one record's value would
// change the others too.
TEST(Collector, EqualKeysAndNumbersArePooledOnce) {
  TICKET_PARAM_COLLECTOR collector(true);
  const int32_t one = 1, alsoOne = 1;
  ASSERT_TRUE(collector.Add("Job/Identification/UserID", TICKET_VT_INT, &one, kSingle));
  ASSERT_TRUE(collector.Add("Job/Identification/Status", TICKET_VT_INT, &alsoOne, kSingle));
  ASSERT_TRUE(collector.Add("Job/Identification/UserID", TICKET_VT_STRING, "Hans", kSingle));
  // The temporary string gives "Hans" a different address from the literal above and is gone after
  // this statement, so the match in the pool must be made by content and the record must hold its
  // own copy.
  ASSERT_TRUE(collector.Add("Other", TICKET_VT_STRING, std::string("Hans").c_str(), kSingle));
  const TICKET_MULTIPAR* t = collector.GetTable(false);
  EXPECT_EQ(t[0].value, t[1].value);
  EXPECT_NE(t[0].value, &one);
  EXPECT_EQ(t[0].key, t[2].key);
  EXPECT_EQ(t[2].value, t[3].value);
}

// Comparing doubles by value would not do for the pool: 0.0 == -0.0 would merge two different
// values, and a NaN never equals itself, so it would never be found again. Infinity and the NaNs
// are all stored as kCanonicalNanBits, which is why records 2 to 4 share one address.
TEST(Collector, DoublesArePooledByTheirBits) {
  TICKET_PARAM_COLLECTOR collector(true);
  const double values[] = {0.0,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           std::bit_cast<double>(0xFFF4000000000123ull),
                           std::numeric_limits<double>::quiet_NaN(),
                           -0.0,
                           2.5};
  for (const double& d : values) ASSERT_TRUE(collector.Add("d", TICKET_VT_DOUBLE, &d, kSingle));
  const TICKET_MULTIPAR* t = collector.GetTable(false);
  auto bits = [&](int i) {
    return std::bit_cast<uint64_t>(*static_cast<const double*>(t[i].value));
  };
  EXPECT_EQ(bits(0), 0u);
  EXPECT_EQ(bits(1), 0x8000000000000000ull);  // -0.0 is not the pooled 0.0
  EXPECT_NE(t[0].value, t[1].value);
  EXPECT_EQ(t[1].value, t[5].value);
  for (int i : {2, 3, 4}) EXPECT_EQ(bits(i), kCanonicalNanBits) << i;
  EXPECT_EQ(t[2].value, t[3].value);
  EXPECT_EQ(t[3].value, t[4].value);
  EXPECT_EQ(*static_cast<const double*>(t[6].value), 2.5);
}

TEST(Collector, AddCopiesValuesAndKeepsOtherTypesAsGiven) {
  struct Case {
    const char* name;
    Arg arg;
    const char* record;
    bool copied;  // the record points elsewhere than the argument
  } cases[] = {
      {"int32", Int(-5), "k=2:i-5", true},
      {"uint32", U32(4000000000u), "k=8:w4000000000", true},
      {"double", Dbl(2.5), "k=3:d2.5", true},
      {"int64", I64(-9007199254740993), "k=7:l-9007199254740993", true},
      {"uint64", U64(UINT64_MAX), "k=9:u18446744073709551615", true},
      {"text", Txt("abc"), "k=4:'abc'", true},
      {"binary with zero byte", Bin("a\0b", 3), "k=5:b'a\\x00b'", true},
      {"binary NULL data", Bin(nullptr, 4), "k=5:b''", true},
      {"binary size 0", Bin("abc", 0), "k=5:b''", true},
      {"pointer", Ptr(&pointee), "k=1:p:known", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arg arg = c.arg;
    std::string text = arg.text ? arg.text : "";
    std::string bytes = arg.bin.data ? std::string(arg.bin.data, arg.bin.size) : "";
    if (arg.text) arg.text = text.c_str();
    if (arg.bin.data) arg.bin.data = bytes.data();
    // The flag is false here, yet Add still copies every type except the pointer; the flag matters
    // for walked values, as AddWalkedIndexRuleAndCopies shows.
    TICKET_PARAM_COLLECTOR collector(false);
    ASSERT_TRUE(collector.Add("k", arg.type, arg.Value(), kSingle));
    // The caller's values change or go away; the records do not.
    arg.i32 = arg.u32 = 0;
    // The binary argument's own struct is left alone; its bytes are overwritten below.
    arg.d = 0;
    arg.i64 = 0;
    arg.u64 = 0;
    // Assigning the same length overwrites the characters in the existing buffer, so a record
    // still pointing into it would show X instead of the original text.
    text.assign(text.size(), 'X');
    bytes.assign(bytes.size(), 'X');
    const TICKET_MULTIPAR* t = collector.GetTable(false);
    EXPECT_EQ(RecordsText(t), c.record);
    EXPECT_EQ(t[0].value != arg.Value(), c.copied);
    // The data pointer of a stored binary is never null in these cases, even for a size of 0. NULL
    // data with size 4 becomes an empty value, so the stated size is not trusted without data.
    if (arg.type == TICKET_VT_BINSTR) {
      EXPECT_NE(static_cast<const TICKET_BINSTR*>(t[0].value)->data, nullptr);
    }
  }
}

// A null value is accepted for each pooled type and stays null in the record. Types without a
// pool, including unknown numbers such as 99, keep the caller's pointer, type and index untouched.
// The seven pooled types fill records 0 to 6 and the other five fill 7 to 11.
TEST(Collector, NullValuesStayNullAndUnpooledTypesPassThrough) {
  TICKET_PARAM_COLLECTOR collector(true);
  const TICKET_VTYPE pooled[] = {TICKET_VT_INT,    TICKET_VT_DOUBLE, TICKET_VT_STRING,
                                 TICKET_VT_BINSTR, TICKET_VT_INT64,  TICKET_VT_UINT32,
                                 TICKET_VT_UINT64};
  for (TICKET_VTYPE type : pooled) ASSERT_TRUE(collector.Add("k", type, nullptr, kSingle));
  int token = 0;
  const TICKET_VTYPE passedThrough[] = {TICKET_VT_NONE, TICKET_VT_POINTER, TICKET_VT_COUNT, 10, 99};
  for (TICKET_VTYPE type : passedThrough) {
    ASSERT_TRUE(collector.Add("k", type, &token, 3));
  }
  const TICKET_MULTIPAR* t = collector.GetTable(false);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t[i].value, nullptr) << i;
  for (int i = 7; i < 12; ++i) {
    EXPECT_EQ(t[i].value, &token) << i;
    EXPECT_EQ(t[i].index, 3u);
  }
  EXPECT_EQ(t[11].type, 99u);
}

// A null key inside the array would look like its end and hide the records behind it. A refused
// add, direct or walked, leaves the collector empty, so GetTable still returns null.
TEST(Collector, RefusesNullAndEmptyKeys) {
  for (bool copy : {false, true}) {
    TICKET_PARAM_COLLECTOR collector(copy);
    const int32_t one = 1;
    EXPECT_FALSE(collector.Add(nullptr, TICKET_VT_INT, &one, kSingle));
    EXPECT_FALSE(collector.Add("", TICKET_VT_INT, &one, kSingle));
    EXPECT_FALSE(collector.AddWalked(nullptr, TICKET_VT_INT, &one, 0));
    EXPECT_FALSE(collector.AddWalked("", TICKET_VT_STRING, "x", 0));
    EXPECT_EQ(collector.count(), 0u);
    EXPECT_EQ(collector.GetTable(true), nullptr);
  }
}

TEST(Collector, TheCachedArrayLivesUntilTheNextChange) {
  TICKET_PARAM_COLLECTOR collector(true);
  const int32_t values[] = {0, 1, 2};
  ASSERT_TRUE(collector.Add("b", TICKET_VT_INT, &values[0], kSingle));
  ASSERT_TRUE(collector.Add("a", TICKET_VT_INT, &values[1], kSingle));
  TICKET_MULTIPAR* first = collector.GetTable(false);
  EXPECT_EQ(RecordsText(first), "b=2:i0 a=2:i1");
  first[0].result = 1;  // as a multi-value set writes its outcomes
  EXPECT_EQ(collector.GetTable(false), first);
  EXPECT_EQ(collector.GetTable(false)[0].result, 1);

  // A sorted request rebuilds an unsorted cache, from fresh records.
  TICKET_MULTIPAR* sorted = collector.GetTable(true);
  EXPECT_EQ(RecordsText(sorted), "a=2:i1 b=2:i0");
  // Record 1 is now "b", whose result was set to 1 in the earlier array. The rebuild starts from
  // 0, so results must be read before anything that can replace the array, and the pointer in
  // first must not be used from here on.
  EXPECT_EQ(sorted[1].result, 0);
  sorted[0].result = 1;
  // Unsorted requests take whatever is cached, sorted requests keep it.
  EXPECT_EQ(collector.GetTable(false), sorted);
  EXPECT_EQ(collector.GetTable(true), sorted);
  EXPECT_EQ(sorted[0].result, 1);

  // The records stay sorted; a later add goes behind them.
  ASSERT_TRUE(collector.Add("0", TICKET_VT_INT, &values[2], kSingle));
  EXPECT_EQ(RecordsText(collector.GetTable(false)), "a=2:i1 b=2:i0 0=2:i2");
  EXPECT_EQ(collector.GetTable(false)[0].result, 0);
  EXPECT_EQ(RecordsText(collector.GetTable(true)), "0=2:i2 a=2:i1 b=2:i0");
  collector.GetTable(true)[0].result = 1;
  // Only the cached array goes; the records stay, so the next request builds an equal array with
  // its results back at 0.
  collector.DropTable();
  EXPECT_EQ(collector.GetTable(true)[0].result, 0);
}

TEST(Collector, HandingOutTheArrayKeepsCountsAndMovesWorking) {
  TICKET_PARAM_COLLECTOR collector(true);
  const int32_t values[] = {5, 6, 7};
  ASSERT_TRUE(collector.Add("k1", TICKET_VT_INT, &values[0], kSingle));
  ASSERT_TRUE(collector.Add("k2", TICKET_VT_INT, &values[1], kSingle));
  TICKET_MULTIPAR* table = collector.GetTable(false);
  EXPECT_EQ(collector.count(), 2u);  // the end record is not one
  table[0].result = table[1].result = 1;
  collector.Reserve(100);  // a hint leaves the array alone
  EXPECT_EQ(collector.GetTable(false), table);
  EXPECT_EQ(table[1].result, 1);
  // Moved with the array handed out: the same array, the same count.
  TICKET_PARAM_COLLECTOR moved = std::move(collector);
  EXPECT_EQ(moved.count(), 2u);
  EXPECT_EQ(moved.GetTable(false), table);
  // The moved-from collector holds nothing and starts over.
  EXPECT_EQ(collector.count(), 0u);
  EXPECT_EQ(collector.GetTable(false), nullptr);
  ASSERT_TRUE(collector.Add("fresh", TICKET_VT_INT, &values[2], kSingle));
  EXPECT_EQ(RecordsText(collector.GetTable(true)), "fresh=2:i7");
  // An add after the array was handed out: fresh records, one more.
  ASSERT_TRUE(moved.Add("k0", TICKET_VT_INT, &values[2], kSingle));
  EXPECT_EQ(moved.count(), 3u);
  // The add ended the life of the array behind table, so the pointer has to be fetched again. The
  // results of 1 written there are not carried into the new one.
  TICKET_MULTIPAR* again = moved.GetTable(false);
  EXPECT_EQ(RecordsText(again), "k1=2:i5 k2=2:i6 k0=2:i7");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again[i].result, 0) << i;
  EXPECT_TRUE(AllZero(again[3]));
  moved.Clear();
  EXPECT_EQ(moved.count(), 0u);
  EXPECT_EQ(moved.GetTable(true), nullptr);
}

TEST(Collector, AddWalkedIndexRuleAndCopies) {
  const double half = 2.5;
  const int32_t seven = 7;
  const char* text = "walked";
  const TICKET_BINSTR bin{"b\0b", 3};
  const int64_t big = INT64_MIN;
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copying" : "pointing into the source");
    TICKET_PARAM_COLLECTOR collector(copy);
    // A walked index of 0 is stored as TICKET_INDEX_SINGLE, while 1 and 2 are kept. When the
    // records are set into another store, the first element of a list thus replaces whatever the
    // key held and the later ones extend it.
    ASSERT_TRUE(collector.AddWalked("d", TICKET_VT_DOUBLE, &half, 0));
    ASSERT_TRUE(collector.AddWalked("i", TICKET_VT_INT, &seven, 1));
    ASSERT_TRUE(collector.AddWalked("t", TICKET_VT_STRING, text, kSingle));
    ASSERT_TRUE(collector.AddWalked("b", TICKET_VT_BINSTR, &bin, 2));
    ASSERT_TRUE(collector.AddWalked("l", TICKET_VT_INT64, &big, 0));
    const TICKET_MULTIPAR* t = collector.GetTable(false);
    EXPECT_EQ(RecordsText(t),
              "d=3:d2.5 i[1]=2:i7 t=4:'walked' b[2]=5:b'b\\x00b' l=7:l-9223372036854775808");
    // int32 and binary reports are the walk's temporaries: always copied.
    EXPECT_NE(t[1].value, &seven);
    EXPECT_NE(t[3].value, &bin);
    EXPECT_NE(static_cast<const TICKET_BINSTR*>(t[3].value)->data, bin.data);
    // Everything else points into the source unless values are copied.
    EXPECT_EQ(t[0].value == &half, !copy);
    EXPECT_EQ(t[2].value == text, !copy);
    EXPECT_EQ(t[4].value == &big, !copy);
  }
}

// A source store holding every kind of value.
void FillSource(TICKET_PARAM_MAP& store) {
  // A failing ASSERT in this helper returns from the helper alone, and the calling test goes on
  // with a partly filled store. The values are locals, so the tests rely on the store keeping its
  // own copies of them.
  const int32_t seven = 7;
  const double half = 2.5;
  const uint64_t max = UINT64_MAX;
  // This is one beyond the whole numbers a double holds exactly, so a detour through double would
  // alter it.
  const int64_t big = -9007199254740993;
  const TICKET_BINSTR bin{"\0z", 2};
  ASSERT_TRUE(store.SetParameter("CMM/RenderIntentRGB", TICKET_VT_STRING, "Perceptual", kSingle));
  ASSERT_TRUE(store.SetParameter("CMM/Other", TICKET_VT_INT, &seven, kSingle));
  ASSERT_TRUE(store.SetParameter("Job/Name", TICKET_VT_STRING, "name", kSingle));
  for (const char* v : {"a", "b", "c"})
    ASSERT_TRUE(store.SetParameter("Job/List", TICKET_VT_STRING, v, kAppend));
  // Setting index 0 of an absent key creates a list with one element, and erasing that element
  // leaves the key present with an empty list. A walk has nothing to report for it, so it appears
  // in none of the expected texts below.
  ASSERT_TRUE(store.SetParameter("Job/Empty", TICKET_VT_STRING, "gone", 0));
  ASSERT_TRUE(store.EraseElement("Job/Empty", 0));
  ASSERT_TRUE(store.SetParameter("Job/Bin", TICKET_VT_BINSTR, &bin, kSingle));
  ASSERT_TRUE(store.SetParameter("Ptr", TICKET_VT_POINTER, &pointee, kSingle));
  ASSERT_TRUE(store.SetParameter("U", TICKET_VT_UINT64, &max, kSingle));
  ASSERT_TRUE(store.SetParameter("L", TICKET_VT_INT64, &big, kSingle));
  ASSERT_TRUE(store.SetParameter("D", TICKET_VT_DOUBLE, &half, kSingle));
}

const char* const kCmmRecords = "CMM/Other=2:i7 CMM/RenderIntentRGB=4:'Perceptual'";
const char* const kJobRecords =
    "Job/Bin=5:b'\\x00z' Job/List=4:'a' Job/List[1]=4:'b' Job/List[2]=4:'c' Job/Name=4:'name'";
const char* const kOtherRecords = "L=7:l-9007199254740993 Ptr=1:p:known U=9:u18446744073709551615";
// A walk goes in byte order of the keys, so "D" falls between the "CMM/" and "Job/" groups. The
// pieces cannot be joined in another order.
const std::string kAllRecords =
    std::string(kCmmRecords) + " D=3:d2.5 " + kJobRecords + " " + kOtherRecords;

TEST(Collector, FillFromTicketKeysByTable) {
  TICKET_PARAM_MAP store;
  FillSource(store);
  struct Case {
    const char* name;
    std::vector<const char*> table;  // terminated here; {} stands for a NULL table
    bool nullTable;
    std::string records;
  } cases[] = {
      {"NULL table: every value", {}, true, kAllRecords},
      {"first element NULL: every value", {}, false, kAllRecords},
      {"a removal table adds nothing", {"", "CMM/*"}, false, ""},
      {"a subtree", {"CMM/*"}, false, kCmmRecords},
      {"a subtree and exact keys",
       {"Job/*", "Ptr", "Missing"},
       false,
       std::string(kJobRecords) + " Ptr=1:p:known"},
      {"an empty list's key adds nothing", {"Job/Empty"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> table = c.table;
    table.push_back(nullptr);
    // Values are not copied here, so most records point into the store; it has to outlive the
    // collector's use and must not be changed meanwhile.
    TICKET_PARAM_COLLECTOR collector = TICKET_PARAM_COLLECTOR::FromTicket(
        &WalkStore, &store, c.nullTable ? nullptr : table.data(), false);
    EXPECT_EQ(RecordsText(collector.GetTable(false)), c.records);
  }
  TICKET_PARAM_COLLECTOR none(true);
  // Without a walk function there is nothing to read from, and the collector simply stays empty.
  none.FillFromTicketKeys(nullptr, &store, nullptr);
  EXPECT_EQ(none.GetTable(false), nullptr);
}

TEST(Collector, FillFromTicketFilteredByFilter) {
  TICKET_PARAM_MAP store;
  FillSource(store);
  TICKET_PARTIAL empty;
  TICKET_PARTIAL jobs;
  const char* jobTable[] = {"Job/*", nullptr};
  jobs.Apply(jobTable);
  EXPECT_EQ(
      RecordsText(TICKET_PARAM_COLLECTOR::FromFilteredTicket(&WalkStore, &store, nullptr, true)
                      .GetTable(false)),
      kAllRecords);
  // The collector is a temporary that lives until the end of the full expression, long enough for
  // RecordsText to turn its array into a string. Keeping the pointer beyond that would leave it
  // dangling.
  EXPECT_EQ(RecordsText(TICKET_PARAM_COLLECTOR::FromFilteredTicket(&WalkStore, &store, &empty, true)
                            .GetTable(false)),
            kAllRecords);
  TICKET_PARAM_COLLECTOR collector(true);
  collector.FillFromTicketFiltered(&WalkStore, &store, &jobs);
  EXPECT_EQ(RecordsText(collector.GetTable(true)), kJobRecords);
}

TEST(Collector, CollectedTicketSetsBackIntoTheSameContent) {
  TICKET_PARAM_MAP source;
  FillSource(source);
  const double nan = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(source.SetParameter("N", TICKET_VT_DOUBLE, &nan, kSingle));
  for (bool copy : {false, true}) {
    // Sorting must not disturb lists: the elements of "Job/List" share one key, and the stable
    // order keeps them as first, [1], [2]. Were [2] to arrive before [1], its position would lie
    // beyond the end of the list and the set would fail.
    for (bool sorted : {false, true}) {
      SCOPED_TRACE(std::string(copy ? "copied" : "pointing") + (sorted ? ", sorted" : ""));
      TICKET_PARAM_COLLECTOR collector(copy);
      collector.FillFromTicketKeys(&WalkStore, &source, nullptr);
      TICKET_PARAM_MAP target;
      // What the target held before is replaced by the first record of a key.
      ASSERT_TRUE(target.SetParameter("Job/List", TICKET_VT_STRING, "old", kAppend));
      ASSERT_TRUE(target.SetParameter("Job/List", TICKET_VT_STRING, "old", kAppend));
      TICKET_MULTIPAR* records = collector.GetTable(sorted);
      ASSERT_TRUE(target.SetMultiParameter(records));
      for (const TICKET_MULTIPAR* r = records; r->key != nullptr; ++r) EXPECT_EQ(r->result, 1);
      // The empty list is not carried over; everything else is.
      ASSERT_TRUE(source.GetParameter("Job/Empty", TICKET_VT_NONE, nullptr, kSingle));
      TICKET_PARAM_MAP expected;
      FillSource(expected);
      // Setting TICKET_VT_NONE with the single index removes the key, which brings the expected
      // store in line with a target that never received the empty list.
      ASSERT_TRUE(expected.SetParameter("Job/Empty", TICKET_VT_NONE, nullptr, kSingle));
      ASSERT_TRUE(expected.SetParameter("N", TICKET_VT_DOUBLE, &nan, kSingle));
      EXPECT_EQ(Describe(target, &pointee), Describe(expected, &pointee));
    }
  }
}

// The records hold raw pointers to keys and values, so these must keep their addresses when the
// collector moves. Both lengths matter: std::string commonly stores short text inside the object,
// where moving the string itself would change the address, while long text sits on the heap and
// moves along with its buffer.
TEST(Collector, MovingKeepsTheRecordsValid) {
  TICKET_PARAM_COLLECTOR collector(true);
  ASSERT_TRUE(collector.Add("short", TICKET_VT_STRING, "v", kSingle));
  ASSERT_TRUE(collector.Add("a key long enough to live on the heap", TICKET_VT_STRING,
                            "a value long enough to live on the heap", kSingle));
  const TICKET_MULTIPAR* before = collector.GetTable(false);
  TICKET_PARAM_COLLECTOR moved = std::move(collector);
  EXPECT_EQ(moved.GetTable(false), before);
  EXPECT_EQ(RecordsText(moved.GetTable(true)),
            "a key long enough to live on the heap=4:'a value long enough to live on the heap' "
            "short=4:'v'");
}

}  // namespace
