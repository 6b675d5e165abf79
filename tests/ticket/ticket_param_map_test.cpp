/*
 * Exercises the ticket parameter store through its public calls: typed reads of stored values, the
 * index modes of a set, batches of records, and walks through a callback. The read tests run a
 * table of stored values, with what each type must give back, through shared checks, once for a
 * present value and once for an absent one. The set and walk tests build a small store, act on it,
 * and compare a one-line text of the whole store or of the reports with the expected text. The
 * tests create their own stores, so they can run in any order. Expected texts depend on keys
 * coming out in byte order and on the text form made by the helpers from the test headers.
 */
#include "ticket/ticket_param_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "tests/ticket/set_arg.h"
#include "tests/ticket/walk_recorder.h"

namespace {

using namespace testing_store;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Up to 2^53 a double holds integers exactly, and this is where storage changes kind. 2^53 itself
// is stored as a double (type 3), while 2^53 + 1 has no double of its own and is stored as an
// int64 (type 7). The negative side has the same border, with -2^53 a double and -2^53 - 1 an
// int64.
constexpr int64_t kTwo53 = 9007199254740992;
// INT64_MAX has no exact double, so reading it as a double is expected to give this value, one
// above it.
constexpr double kTwo63 = 9223372036854775808.0;
// First value an int64 cannot hold. The rows above this border expect type 9, and an int64 read
// that returns the same 64 bits instead of a clamped value: UINT64_MAX reads as -1.
constexpr uint64_t kTwo63U = 0x8000000000000000ull;
constexpr uint32_t kSingle = TICKET_INDEX_SINGLE;
constexpr uint32_t kAppend = TICKET_INDEX_APPEND;

// Doubles are compared by bits because == would accept -0.0 for 0.0 and would reject a NaN even
// against itself.
uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

int pointee = 0;  // an address for pointer values

// What every typed read of one stored value gives; nullopt: refused.
struct Expect {
  // The stored kind, not the type passed to the set. An int set as 7 is expected back as 3, since
  // small integers are kept as doubles.
  uint32_t type;
  std::optional<int32_t> i32;
  std::optional<uint64_t> dbl;  // bits of the double
  std::optional<int64_t> i64;
  std::optional<uint32_t> u32;
  std::optional<uint64_t> u64;
  // Text and binary are separate fields because a stored text can also be read as binary, while a
  // stored binary refuses a text read.
  std::optional<std::string> str;
  std::optional<std::string> bin;
  bool pointer = false;
};

// A stored number answers to the five numeric types, so all of these are filled, and text, binary
// and pointer reads are refused. Out-of-range narrow reads clamp: 3e10 gives INT32_MAX and
// UINT32_MAX, and -7 gives 0 for both unsigned types.
Expect Num(uint32_t type, int32_t i, double d, int64_t l, uint32_t u, uint64_t ul) {
  return {type, i, Bits(d), l, u, ul, std::nullopt, std::nullopt, false};
}
// Any NaN or infinity is stored as the canonical NaN and read by its rules.
Expect NotFinite() { return Num(3, INT32_MIN, kCanonicalNan, INT64_MAX, UINT32_MAX, UINT64_MAX); }
// The same bytes are expected from the text read and the binary read, and numeric reads are
// refused even for text that might look like a number.
Expect TextValue(std::string s) { return {4, {}, {}, {}, {}, {}, s, s, false}; }
Expect BinaryValue(std::string s) { return {5, {}, {}, {}, {}, {}, {}, s, false}; }
Expect PointerValue() { return {1, {}, {}, {}, {}, {}, {}, {}, true}; }

// One value to store and the answers to its typed reads. The name is used only in failure traces.
struct ReadRow {
  const char* name;
  Arg set;
  Expect expect;
};

// Halves round away from zero: 2.5 reads as 3 and -2.5 as -3. The row just below one half expects
// 1, because 0.49999999999999994 + 0.5 is already 1.0 in double arithmetic, so a switch to
// std::round would break it. A negative double clamps to 0 as uint64, but a negative kept as int64
// returns its wrapped bits, so -7 and -2^53 - 1 follow different rules. 2^63 + 1024 lies halfway
// between two doubles and is expected to read as the upper one.
const ReadRow kReadRows[] = {
    {"int 7", Int(7), Num(3, 7, 7.0, 7, 7, 7)},
    {"int -7", Int(-7), Num(3, -7, -7.0, -7, 0, 0)},
    {"int min", Int(INT32_MIN), Num(3, INT32_MIN, -2147483648.0, INT32_MIN, 0, 0)},
    {"uint32 0", U32(0), Num(3, 0, 0.0, 0, 0, 0)},
    {"uint32 max", U32(UINT32_MAX),
     Num(3, INT32_MAX, 4294967295.0, 4294967295, UINT32_MAX, 4294967295)},
    {"double 2.5", Dbl(2.5), Num(3, 3, 2.5, 3, 3, 3)},
    {"double -2.5", Dbl(-2.5), Num(3, -3, -2.5, -3, 0, 0)},
    {"double below one half", Dbl(0.49999999999999994), Num(3, 1, 0.49999999999999994, 1, 1, 1)},
    {"double -0.0", Dbl(-0.0), Num(3, 0, -0.0, 0, 0, 0)},
    {"double 3e10", Dbl(3e10), Num(3, INT32_MAX, 3e10, 30000000000, UINT32_MAX, 30000000000)},
    {"double -3e10", Dbl(-3e10), Num(3, INT32_MIN, -3e10, -30000000000, 0, 0)},
    {"double 2^63", Dbl(kTwo63), Num(3, INT32_MAX, kTwo63, INT64_MAX, UINT32_MAX, kTwo63U)},
    {"double +inf", Dbl(kInf), NotFinite()},
    {"double -inf", Dbl(-kInf), NotFinite()},
    {"double quiet NaN", Dbl(std::numeric_limits<double>::quiet_NaN()), NotFinite()},
    {"double NaN with payload", Dbl(std::bit_cast<double>(0xFFF4000000000123ull)), NotFinite()},
    {"int64 2^53 (a double)", I64(kTwo53),
     Num(3, INT32_MAX, 9007199254740992.0, kTwo53, UINT32_MAX, kTwo53)},
    {"int64 2^53+1 (kept as int64)", I64(kTwo53 + 1),
     Num(7, INT32_MAX, 9007199254740992.0, kTwo53 + 1, UINT32_MAX, kTwo53 + 1)},
    {"int64 -2^53 (a double)", I64(-kTwo53), Num(3, INT32_MIN, -9007199254740992.0, -kTwo53, 0, 0)},
    {"int64 -2^53-1", I64(-kTwo53 - 1),
     Num(7, INT32_MIN, -9007199254740992.0, -kTwo53 - 1, 0, static_cast<uint64_t>(-kTwo53 - 1))},
    {"int64 min", I64(INT64_MIN), Num(7, INT32_MIN, -kTwo63, INT64_MIN, 0, kTwo63U)},
    {"uint64 2^53 (a double)", U64(kTwo53),
     Num(3, INT32_MAX, 9007199254740992.0, kTwo53, UINT32_MAX, kTwo53)},
    {"uint64 2^53+1 (kept as int64)", U64(kTwo53 + 1),
     Num(7, INT32_MAX, 9007199254740992.0, kTwo53 + 1, UINT32_MAX, kTwo53 + 1)},
    {"uint64 int64 max (kept as int64)", U64(INT64_MAX),
     Num(7, INT32_MAX, kTwo63, INT64_MAX, UINT32_MAX, INT64_MAX)},
    {"uint64 2^63+1024", U64(kTwo63U + 1024),
     Num(9, INT32_MAX, kTwo63 + 2048, INT64_MIN + 1024, UINT32_MAX, kTwo63U + 1024)},
    {"uint64 max", U64(UINT64_MAX),
     Num(9, INT32_MAX, 18446744073709549568.0, -1, UINT32_MAX, UINT64_MAX)},
    {"text", Txt("abc"), TextValue("abc")},
    {"text NULL stores empty", Txt(nullptr), TextValue("")},
    {"text with high bytes", Txt("\xC3\xA9"), TextValue("\xC3\xA9")},
    {"binary with zero byte", Bin("a\0b", 3), BinaryValue(std::string("a\0b", 3))},
    {"binary NULL data", Bin(nullptr, 5), BinaryValue("")},
    {"binary size 0", Bin("xyz", 0), BinaryValue("")},
    {"pointer", Ptr(&pointee), PointerValue()},
    {"pointer NULL", Ptr(nullptr), PointerValue()},
};

// Reads one numeric type and checks both the result and the output, since a refused read must also
// set the output to 0.
template <typename T>
void CheckNumber(const TICKET_PARAM_MAP& map, const char* key, TICKET_VTYPE type, uint32_t index,
                 const std::optional<T>& expected) {
  // A non-zero start pattern, cut to the width of T, shows whether a refused read really wrote the
  // 0. For a 32-bit T it becomes 0x5A5A5A5A.
  T out = static_cast<T>(0x5A5A5A5A5A5A5A5Aull);
  const bool ok = map.GetParameter(key, type, &out, index);
  EXPECT_EQ(ok, expected.has_value()) << "type " << type;
  EXPECT_EQ(out, expected.value_or(0)) << "type " << type;
}

// Every type read from key at index. An element read (element) has no
// pointer and no count form.
void CheckReads(const TICKET_PARAM_MAP& map, const char* key, uint32_t index, const ReadRow& row,
                bool element) {
  const Expect& e = row.expect;
  uint32_t type = 0xDEAD;
  // Reading with type 0 asks for the stored kind, and it works on list elements as well as on
  // single values.
  EXPECT_TRUE(map.GetParameter(key, TICKET_VT_NONE, &type, index));
  EXPECT_EQ(type, e.type);

  // Starts as a valid non-null address, so the check below can tell a cleared output from one left
  // alone.
  void* pointer = &type;
  const bool pointerOk = map.GetParameter(key, TICKET_VT_POINTER, &pointer, index);
  // A pointer value is only given out for a whole key. As an element it is still found, and its
  // kind still reads as 1, but the pointer read is refused.
  EXPECT_EQ(pointerOk, e.pointer && !element);
  EXPECT_EQ(pointer, pointerOk ? row.set.ptr : nullptr);

  CheckNumber<int32_t>(map, key, TICKET_VT_INT, index, e.i32);
  CheckNumber<int64_t>(map, key, TICKET_VT_INT64, index, e.i64);
  CheckNumber<uint32_t>(map, key, TICKET_VT_UINT32, index, e.u32);
  CheckNumber<uint64_t>(map, key, TICKET_VT_UINT64, index, e.u64);

  double d = 1.25;
  // A refused read must leave positive zero, as the comparison is on bits and -0.0 would not pass.
  EXPECT_EQ(map.GetParameter(key, TICKET_VT_DOUBLE, &d, index), e.dbl.has_value());
  EXPECT_EQ(Bits(d), e.dbl.value_or(0)) << std::hex << Bits(d);

  const char* text = "garbage";
  const bool textOk = map.GetParameter(key, TICKET_VT_STRING, &text, index);
  EXPECT_EQ(textOk, e.str.has_value());
  if (textOk) {
    EXPECT_STREQ(text, e.str->c_str());
    EXPECT_NE(text, row.set.text);  // a copy in the store, not the caller's text
  } else {
    EXPECT_EQ(text, nullptr);
  }

  TICKET_BINSTR bin{"garbage", 7};
  const bool binOk = map.GetParameter(key, TICKET_VT_BINSTR, &bin, index);
  EXPECT_EQ(binOk, e.bin.has_value());
  if (binOk) {
    // Even an empty binary must give a non-null data pointer. Null data is how a refused read
    // looks, so the two stay distinguishable. The assert also keeps the string below from being
    // built on a null pointer.
    ASSERT_NE(bin.data, nullptr);
    EXPECT_EQ(std::string(bin.data, bin.size), *e.bin);
  } else {
    EXPECT_EQ(bin.data, nullptr);
    EXPECT_EQ(bin.size, 0u);
  }

  uint64_t count = 77;
  // A single value counts as 1. With an element index the count is refused and set to 0, since an
  // element has no length of its own.
  EXPECT_EQ(map.GetParameter(key, TICKET_VT_COUNT, &count, index), !element);
  EXPECT_EQ(count, element ? 0u : 1u);

  int64_t unused = 5;
  // Type 10 is one above the highest known type, so it is refused although the value exists.
  EXPECT_FALSE(map.GetParameter(key, 10, &unused, index));
  // With a null output the call only tests existence and the type is not looked at. That is why 10
  // to 12 succeed here, as do types the value could not be read as.
  for (TICKET_VTYPE t = 0; t <= 12; ++t) EXPECT_TRUE(map.GetParameter(key, t, nullptr, index));
}

// Nothing at key and index: every read fails and clears its output.
void CheckNothing(const TICKET_PARAM_MAP& map, const char* key, uint32_t index) {
  SCOPED_TRACE(std::string(key ? key : "(null)") + " at " + std::to_string(index));
  // Runs one past the highest known type, so that an unknown type is shown to fail on an absent
  // value too.
  for (TICKET_VTYPE t = 0; t <= 10; ++t) {
    // Sixteen bytes is the largest output a read writes, the one for a binary's pointer and size.
    // The same buffer then serves every type.
    unsigned char out[16];
    std::memset(out, 0xA5, sizeof out);
    EXPECT_FALSE(map.GetParameter(key, t, out, index)) << t;
    // Clearing is checked only for known types, since an unknown type has no output size. Only the
    // bytes belonging to the type are compared, for example 4 for an int and 8 for a double.
    if (t <= TICKET_VT_UINT64) {
      const size_t size = t == TICKET_VT_NONE || t == TICKET_VT_INT || t == TICKET_VT_UINT32 ? 4
                          : t == TICKET_VT_BINSTR                                            ? 16
                                                                                             : 8;
      for (size_t i = 0; i < size; ++i) EXPECT_EQ(out[i], 0) << "type " << t << " byte " << i;
    }
    // The existence test must fail as well, which is the difference from a value that is present
    // but refused for its type.
    EXPECT_FALSE(map.GetParameter(key, t, nullptr, index)) << t;
  }
}

// Stores each row twice, as a single value and as the second element of a list, because the two
// routes must agree on conversions and differ only in pointer and count reads.
TEST(ParamMapRead, EveryStoredKindIntoEveryType) {
  for (const ReadRow& row : kReadRows) {
    SCOPED_TRACE(row.name);
    TICKET_PARAM_MAP single;
    ASSERT_TRUE(single.SetParameter("k", row.set.type, row.set.Value(), kSingle));
    CheckReads(single, "k", kSingle, row, false);
    // A key holding a single value answers to position 0 as well.
    CheckReads(single, "k", 0, row, true);
    // Position 0 is the only element a single value answers to.
    CheckNothing(single, "k", 1);

    TICKET_PARAM_MAP list;
    // A first append would stay a single value, so a text goes in ahead of the row to make the key
    // a real list with the row at position 1.
    ASSERT_TRUE(list.SetParameter("k", TICKET_VT_STRING, "first", kAppend));
    ASSERT_TRUE(list.SetParameter("k", row.set.type, row.set.Value(), kAppend));
    CheckReads(list, "k", 1, row, true);
    // The append marker is valid for sets only, and as a read index it finds nothing. Positions
    // with the top bit set are also absent, not counted from the end.
    for (uint32_t index : {2u, kAppend, 0x80000000u, 0xFFFFFFFDu}) CheckNothing(list, "k", index);
  }
}

TEST(ParamMapRead, MissingKeysAndNullKeys) {
  TICKET_PARAM_MAP map;
  ASSERT_TRUE(map.SetParameter("Job", TICKET_VT_STRING, "x", kSingle));
  // Keys match exactly: a shorter prefix, an extra slash and a different letter case each miss.
  for (const char* key : {"Jo", "Job/", "job", ""}) CheckNothing(map, key, kSingle);
  CheckNothing(map, nullptr, kSingle);
  // Starts at 1 so that the expected 0 proves the output is cleared even when the key itself is
  // null.
  int32_t out = 1;
  EXPECT_FALSE(map.GetInt(nullptr, &out));
  EXPECT_EQ(out, 0);
}

TEST(ParamMapRead, AKeyHoldingAListIsFoundButNotReadAsOneValue) {
  TICKET_PARAM_MAP map;
  ASSERT_TRUE(map.SetParameter("k", TICKET_VT_STRING, "a", kAppend));
  const int32_t two = 2;
  ASSERT_TRUE(map.SetParameter("k", TICKET_VT_INT, &two, kAppend));
  uint32_t type = 0;
  EXPECT_TRUE(map.GetType("k", &type));
  // A key with a list reports the count type as its kind, which is how a caller learns to read it
  // by position.
  EXPECT_EQ(type, TICKET_VT_COUNT);
  uint64_t count = 0;
  EXPECT_TRUE(map.GetCount("k", &count));
  EXPECT_EQ(count, 2u);
  // The list exists under the key, so the existence test succeeds with the same type whose real
  // read is refused below.
  EXPECT_TRUE(map.GetParameter("k", TICKET_VT_STRING, nullptr, kSingle));

  // The outputs start with non-zero values, so the later checks show that each refused read
  // cleared its own.
  int32_t i = 9;
  double d = 9;
  const char* s = "x";
  TICKET_BINSTR b{"x", 1};
  void* p = &i;
  EXPECT_FALSE(map.GetInt("k", &i));
  EXPECT_FALSE(map.GetDouble("k", &d));
  EXPECT_FALSE(map.GetString("k", &s));
  EXPECT_FALSE(map.GetBinstr("k", &b));
  EXPECT_FALSE(map.GetPointer("k", &p));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(p, nullptr);

  EXPECT_TRUE(map.GetStringAt("k", 0, &s));
  EXPECT_STREQ(s, "a");
  EXPECT_TRUE(map.GetIntAt("k", 1, &i));
  EXPECT_EQ(i, 2);
  EXPECT_TRUE(map.GetTypeAt("k", 1, &type));
  // The element was set as an int but reads as a double, because elements are stored by the same
  // rules as single values.
  EXPECT_EQ(type, TICKET_VT_DOUBLE);
}

// A pointer from a text read stays valid while other keys are added or erased, so callers may hold
// on to it. Storage that moves its values when it grows would break this.
TEST(ParamMapRead, TextStaysInPlaceWhileOtherKeysChange) {
  TICKET_PARAM_MAP map;
  ASSERT_TRUE(map.SetParameter("Job/Name", TICKET_VT_STRING, "short", kSingle));
  const char* first = nullptr;
  ASSERT_TRUE(map.GetString("Job/Name", &first));
  // Many inserts give a container that relocates its entries ample chance to do so. The text is
  // short because a std::string may keep short text inside the object itself, where moving the
  // object would move the characters.
  for (int i = 0; i < 200; ++i) {
    const std::string key = "Job/Other/" + std::to_string(i);
    ASSERT_TRUE(map.SetParameter(key.c_str(), TICKET_VT_STRING, "filler", kSingle));
  }
  ASSERT_TRUE(map.SetParameter("Job/Other/7", TICKET_VT_NONE, nullptr, kSingle));
  const char* again = nullptr;
  ASSERT_TRUE(map.GetString("Job/Name", &again));
  EXPECT_EQ(again, first);
  EXPECT_STREQ(first, "short");
}

// One call and whether it succeeds.
struct Op {
  const char* key;
  Arg arg;
  uint32_t index;
  bool ok;
};

Arg Erase() { return Arg{}; }  // type 0, NULL value

// Makes the call and checks its outcome without stopping on a mismatch, so the later steps of a
// sequence still run and the final content is compared too.
void Apply(TICKET_PARAM_MAP& map, const Op& op) {
  EXPECT_EQ(map.SetParameter(op.key, op.arg.type, op.arg.Value(), op.index), op.ok)
      << (op.key ? op.key : "(null)") << " type " << op.arg.type << " index " << op.index;
}

TEST(ParamMapSet, IndexModesPromoteAndEraseAsSequences) {
  // Runs the operations in order on an empty store. Element n may be set if it exists or lies
  // directly behind the last one, and anything further is refused: with two elements, 2 appends
  // and 3 fails. Setting an element of a single value first turns it into a list, so even position
  // 0 leaves ['b'] and not 'b'. Erasing the last element keeps the key with an empty list, whereas
  // erasing element 0 of a single value removes the key.
  struct Case {
    const char* name;
    std::vector<Op> ops;
    // Text form of the whole store: quotes for text, i for an int, b for binary, brackets for a
    // list, and an empty string when no key is left.
    const char* content;
  } cases[] = {
      {"append to a missing key stores a single value", {{"k", Txt("a"), kAppend, true}}, "k='a'"},
      {"a second append makes a list",
       {{"k", Txt("a"), kAppend, true}, {"k", Txt("b"), kAppend, true}},
       "k=['a','b']"},
      {"appends grow a list, mixed kinds",
       {{"k", Txt("a"), kAppend, true},
        {"k", Int(2), kAppend, true},
        {"k", Bin("z", 1), kAppend, true}},
       "k=['a',i2,b'z']"},
      {"a single set replaces a list",
       {{"k", Txt("a"), kAppend, true},
        {"k", Txt("b"), kAppend, true},
        {"k", Int(5), kSingle, true}},
       "k=i5"},
      {"element 0 of a missing key", {{"k", Txt("a"), 0, true}}, "k=['a']"},
      {"element 0 of a single value replaces it inside a list",
       {{"k", Txt("a"), kSingle, true}, {"k", Txt("b"), 0, true}},
       "k=['b']"},
      {"element 1 of a single value goes behind it",
       {{"k", Txt("a"), kSingle, true}, {"k", Txt("b"), 1, true}},
       "k=['a','b']"},
      {"an element inside a list is overwritten",
       {{"k", Txt("a"), kAppend, true}, {"k", Txt("b"), kAppend, true}, {"k", Int(3), 0, true}},
       "k=[i3,'b']"},
      {"the element directly behind a list is appended",
       {{"k", Txt("a"), kAppend, true}, {"k", Txt("b"), kAppend, true}, {"k", Txt("c"), 2, true}},
       "k=['a','b','c']"},
      {"erasing a middle element moves the rest down",
       {{"k", Txt("a"), kAppend, true},
        {"k", Txt("b"), kAppend, true},
        {"k", Txt("c"), kAppend, true},
        {"k", Erase(), 1, true}},
       "k=['a','c']"},
      {"erasing the last element leaves an empty list",
       {{"k", Txt("a"), 0, true}, {"k", Erase(), 0, true}},
       "k=[]"},
      {"an empty list takes appends and element 0",
       {{"k", Txt("a"), 0, true},
        {"k", Erase(), 0, true},
        {"k", Txt("b"), kAppend, true},
        {"k", Erase(), 0, true},
        {"k", Txt("c"), 0, true}},
       "k=['c']"},
      {"erasing element 0 of a single value erases the key",
       {{"k", Txt("a"), kSingle, true}, {"k", Erase(), 0, true}},
       ""},
      {"erasing the key erases a whole list",
       {{"k", Txt("a"), kAppend, true},
        {"k", Txt("b"), kAppend, true},
        {"k", Erase(), kSingle, true}},
       ""},
      {"erasing a missing key fails", {{"k", Erase(), kSingle, false}}, ""},
      // A failing element set leaves the key as it was.
      {"element 5 of a missing key fails and creates nothing", {{"k", Txt("a"), 5, false}}, ""},
      {"element 2 of a single value fails and keeps it single",
       {{"k", Txt("a"), kSingle, true}, {"k", Txt("b"), 2, false}},
       "k='a'"},
      {"element 3 of a two-element list fails",
       {{"k", Txt("a"), kAppend, true}, {"k", Txt("b"), kAppend, true}, {"k", Txt("c"), 3, false}},
       "k=['a','b']"},
      {"a negative position fails on a single value",
       {{"k", Txt("a"), kSingle, true}, {"k", Txt("b"), 0x80000000u, false}},
       "k='a'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TICKET_PARAM_MAP map;
    for (const Op& op : c.ops) Apply(map, op);
    EXPECT_EQ(Describe(map), c.content);
  }
}

// A reader that expects a list must also cope with one entry: after a single append the plain text
// read works, and after the second it is refused and only reads by position succeed.
TEST(ParamMapSet, AppendedTextsReadAsListOnlyFromTheSecond) {
  TICKET_PARAM_MAP map;
  ASSERT_TRUE(map.SetParameter("k", TICKET_VT_STRING, "one", kAppend));
  uint64_t count = 0;
  const char* text = nullptr;
  EXPECT_TRUE(map.GetCount("k", &count));
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(map.GetString("k", &text));
  EXPECT_STREQ(text, "one");
  ASSERT_TRUE(map.SetParameter("k", TICKET_VT_STRING, "two", kAppend));
  EXPECT_TRUE(map.GetCount("k", &count));
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(map.GetString("k", &text));
  EXPECT_TRUE(map.GetStringAt("k", 1, &text));
  EXPECT_STREQ(text, "two");
}

// An emptied list is a key without values. The key is found and has a kind and a count of 0, while
// the store as a whole reports no values.
TEST(ParamMapSet, EmptyListsExistButHoldNoValues) {
  TICKET_PARAM_MAP map;
  ASSERT_TRUE(map.SetParameter("k", TICKET_VT_STRING, "a", 0));
  ASSERT_TRUE(map.EraseElement("k", 0));
  uint64_t count = 9;
  uint32_t type = 0;
  EXPECT_TRUE(map.GetCount("k", &count));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(map.GetType("k", &type));
  EXPECT_EQ(type, TICKET_VT_COUNT);
  EXPECT_FALSE(map.HasValues());
  EXPECT_EQ(map.CountValues(), 0u);
  EXPECT_TRUE(map.GetParameter("k", TICKET_VT_NONE, nullptr, kSingle));
  // Position 0 is absent even though the key exists, unlike a single value, which answers to it.
  EXPECT_FALSE(map.GetParameter("k", TICKET_VT_NONE, nullptr, 0));

  const double half = 0.5;
  ASSERT_TRUE(map.SetParameter("n", TICKET_VT_DOUBLE, &half, kSingle));
  EXPECT_TRUE(map.HasValues());
  EXPECT_EQ(map.CountValues(), 1u);
}

TEST(ParamMapSet, CountValuesCountsListElements) {
  TICKET_PARAM_MAP map;
  EXPECT_FALSE(map.HasValues());
  EXPECT_EQ(map.CountValues(), 0u);
  const int32_t one = 1;
  ASSERT_TRUE(map.SetParameter("a", TICKET_VT_INT, &one, kSingle));
  ASSERT_TRUE(map.SetParameter("b", TICKET_VT_POINTER, nullptr, kSingle));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(map.SetParameter("c", TICKET_VT_INT, &one, kAppend));
  // One int, one null pointer and three list elements make 5. A null pointer is a stored value
  // like the others.
  EXPECT_EQ(map.CountValues(), 5u);
  map.Clear();
  EXPECT_EQ(Describe(map), "");
  EXPECT_FALSE(map.HasValues());
}

// Every refused call leaves the store exactly as it was.
TEST(ParamMapSet, RefusedCallsChangeNothing) {
  // Each case changes a store with four known keys: a is a single value, l a list of two, e an
  // empty list, and n is missing. The key letter therefore selects the state that the refused call
  // meets.
  struct Case {
    const char* name;
    const char* key;
    TICKET_VTYPE type;
    bool nullValue;  // otherwise a valid value of the type
    uint32_t index;
  } cases[] = {
      {"NULL key", nullptr, TICKET_VT_INT, false, kSingle},
      {"type above 9", "a", 10, false, kSingle},
      {"type far above 9", "a", 0xFFFFFFFFu, false, kAppend},
      {"count as a single value", "a", TICKET_VT_COUNT, false, kSingle},
      {"count appended", "n", TICKET_VT_COUNT, false, kAppend},
      {"count as an element", "l", TICKET_VT_COUNT, false, 0},
      {"type 0 with a value", "a", TICKET_VT_NONE, false, kSingle},
      {"type 0 with a value on an element", "l", TICKET_VT_NONE, false, 0},
      {"type 0 appended", "a", TICKET_VT_NONE, true, kAppend},
      {"erase a missing key", "n", TICKET_VT_NONE, true, kSingle},
      {"erase an element of a missing key", "n", TICKET_VT_NONE, true, 0},
      {"erase behind a list", "l", TICKET_VT_NONE, true, 2},
      {"erase element 1 of a single value", "a", TICKET_VT_NONE, true, 1},
      {"erase an element of an empty list", "e", TICKET_VT_NONE, true, 0},
      {"erase a negative position", "l", TICKET_VT_NONE, true, 0x80000000u},
      {"NULL int", "a", TICKET_VT_INT, true, kSingle},
      {"NULL double", "a", TICKET_VT_DOUBLE, true, kAppend},
      {"NULL binary", "l", TICKET_VT_BINSTR, true, 0},
      {"NULL int64", "a", TICKET_VT_INT64, true, kSingle},
      {"NULL uint32", "n", TICKET_VT_UINT32, true, kAppend},
      {"NULL uint64", "l", TICKET_VT_UINT64, true, 1},
      {"element 5 of a missing key", "n", TICKET_VT_INT, false, 5},
      {"element 2 of a single value", "a", TICKET_VT_INT, false, 2},
      {"element 3 of a two-element list", "l", TICKET_VT_INT, false, 3},
      {"element 1 of an empty list", "e", TICKET_VT_STRING, false, 1},
      {"a negative element", "l", TICKET_VT_INT, false, 0x80000000u},
      {"element 0xFFFFFFFD", "a", TICKET_VT_DOUBLE, false, 0xFFFFFFFDu},
  };
  const int32_t i32 = 1;
  const double d = 1.5;
  const int64_t i64 = 1;
  const uint32_t u32 = 1;
  const uint64_t u64 = 1;
  const TICKET_BINSTR bin{"q", 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case keeps one case that wrongly changes something from affecting the
    // next.
    TICKET_PARAM_MAP map;
    ASSERT_TRUE(map.SetParameter("a", TICKET_VT_INT, &i32, kSingle));
    ASSERT_TRUE(map.SetParameter("l", TICKET_VT_STRING, "x", kAppend));
    ASSERT_TRUE(map.SetParameter("l", TICKET_VT_STRING, "y", kAppend));
    ASSERT_TRUE(map.SetParameter("e", TICKET_VT_STRING, "z", 0));
    ASSERT_TRUE(map.EraseElement("e", 0));
    const std::string before = Describe(map);
    // Fixes the starting text, so that a broken setup is not mistaken for an unchanged store.
    ASSERT_EQ(before, "a=i1 e=[] l=['x','y']");

    const void* value = nullptr;
    // A valid value of the right type is passed unless the case is about null, so that the refusal
    // can only come from the key, type or index under test.
    if (!c.nullValue) {
      switch (c.type) {
        case TICKET_VT_DOUBLE:
          value = &d;
          break;
        case TICKET_VT_INT64:
          value = &i64;
          break;
        case TICKET_VT_UINT32:
          value = &u32;
          break;
        case TICKET_VT_UINT64:
          value = &u64;
          break;
        case TICKET_VT_BINSTR:
          value = &bin;
          break;
        case TICKET_VT_STRING:
          value = "t";
          break;
        default:
          // Types without a value form of their own, such as 0, the count and unknown ones, get a
          // plain non-null address, because these cases need a value to be present.
          value = &i32;
      }
    }
    EXPECT_FALSE(map.SetParameter(c.key, c.type, value, c.index));
    EXPECT_EQ(Describe(map), before);
  }
}

TEST(ParamMapSet, ValuesAreCopiedAtTheSet) {
  TICKET_PARAM_MAP map;
  char text[] = "abc";
  char bytes[] = {'x', '\0', 'y'};
  const TICKET_BINSTR bin{bytes, sizeof bytes};
  ASSERT_TRUE(map.SetParameter("t", TICKET_VT_STRING, text, kSingle));
  ASSERT_TRUE(map.SetParameter("b", TICKET_VT_BINSTR, &bin, kSingle));
  // Changing the caller's buffers after the set must not show in the store, for text as well as
  // for binary data with a zero byte inside.
  text[0] = 'X';
  bytes[0] = 'Z';
  EXPECT_EQ(Describe(map), "b=b'x\\x00y' t='abc'");
}

TEST(ParamMapSet, TypeZeroWithAValueErasesNothing) {
  TICKET_PARAM_MAP map;
  const int32_t one = 1;
  ASSERT_TRUE(map.SetParameter("k", TICKET_VT_INT, &one, kSingle));
  EXPECT_FALSE(map.SetParameter("k", TICKET_VT_NONE, &one, kSingle));
  EXPECT_TRUE(map.GetParameter("k", TICKET_VT_NONE, nullptr, kSingle));
}

// An empty key ends the batch just as a null key does. The second and third records are valid
// otherwise, so only the stop explains why they are not stored.
TEST(ParamMapMulti, SetStopsAtTheFirstEmptyKey) {
  TICKET_PARAM_MAP map;
  const int32_t one = 1, two = 2, three = 3;
  // Result starts as 0xAA, which is neither success (1) nor failure (0), so an untouched record
  // can be recognised. The casts are needed because the value field is a non-const pointer, also
  // used as the output of a batch read.
  TICKET_MULTIPAR records[] = {
      {"first", TICKET_VT_INT, const_cast<int32_t*>(&one), kSingle, 0xAA},
      {"", TICKET_VT_INT, const_cast<int32_t*>(&two), kSingle, 0xAA},
      {"third", TICKET_VT_INT, const_cast<int32_t*>(&three), kSingle, 0xAA},
      {nullptr, 0, nullptr, 0, 0},
  };
  EXPECT_TRUE(map.SetMultiParameter(records));
  EXPECT_EQ(Describe(map), "first=i1");
  EXPECT_EQ(records[0].result, 1);
  EXPECT_EQ(records[1].result, 0xAA);
  EXPECT_EQ(records[2].result, 0xAA);
}

// A batch succeeds as a call even when some records fail, so callers must look at each result.
// Records apply in order: the refused index 7 leaves b a single 'x', and the next record can then
// put 'y' at position 1.
TEST(ParamMapMulti, EachRecordGetsItsOwnOutcome) {
  TICKET_PARAM_MAP map;
  const int32_t one = 1;
  TICKET_MULTIPAR records[] = {
      {"a", TICKET_VT_INT, const_cast<int32_t*>(&one), kSingle, 0xAA},
      {"a", TICKET_VT_INT, nullptr, kSingle, 0xAA},  // refused: NULL value
      {"b", TICKET_VT_STRING, const_cast<char*>("x"), kAppend, 0xAA},
      {"b", TICKET_VT_STRING, const_cast<char*>("y"), 7, 0xAA},  // refused: behind the list
      {"b", TICKET_VT_STRING, const_cast<char*>("y"), 1, 0xAA},
      {nullptr, TICKET_VT_INT, const_cast<int32_t*>(&one), kSingle, 0xAA},
  };
  EXPECT_TRUE(map.SetMultiParameter(records));
  const uint8_t results[] = {1, 0, 1, 0, 1, 0xAA};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(records[i].result, results[i]) << i;
  EXPECT_EQ(Describe(map), "a=i1 b=['x','y']");
  EXPECT_FALSE(map.SetMultiParameter(nullptr));
  EXPECT_FALSE(map.GetMultiParameter(nullptr));
  TICKET_MULTIPAR none[] = {{"", 0, nullptr, 0, 0xAA}};
  // A batch whose first key already ends it is a success with nothing done, whereas a null array
  // is a failure.
  EXPECT_TRUE(map.SetMultiParameter(none));
  EXPECT_EQ(none[0].result, 0xAA);
}

TEST(ParamMapMulti, GetReadsEveryRecordUpToTheEnd) {
  TICKET_PARAM_MAP map;
  const double d = 2.5;
  ASSERT_TRUE(map.SetParameter("d", TICKET_VT_DOUBLE, &d, kSingle));
  ASSERT_TRUE(map.SetParameter("t", TICKET_VT_STRING, "x", kSingle));
  int32_t i = 0;
  const char* text = nullptr;
  double missing = 4;
  int32_t untouched = 42;
  // For a batch read the value field is where the output goes. The first record converts 2.5 to
  // the int 3, the second reads a single value at position 0, and the missing key clears its
  // double to 0.
  TICKET_MULTIPAR records[] = {
      {"d", TICKET_VT_INT, &i, kSingle, 0xAA},
      {"t", TICKET_VT_STRING, &text, 0, 0xAA},
      {"m", TICKET_VT_DOUBLE, &missing, kSingle, 0xAA},
      {"t", TICKET_VT_STRING, nullptr, kSingle, 0xAA},  // existence test
      {"", TICKET_VT_INT, &untouched, kSingle, 0xAA},
  };
  EXPECT_TRUE(map.GetMultiParameter(records));
  EXPECT_EQ(i, 3);
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(missing, 0.0);
  // The record that ends the batch is not read, so its output keeps 42 and is not cleared as a
  // failed read would be.
  EXPECT_EQ(untouched, 42);
  const uint8_t results[] = {1, 1, 0, 1, 0xAA};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(records[k].result, results[k]) << k;
}

// A store holding one value of every kind, lists included.
void FillWalkStore(TICKET_PARAM_MAP& map) {
  const int32_t seven = 7, three = 3;
  const double half = 2.5, inf = kInf, negZero = -0.0, big = 3e10;
  const int64_t i64 = kTwo53 + 1;
  const uint64_t u64 = UINT64_MAX;
  const TICKET_BINSTR bin{"a\0b", 3};
  ASSERT_TRUE(map.SetParameter("a/int", TICKET_VT_INT, &seven, kSingle));
  ASSERT_TRUE(map.SetParameter("b/double", TICKET_VT_DOUBLE, &half, kSingle));
  ASSERT_TRUE(map.SetParameter("c/nan", TICKET_VT_DOUBLE, &inf, kSingle));
  ASSERT_TRUE(map.SetParameter("d/negzero", TICKET_VT_DOUBLE, &negZero, kSingle));
  ASSERT_TRUE(map.SetParameter("e/text", TICKET_VT_STRING, "x", kSingle));
  ASSERT_TRUE(map.SetParameter("f/bin", TICKET_VT_BINSTR, &bin, kSingle));
  ASSERT_TRUE(map.SetParameter("g/ptr", TICKET_VT_POINTER, &pointee, kSingle));
  ASSERT_TRUE(map.SetParameter("h/int64", TICKET_VT_INT64, &i64, kSingle));
  ASSERT_TRUE(map.SetParameter("i/uint64", TICKET_VT_UINT64, &u64, kSingle));
  ASSERT_TRUE(map.SetParameter("j/list", TICKET_VT_STRING, "t", kAppend));
  ASSERT_TRUE(map.SetParameter("j/list", TICKET_VT_INT, &three, kAppend));
  ASSERT_TRUE(map.SetParameter("j/list", TICKET_VT_DOUBLE, &half, kAppend));
  ASSERT_TRUE(map.SetParameter("k/empty", TICKET_VT_STRING, "gone", 0));
  ASSERT_TRUE(map.EraseElement("k/empty", 0));
  ASSERT_TRUE(map.SetParameter("l/big", TICKET_VT_DOUBLE, &big, kSingle));
}

// The level decides how much a walk reports, in steps at 1, 2, 4 and 10. Levels in between act
// like the step below, and negative ones act like 0.
TEST(ParamMapWalk, ReportsByLevel) {
  TICKET_PARAM_MAP map;
  FillWalkStore(map);
  // At level 0 and below there is one report per key with type 0 and no value, whatever is stored.
  const std::string keysOnly =
      "a/int=0:- b/double=0:- c/nan=0:- d/negzero=0:- e/text=0:- f/bin=0:- g/ptr=0:- "
      "h/int64=0:- i/uint64=0:- j/list=0:- k/empty=0:- l/big=0:-";
  // Level 1 adds the stored kind but no values. The int 7 appears as 3, and the pointer is
  // reported as null.
  const std::string types =
      "a/int=3:- b/double=3:- c/nan=3:- d/negzero=3:- e/text=4:- f/bin=5:- g/ptr=1:p:null "
      "h/int64=7:- i/uint64=9:- j/list=6:- k/empty=6:- l/big=3:-";
  // From level 2 single values are included. A double that is whole and fits an int is reported as
  // an int, so 7 shows as i7 and -0.0 as i0, while 2.5 and 3e10 stay doubles.
  const std::string singles =
      "a/int=2:i7 b/double=3:d2.5 c/nan=3:nan d/negzero=2:i0 e/text=4:'x' f/bin=5:b'a\\x00b' "
      "g/ptr=1:p:known h/int64=7:l9007199254740993 i/uint64=9:u18446744073709551615 ";
  // Levels 2 and 3 report a list once, with its length and without its elements.
  const std::string counts = "j/list=6:#3 k/empty=6:#0 l/big=3:d30000000000";
  // From level 4 a list is reported element by element instead of by its length, so the empty list
  // disappears from the walk. The type is still the stored one, 3 for the int element.
  const std::string elementTypes = "j/list[0]=4:- j/list[1]=3:- j/list[2]=3:- l/big=3:d30000000000";
  // From level 10 elements carry their values and follow the rule for whole doubles, which turns
  // the type of j/list[1] from 3 into 2.
  const std::string elementValues =
      "j/list[0]=4:'t' j/list[1]=2:i3 j/list[2]=3:d2.5 l/big=3:d30000000000";
  struct Case {
    int32_t level;
    std::string reports;
  } cases[] = {
      {INT32_MIN, keysOnly},
      {-1, keysOnly},
      {0, keysOnly},
      {1, types},
      {2, singles + counts},
      {3, singles + counts},
      {4, singles + elementTypes},
      {9, singles + elementTypes},
      {10, singles + elementValues},
      {8000, singles + elementValues},
      {INT32_MAX, singles + elementValues},
  };
  for (const Case& c : cases) EXPECT_EQ(WalkText(map, c.level, &pointee), c.reports) << c.level;
}

TEST(ParamMapWalk, NanReportPointsToTheCanonicalNan) {
  TICKET_PARAM_MAP map;
  // A NaN with other bits than the stored form, set both as a single value and as list elements.
  // The list comes first in the report because l sorts before n, although n was set first.
  const double payload = std::bit_cast<double>(0x7FF0000000000001ull);
  ASSERT_TRUE(map.SetParameter("n", TICKET_VT_DOUBLE, &payload, kSingle));
  ASSERT_TRUE(map.SetParameter("l", TICKET_VT_DOUBLE, &payload, kAppend));
  ASSERT_TRUE(map.SetParameter("l", TICKET_VT_DOUBLE, &payload, kAppend));
  EXPECT_EQ(WalkText(map, 8000), "l[0]=3:nan l[1]=3:nan n=3:nan");
}

// Order is by unsigned byte value: '/' comes before '0', upper case before lower case, and the two
// bytes of an accented letter after 0x7F. A comparison on signed char would put those high bytes
// first.
TEST(ParamMapWalk, KeysInByteOrder) {
  const char* shuffled[] = {"\xC3\xA9t\xC3\xA9",
                            "Job/Identification/WorkflowID",
                            "a",
                            "Job0",
                            "Job/Identification/Status",
                            "Z",
                            "Job",
                            "Job/Identification/UserID",
                            "Job/",
                            "\x7F"};
  TICKET_PARAM_MAP map;
  for (const char* key : shuffled)
    ASSERT_TRUE(map.SetParameter(key, TICKET_VT_STRING, "", kSingle));
  EXPECT_EQ(
      WalkText(map, 0),
      "Job=0:- Job/=0:- Job/Identification/Status=0:- Job/Identification/UserID=0:- "
      "Job/Identification/WorkflowID=0:- Job0=0:- Z=0:- a=0:- \x7F=0:- \xC3\xA9t\xC3\xA9=0:-");
}

TEST(ParamMapWalk, StopsWhenTheCallbackSaysSo) {
  TICKET_PARAM_MAP map;
  FillWalkStore(map);
  struct Case {
    int32_t level;
    size_t stopAfter;
    const char* last;
  } cases[] = {{0, 1, "a/int=0:-"}, {8000, 3, "c/nan=3:nan"}, {8000, 11, "j/list[1]=2:i3"}};
  // Stopping early is not an error, so the walk still returns true. The third case stops inside a
  // list: nine single values and two elements make 11 reports, so the stop has to end the walk and
  // not just the current list.
  for (const Case& c : cases) {
    WalkRecorder recorder;
    recorder.stopAfter = c.stopAfter;
    EXPECT_TRUE(map.WalkParameter(&WalkRecorder::Callback, &recorder, nullptr, c.level));
    ASSERT_EQ(recorder.reports.size(), c.stopAfter);
    EXPECT_EQ(recorder.reports.back().Text(), c.last);
  }
}

TEST(ParamMapWalk, PrefixDoesNotNarrowAndNullCallbackFails) {
  TICKET_PARAM_MAP map;
  FillWalkStore(map);
  WalkRecorder all, prefixed;
  EXPECT_TRUE(map.WalkParameter(&WalkRecorder::Callback, &all, "", 8000));
  // The prefix argument has no effect on what is reported, so a caller who wants one branch has to
  // filter keys in the callback.
  EXPECT_TRUE(map.WalkParameter(&WalkRecorder::Callback, &prefixed, "j/", 8000));
  EXPECT_EQ(prefixed.Joined(), all.Joined());
  EXPECT_FALSE(map.WalkParameter(nullptr, &all, "", 8000));
  TICKET_PARAM_MAP empty;
  WalkRecorder none;
  // An empty store is walked successfully with no reports, and only the missing callback counts as
  // a failure.
  EXPECT_TRUE(empty.WalkParameter(&WalkRecorder::Callback, &none, "", 8000));
  EXPECT_TRUE(none.reports.empty());
}

// A callback that changes the store it walks: the walk goes on after the
// key (or element) it reported last.
TEST(ParamMapWalk, CallbackMayChangeTheStore) {
  const std::string kAbc = "a=2:i1 b=2:i1 c=2:i1 ";
  const std::string kList = "l[0]=2:i1 l[1]=2:i2 l[2]=2:i3 ";
  const std::string kM = "m=2:i1";
  // Context of a walk whose callback records each report and, at one chosen report, applies
  // operations to the same store. An empty list of operations means that the store is cleared.
  struct Change {
    TICKET_PARAM_MAP* map;
    std::string at;  // the report text that triggers the change
    std::vector<Op> ops;
    WalkRecorder recorder;
    static TICKET_BOOL Callback(void* context, const char* key, uint32_t type, const void* value,
                                uint32_t index) {
      auto* self = static_cast<Change*>(context);
      // Recording comes first, because the trigger is compared with the text just recorded, and
      // the change that follows may remove the reported value.
      WalkRecorder::Callback(&self->recorder, key, type, value, index);
      if (self->recorder.reports.back().Text() == self->at) {
        if (self->ops.empty()) self->map->Clear();
        for (const Op& op : self->ops) Apply(*self->map, op);
      }
      return 1;
    }
  };
  // The walk continues from the last key and position, not from a remembered place in the
  // container. So 'bb' added at b is still reported and 'a0' is not. Erasing l[1] moves 3 down
  // into a position already passed, so it is skipped and m comes next. A list replaced by a single
  // value is not reported again, but an element appended while its last one is reported does
  // appear.
  struct Case {
    const char* name;
    std::string at;
    std::vector<Op> ops;
    std::string reports;
  } cases[] = {
      {"erase the reported key", "b=2:i1", {{"b", Erase(), kSingle, true}}, kAbc + kList + kM},
      {"erase the next key",
       "a=2:i1",
       {{"b", Erase(), kSingle, true}},
       "a=2:i1 c=2:i1 " + kList + kM},
      {"insert behind",
       "b=2:i1",
       {{"bb", Int(5), kSingle, true}},
       "a=2:i1 b=2:i1 bb=2:i5 c=2:i1 " + kList + kM},
      {"insert before", "b=2:i1", {{"a0", Int(5), kSingle, true}}, kAbc + kList + kM},
      {"replace the list being walked",
       "l[0]=2:i1",
       {{"l", Txt("x"), kSingle, true}},
       kAbc + "l[0]=2:i1 " + kM},
      {"erase the element being walked",
       "l[1]=2:i2",
       {{"l", Erase(), 1, true}},
       kAbc + "l[0]=2:i1 l[1]=2:i2 " + kM},
      {"grow the list being walked",
       "l[2]=2:i3",
       {{"l", Int(4), kAppend, true}},
       kAbc + kList + "l[3]=2:i4 " + kM},
      {"erase the list being walked and the key behind it",
       "l[0]=2:i1",
       {{"l", Erase(), kSingle, true}, {"m", Erase(), kSingle, true}},
       kAbc + "l[0]=2:i1"},
      {"clear the store", "b=2:i1", {}, "a=2:i1 b=2:i1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TICKET_PARAM_MAP map;
    const int32_t one = 1, two = 2, three = 3;
    // The key m sorts after the list, so its report shows that the walk finds its way out of a
    // list that was changed or removed.
    for (const char* key : {"a", "b", "c", "m"})
      ASSERT_TRUE(map.SetParameter(key, TICKET_VT_INT, &one, kSingle));
    for (const int32_t* v : {&one, &two, &three})
      ASSERT_TRUE(map.SetParameter("l", TICKET_VT_INT, v, kAppend));
    Change change{&map, c.at, c.ops, {}};
    // The walk must report success even when the callback has removed everything that was left to
    // visit.
    EXPECT_TRUE(map.WalkParameter(&Change::Callback, &change, "", 8000));
    EXPECT_EQ(change.recorder.Joined(), c.reports);
  }
}

}  // namespace
