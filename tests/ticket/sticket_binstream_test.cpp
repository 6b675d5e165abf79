/*
 * Checks the binary ticket stream in both directions: the writer's output against bytes spelled
 * out by hand, and the reader against streams built by hand, many of them broken. A stream is a
 * run of items, each a header byte with the tag in its top three bits and a size or number below,
 * followed by that many bytes where the tag has a body. Keys, running indexes and values are
 * separate items, so the meaning of a value depends on the items before it. EncodeOne and ReadAll
 * carry most tests, and the last one moves whole tickets through a stream.
 */
#include "ticket/sticket_binstream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host_ticket.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_param_collector.h"
#include "walk_recorder.h"

namespace {

// Turns bytes into text such as "09 53", so that a failed comparison prints something readable.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a plain char may be negative from 0x80 up, and its shifted value would then
  // index outside the digits.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Takes numbers instead of a literal because streams contain zero bytes, at which a string made
// from a literal would end.
std::string Bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// The signature is itself a plain key item: tag 0 with size 9, then the nine letters. It is the
// only key here that stands without a value by design.
const std::string kSignature = Bytes({0x09, 'S', 'T', 'I', 'C', 'K', 'E', 'T', '_', '1'});

// Writes one value and returns the bytes behind the signature and the key "k".
std::string EncodeOne(TICKET_VTYPE type, const void* value) {
  STICKET_BINSTREAM_WRITER writer;
  EXPECT_TRUE(writer.Put("k", type, value, TICKET_INDEX_SINGLE));
  const std::string& out = writer.buffer();
  // With the single index no index item is written, and the key item is two bytes, 01 'k'. So 10 +
  // 2 bytes are cut and only the value item is left.
  return out.substr(kSignature.size() + 2);
}

// Reads a stream and returns the collector's entries.
struct Entry {
  std::string key;
  TICKET_VTYPE type = 0;
  uint32_t index = 0;
  std::string text;  // strings and binary strings
  // Holds ints as well as doubles; a double represents every int32_t exactly.
  double number = 0;
  // A signed value is kept as its bit pattern, so -1 would show as UINT64_MAX.
  uint64_t bits = 0;  // int64 / uint64
};

// Copies what the collector holds into entries of their own, which stay valid once the collector
// is gone. The table is fetched after a failed read too, since several tests check how much was
// taken in before the fault. With first_single, the first value after a key reads as a single
// value instead of as index 0 or as an append.
std::vector<Entry> ReadAll(const std::string& stream, bool first_single = false,
                           const char** error = nullptr, bool* ok = nullptr) {
  TICKET_PARAM_COLLECTOR collector(true);
  bool result =
      STICKET_BINSTREAM::Read(&collector, stream.data(), stream.size(), first_single, error);
  if (ok) *ok = result;
  std::vector<Entry> entries;
  TICKET_MULTIPAR* table = collector.GetTable(false);
  // A null table is taken as no entries; otherwise the record with the null key ends it.
  for (TICKET_MULTIPAR* r = table; r && r->key; ++r) {
    Entry e;
    e.key = r->key;
    e.type = r->type;
    e.index = r->index;
    switch (r->type) {
      case TICKET_VT_STRING:
        e.text = static_cast<const char*>(r->value);
        break;
      case TICKET_VT_BINSTR: {
        auto* bin = static_cast<const TICKET_BINSTR*>(r->value);
        // Uses the stored size, so zero bytes inside the data survive, unlike in the string case
        // above.
        e.text.assign(bin->data, bin->size);
        break;
      }
      case TICKET_VT_INT:
        e.number = *static_cast<const int32_t*>(r->value);
        break;
      case TICKET_VT_DOUBLE:
        e.number = *static_cast<const double*>(r->value);
        break;
      case TICKET_VT_INT64:
      case TICKET_VT_UINT64:
        e.bits = *static_cast<const uint64_t*>(r->value);
        break;
      // Other types, such as TICKET_VT_NONE, carry no value to copy; the entry then shows only
      // key, type and index.
      default:
        break;
    }
    entries.push_back(e);
  }
  return entries;
}

// Adds up to 90 bytes: signature 10, Status 20 + 4, Priority 10 + 2, UsedInk 21 + 1 + 2 + 2,
// PrintTime 11 + 1 + 6. The keys share leading parts on purpose, so that prefix coding, the
// running index and its reset all appear in one stream.
TEST(SticketStream, WorkedExampleByteForByte) {
  const double half = 0.5;
  const int32_t three = 3;
  std::vector<TICKET_MULTIPAR> records = {
      testing_store::Rec("Job/Display/Status", TICKET_VT_STRING, "abc"),
      testing_store::Rec("Job/Display/Priority", TICKET_VT_INT, &three),
      testing_store::Rec("Job/Accounting/UsedInk", TICKET_VT_STRING, "x", 0),
      testing_store::Rec("Job/Accounting/UsedInk", TICKET_VT_STRING, "y", 1),
      testing_store::Rec("Job/PrintTime", TICKET_VT_DOUBLE, &half),
      testing_store::Rec(nullptr, 0, nullptr)};
  std::string out = "untouched";
  EXPECT_EQ(STICKET_BINSTREAM::WriteTable(&out, records.data(), 0x10000), 90u);
  // In 29 0C "Priority" the size 9 covers the count byte and eight letters, and 0C keeps the 12
  // letters "Job/Display/" of the previous key. A2 sets index 0, after which "y" gets index 1
  // without an item of its own. A1 puts the index back to single for PrintTime, as a new key does
  // not reset it.
  const std::string expected =
      kSignature + Bytes({0x10, 0x12}) + "Job/Display/Status" + Bytes({0x63}) + "abc" +
      Bytes({0x29, 0x0C}) + "Priority" + Bytes({0x41, 0x03}) + Bytes({0x30, 0x13, 0x04}) +
      "Accounting/UsedInk" + Bytes({0xA2, 0x61}) + "x" + Bytes({0x61}) + "y" + Bytes({0x2A, 0x04}) +
      "PrintTime" + Bytes({0xA1, 0x45, 0x69, 0x3F, 0x00, 0x00, 0x00});
  EXPECT_EQ(Hex(out), Hex(expected));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i].result, 1) << i;

  std::vector<Entry> entries = ReadAll(out);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].key, "Job/Display/Status");
  EXPECT_EQ(entries[0].text, "abc");
  EXPECT_EQ(entries[0].index, TICKET_INDEX_SINGLE);
  EXPECT_EQ(entries[1].key, "Job/Display/Priority");
  EXPECT_EQ(entries[1].type, TICKET_VT_INT);
  EXPECT_EQ(entries[1].number, 3);
  EXPECT_EQ(entries[2].key, "Job/Accounting/UsedInk");
  EXPECT_EQ(entries[2].index, 0u);
  EXPECT_EQ(entries[3].text, "y");
  EXPECT_EQ(entries[3].index, 1u);
  EXPECT_EQ(entries[4].key, "Job/PrintTime");
  EXPECT_EQ(entries[4].type, TICKET_VT_DOUBLE);
  EXPECT_EQ(entries[4].number, 0.5);
  EXPECT_EQ(entries[4].index, TICKET_INDEX_SINGLE);

  // The same bytes again, now with the first value of a key read as single.
  std::vector<Entry> single = ReadAll(out, true);
  ASSERT_EQ(single.size(), 5u);
  EXPECT_EQ(single[2].index, TICKET_INDEX_SINGLE);  // first value after its key
  // Only the mark of the first value differs; the count still runs on underneath, so the second
  // value keeps index 1.
  EXPECT_EQ(single[3].index, 1u);
}

// Without records not even the signature is written, and the old content of the output is cleared.
// The reader takes the empty stream as valid, so both sides agree on what nothing looks like.
TEST(SticketStream, EmptyArrayGivesEmptyStream) {
  TICKET_MULTIPAR end = testing_store::Rec(nullptr, 0, nullptr);
  std::string out = "old";
  EXPECT_EQ(STICKET_BINSTREAM::WriteTable(&out, &end, 0), 0u);
  EXPECT_TRUE(out.empty());
  bool ok = false;
  EXPECT_TRUE(ReadAll("", false, nullptr, &ok).empty());
  EXPECT_TRUE(ok);
}

TEST(SticketStream, HeaderSizeForms) {
  struct Case {
    size_t size;
    std::string header;
  } cases[] = {{15, Bytes({0x6F})},
               {16, Bytes({0x70, 0x10})},
               {2047, Bytes({0x77, 0xFF})},
               {2048, Bytes({0x78, 0x00, 0x08, 0x00})},
               {70000, Bytes({0x78, 0x01, 0x11, 0x70})}};
  // Sizes up to 15 sit in the low four bits. From 16 to 2047 bit 0x10 is set and three bits plus
  // one byte hold the size: 77 FF is 7 * 256 + 255 = 2047. From 2048 on bit 0x08 is set too and
  // three more bytes follow: 70000 is 0x011170. The sizes chosen are the edges of these forms.
  for (const Case& c : cases) {
    std::string text(c.size, 'v');
    std::string item = EncodeOne(TICKET_VT_STRING, text.c_str());
    EXPECT_EQ(Hex(item.substr(0, c.header.size())), Hex(c.header)) << c.size;
    EXPECT_EQ(item.size(), c.header.size() + c.size);
    std::vector<Entry> back = ReadAll(kSignature + Bytes({0x01}) + "k" + item);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, text);
  }
}

// The writer takes the shortest form that keeps the value, and the type does not survive where the
// bytes do not tell it. Ints are signed and big endian in 0, 1, 2 or 4 bytes, so 200 needs two
// because one byte ends at 127. A double equal to an int becomes an int, one that a float holds
// exactly takes 0x69 and four bytes, and others take eight.
TEST(SticketStream, NumberForms) {
  const int32_t i0 = 0, i5 = 5, im1 = -1, i200 = 200, i70000 = 70000, imin = INT32_MIN;
  // The NaN is built from its bits because arithmetic would not give this payload. 3e9 is past the
  // int32_t range yet exact as a float, while 0.1 is not exact as a float and needs all eight
  // bytes.
  const double d3 = 3.0, dneg0 = -0.0, dhalf = 0.5, dbig = 1e300, dinf = INFINITY,
               dnan = std::bit_cast<double>(0x7FF0000000000123ULL), dtenth = 0.1, d3e9 = 3e9;
  const uint32_t u4e9 = 4000000000u;
  // Doubles hold each whole number up to 2^53, but not 2^53 + 1. So the first value can travel as
  // a float, and the next ones need the 64-bit form with its marker byte.
  const int64_t l53 = 9007199254740992LL, l53p1 = 9007199254740993LL, lneg = -9007199254740993LL;
  // 2^53 + 1 still fits a signed 64-bit number and gets the marker 'd', hence it comes back as
  // TICKET_VT_INT64. 2^63 does not fit and gets 'u'.
  const uint64_t u63 = 0x8000000000000000ULL, u53p1 = 9007199254740993ULL;
  // The one pattern in which infinity and NaNs with a payload are written, so neither the sign of
  // infinity nor the payload gets through.
  const std::string nan8 = Bytes({0x48, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    TICKET_VTYPE type;
    const void* value;
    std::string bytes;
    // The type after the round trip. It differs from the type written wherever a shorter form was
    // chosen: the double 3 comes back as an int, the uint32 4e9 as a double.
    TICKET_VTYPE read_type;
  } cases[] = {
      {"int 0", TICKET_VT_INT, &i0, Bytes({0x40}), TICKET_VT_INT},
      {"int 5", TICKET_VT_INT, &i5, Bytes({0x41, 0x05}), TICKET_VT_INT},
      {"int -1", TICKET_VT_INT, &im1, Bytes({0x41, 0xFF}), TICKET_VT_INT},
      {"int 200", TICKET_VT_INT, &i200, Bytes({0x42, 0x00, 0xC8}), TICKET_VT_INT},
      {"int 70000", TICKET_VT_INT, &i70000, Bytes({0x44, 0x00, 0x01, 0x11, 0x70}), TICKET_VT_INT},
      {"int min", TICKET_VT_INT, &imin, Bytes({0x44, 0x80, 0, 0, 0}), TICKET_VT_INT},
      {"double 3", TICKET_VT_DOUBLE, &d3, Bytes({0x41, 0x03}), TICKET_VT_INT},
      {"double -0", TICKET_VT_DOUBLE, &dneg0, Bytes({0x40}), TICKET_VT_INT},
      {"double 0.5", TICKET_VT_DOUBLE, &dhalf, Bytes({0x45, 0x69, 0x3F, 0, 0, 0}),
       TICKET_VT_DOUBLE},
      {"double 3e9", TICKET_VT_DOUBLE, &d3e9, Bytes({0x45, 0x69, 0x4F, 0x32, 0xD0, 0x5E}),
       TICKET_VT_DOUBLE},
      {"double 0.1", TICKET_VT_DOUBLE, &dtenth,
       Bytes({0x48, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}), TICKET_VT_DOUBLE},
      {"double 1e300", TICKET_VT_DOUBLE, &dbig,
       Bytes({0x48, 0x7E, 0x37, 0xE4, 0x3C, 0x88, 0x00, 0x75, 0x9C}), TICKET_VT_DOUBLE},
      {"infinity", TICKET_VT_DOUBLE, &dinf, nan8, TICKET_VT_DOUBLE},
      {"NaN payload", TICKET_VT_DOUBLE, &dnan, nan8, TICKET_VT_DOUBLE},
      {"uint32 4e9", TICKET_VT_UINT32, &u4e9, Bytes({0x45, 0x69, 0x4F, 0x6E, 0x6B, 0x28}),
       TICKET_VT_DOUBLE},
      {"int64 2^53", TICKET_VT_INT64, &l53, Bytes({0x45, 0x69, 0x5A, 0, 0, 0}), TICKET_VT_DOUBLE},
      {"int64 2^53+1", TICKET_VT_INT64, &l53p1, Bytes({0x49, 'd', 0x00, 0x20, 0, 0, 0, 0, 0, 0x01}),
       TICKET_VT_INT64},
      {"int64 -2^53-1", TICKET_VT_INT64, &lneg,
       Bytes({0x49, 'd', 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), TICKET_VT_INT64},
      {"uint64 2^53+1", TICKET_VT_UINT64, &u53p1,
       Bytes({0x49, 'd', 0x00, 0x20, 0, 0, 0, 0, 0, 0x01}), TICKET_VT_INT64},
      {"uint64 2^63", TICKET_VT_UINT64, &u63, Bytes({0x49, 'u', 0x80, 0, 0, 0, 0, 0, 0, 0}),
       TICKET_VT_UINT64},
  };
  for (const Case& c : cases) {
    std::string item = EncodeOne(c.type, c.value);
    EXPECT_EQ(Hex(item), Hex(c.bytes)) << c.name;
    // Puts the item back behind a signature and the key item 01 'k', since a value cannot be read
    // without them.
    std::vector<Entry> back = ReadAll(kSignature + Bytes({0x01}) + "k" + item);
    ASSERT_EQ(back.size(), 1u) << c.name;
    EXPECT_EQ(back[0].type, c.read_type) << c.name;
  }
}

// Feeds the reader bytes by hand, among them forms that the writer does not produce, such as an
// infinity or a float behind the marker 'x'.
TEST(SticketStream, ReadValues) {
  const std::string k = kSignature + Bytes({0x01}) + "k";
  std::vector<Entry> e = ReadAll(k + Bytes({0x48, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(e.size(), 1u);
  // Compared as bits, because a NaN is unequal to itself and a comparison of numbers would fail.
  EXPECT_EQ(std::bit_cast<uint64_t>(e[0].number), 0x7FF8000000000000ULL);  // infinity read as NaN
  e = ReadAll(k + Bytes({0x45, 'x', 0x7F, 0x80, 0, 0}));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(std::bit_cast<uint64_t>(e[0].number), 0x7FF8000000000000ULL);  // single infinity
  e = ReadAll(k + Bytes({0x42, 0xFF, 0x38}));
  // FF38 is 65336 unsigned and 65336 - 65536 = -200 as a signed 16-bit number, so the reader must
  // extend the sign. The call to at() throws on an empty result and so fails the test instead of
  // reading past the end.
  EXPECT_EQ(e.at(0).number, -200);
  e = ReadAll(k + Bytes({0x49, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(e.at(0).bits, UINT64_MAX);
  e = ReadAll(k + Bytes({0x83, 0, 1, 0, 0xC0}));
  // 83 announces three binary bytes and C0 is a null value. Both stand under the same key, so a
  // null value makes an entry of its own.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].type, TICKET_VT_BINSTR);
  EXPECT_EQ(e[0].text, std::string("\0\1\0", 3));
  EXPECT_EQ(e[1].type, TICKET_VT_NONE);
}

TEST(SticketStream, RunningIndex) {
  // Values of one key with indexes 0 and 1: one key, one index item, two values.
  const int32_t one = 1, two = 2, three = 3;
  std::vector<TICKET_MULTIPAR> records = {
      testing_store::Rec("L", TICKET_VT_INT, &one, 0),
      testing_store::Rec("L", TICKET_VT_INT, &two, 1),
      testing_store::Rec("L", TICKET_VT_INT, &three, TICKET_INDEX_APPEND),
      testing_store::Rec(nullptr, 0, nullptr)};
  std::string out;
  STICKET_BINSTREAM::WriteTable(&out, records.data(), 0);
  // A2 stands for index 0 (the index plus 2), and the value behind it moves the running index on
  // to 1, which is why the second record needs no index item. The third breaks the run and needs
  // A0 for append.
  EXPECT_EQ(Hex(out.substr(kSignature.size())),
            Hex(Bytes({0x01, 'L', 0xA2, 0x41, 0x01, 0x41, 0x02, 0xA0, 0x41, 0x03})));
  std::vector<Entry> back = ReadAll(out);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].index, 0u);
  EXPECT_EQ(back[1].index, 1u);
  EXPECT_EQ(back[2].index, TICKET_INDEX_APPEND);
  // With firstValueSingle an APPEND index right after the key reads as single.
  back = ReadAll(kSignature + Bytes({0x01, 'L', 0xA0, 0x41, 0x01, 0x41, 0x02}), true);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].index, TICKET_INDEX_SINGLE);
  // Append does not count up: it stays in force for later values, and only the first was turned
  // into a single one.
  EXPECT_EQ(back[1].index, TICKET_INDEX_APPEND);
  // A null item uses up the mark without changing its own index.
  back = ReadAll(kSignature + Bytes({0x01, 'L', 0xA2, 0xC0, 0x41, 0x01}), true);
  ASSERT_EQ(back.size(), 2u);
  // The null value is the first after the key, yet it keeps index 0 and still moves the index on.
  // The int behind it is no longer the first, so it reads as index 1 and not as single.
  EXPECT_EQ(back[0].index, 0u);
  EXPECT_EQ(back[1].index, 1u);
}

TEST(SticketStream, PrefixKeys) {
  // A count beyond the previous key takes the whole previous key.
  std::vector<Entry> back =
      ReadAll(kSignature + Bytes({0x02}) + "ab" + Bytes({0x40, 0x22, 0x7F}) + "c" + Bytes({0x40}));
  ASSERT_EQ(back.size(), 2u);
  // Count 7F asks for 127 letters of a key that has two. The reader takes "ab" and adds the "c",
  // and does not treat it as a fault.
  EXPECT_EQ(back[1].key, "abc");
  // Two- and four-byte counts.
  std::string long_key(300, 'k');
  // 300-byte key (two-byte header 11 2C), then count 300 in two bytes (81 2C)
  // and count 5 in four bytes (C0 00 00 05).
  back = ReadAll(kSignature + Bytes({0x11, 0x2C}) + long_key + Bytes({0x40, 0x23, 0x81, 0x2C}) +
                 "z" + Bytes({0x40, 0x25, 0xC0, 0x00, 0x00, 0x05}) + "y" + Bytes({0x40}));
  ASSERT_EQ(back.size(), 3u);
  // The top bits of the first count byte give its width: 81 2C without the mark 80 is 0x12C = 300.
  // The item size 3 covers these two bytes and the "z".
  EXPECT_EQ(back[1].key, long_key + "z");
  // C0 00 00 05 without the mark C0 is 5, so five letters of the 301-byte key remain before the
  // "y". A count may also shorten the key.
  EXPECT_EQ(back[2].key, "kkkkky");
  // The writer picks the count form by the shared length.
  const int32_t v = 1;
  // 200 shared letters are more than the 127 that a one-byte count can hold.
  std::string a = std::string(200, 'a') + "1", b = std::string(200, 'a') + "2";
  std::vector<TICKET_MULTIPAR> records = {testing_store::Rec(a.c_str(), TICKET_VT_INT, &v),
                                          testing_store::Rec(b.c_str(), TICKET_VT_INT, &v),
                                          testing_store::Rec("STICKET_X", TICKET_VT_INT, &v),
                                          testing_store::Rec(nullptr, 0, nullptr)};
  std::string out;
  STICKET_BINSTREAM::WriteTable(&out, records.data(), 0);
  back = ReadAll(out);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].key, a);
  EXPECT_EQ(back[1].key, b);
  // Looks like a signature, but only the first item of a stream is checked as one; here it must
  // come back as an ordinary key.
  EXPECT_EQ(back[2].key, "STICKET_X");
  // 80 C8 is count 200 in two bytes, and with the one new letter the item size is 3. The search
  // makes sure that the key was shortened and not spelled out in full.
  EXPECT_NE(out.find(Bytes({0x23, 0x80, 0xC8}) + "2"), std::string::npos);
}

// A record that cannot be streamed is passed over with result 0, and the records after it are
// still written. This differs from an index or key that is too large, which fails the whole
// writer.
TEST(SticketStream, RefusedRecordsLeaveTheStreamIntact) {
  const int32_t v = 7;
  int dummy = 0;
  std::vector<TICKET_MULTIPAR> records = {testing_store::Rec("a", TICKET_VT_POINTER, &dummy),
                                          testing_store::Rec("b", TICKET_VT_INT, nullptr),
                                          testing_store::Rec("c", TICKET_VT_NONE, &dummy),
                                          testing_store::Rec("d", TICKET_VT_COUNT, &dummy),
                                          testing_store::Rec("e", 10, &dummy),
                                          testing_store::Rec("f", TICKET_VT_INT, &v),
                                          testing_store::Rec("g", TICKET_VT_STRING, nullptr),
                                          testing_store::Rec("h", TICKET_VT_NONE, nullptr),
                                          testing_store::Rec(nullptr, 0, nullptr)};
  std::string out;
  STICKET_BINSTREAM::WriteTable(&out, records.data(), 0);
  // A null pointer is refused for an int but written as an empty string for a string.
  // TICKET_VT_NONE is the reverse of the int: it goes through only with a null value.
  const uint8_t expected_results[] = {0, 0, 0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(records[i].result, expected_results[i]) << i;
  std::vector<Entry> back = ReadAll(out);
  // Only the three accepted records may appear, so not even the key of a refused one is left in
  // the stream.
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].key, "f");
  EXPECT_EQ(back[1].key, "g");
  EXPECT_EQ(back[1].text, "");
  EXPECT_EQ(back[2].type, TICKET_VT_NONE);
}

// Compares a writer whose buffer is looked at between puts with one that is left alone. Spare room
// that the writer keeps for growth must not show in the size or the content of the buffer.
TEST(SticketStream, TheBufferHoldsExactlyTheStreamBetweenPuts) {
  const int32_t one = 1;
  const std::string text(3000, 't');  // past the first growth of the buffer
  STICKET_BINSTREAM_WRITER whole;
  ASSERT_TRUE(whole.Put("Job/A", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  ASSERT_TRUE(whole.Put("Job/B", TICKET_VT_STRING, text.c_str(), TICKET_INDEX_SINGLE));
  ASSERT_TRUE(whole.Put("Job/C", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  const std::string expected = whole.buffer();
  // Past the signature the sum is 3020: 8 bytes for Job/A and its value, 3 for the key Job/B, 4
  // for the string header, 3000 for the text and 5 for Job/C and its value.
  EXPECT_EQ(expected.size(), kSignature.size() + 8 + 4 + 4 + 3000 + 4);

  STICKET_BINSTREAM_WRITER step;
  ASSERT_TRUE(step.Put("Job/A", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  EXPECT_EQ(Hex(step.buffer()), Hex(expected.substr(0, kSignature.size() + 8)));
  ASSERT_TRUE(step.Put("Job/B", TICKET_VT_STRING, text.c_str(), TICKET_INDEX_SINGLE));
  ASSERT_TRUE(step.Put("Job/C", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  EXPECT_EQ(step.buffer(), expected);
  // What a caller leaves in the buffer is what the next item follows.
  step.buffer() += "xy";
  ASSERT_TRUE(step.Put("Job/D", TICKET_VT_NONE, nullptr, TICKET_INDEX_SINGLE));
  // The new key is shortened against Job/C, the last key put, and not against whatever ends the
  // buffer. Hence 22 04 'D': four letters kept, one added, and then C0 for the null value.
  EXPECT_EQ(Hex(step.buffer()), Hex(expected + "xy" + Bytes({0x22, 0x04, 'D', 0xC0})));
}

TEST(SticketStream, AnIndexTooLargeFailsTheWriterAndKeepsTheOutput) {
  const int32_t v = 1;
  // Index items hold the index plus 2 in 27 bits. 0x7FFFFFE + 2 = 0x8000000 needs a 28th bit, so
  // this record cannot be written.
  std::vector<TICKET_MULTIPAR> records = {testing_store::Rec("a", TICKET_VT_INT, &v),
                                          testing_store::Rec("b", TICKET_VT_INT, &v, 0x7FFFFFE),
                                          testing_store::Rec("c", TICKET_VT_INT, &v),
                                          testing_store::Rec(nullptr, 0, nullptr)};
  std::string out = "previous";
  // The output is replaced only by a complete stream, so the length returned is that of the eight
  // letters of "previous".
  EXPECT_EQ(STICKET_BINSTREAM::WriteTable(&out, records.data(), 0), 8u);
  EXPECT_EQ(out, "previous");
  EXPECT_EQ(records[0].result, 1);
  EXPECT_EQ(records[1].result, 0);
  EXPECT_EQ(records[2].result, 0);  // every Put after the fault fails
  // The largest index that still fits.
  records[1].index = 0x7FFFFFD;
  EXPECT_GT(STICKET_BINSTREAM::WriteTable(&out, records.data(), 0), 8u);
}

// Each stream breaks one rule, and the expected text names the check that must catch it. A fault
// that is caught by a different check therefore fails the test too.
TEST(SticketStream, MalformedStreams) {
  const std::string k = kSignature + Bytes({0x01}) + "k";
  struct Case {
    const char* name;
    std::string stream;
    const char* error;
    // Values read in full before the fault stay with the collector. In "value beyond the end" 41
    // 03 gives one entry, then 64 promises four bytes where two are left.
    size_t entries_before;
  } cases[] = {
      {"first item not a key", Bytes({0x41, 0x03}), "Signature not found", 0},
      {"other signature", Bytes({0x09}) + "STICKET_2", "Wrong signature", 0},
      {"truncated header", kSignature + Bytes({0x70}), "Unexpected EOF", 0},
      {"key beyond the end", kSignature + Bytes({0x05}) + "ab", "Unexpected EOF", 0},
      {"value beyond the end", k + Bytes({0x41, 0x03, 0x64}) + "ab", "Unexpected EOF", 1},
      {"number of 3 bytes", k + Bytes({0x43, 1, 2, 3}), "Invalid number size", 0},
      {"number of 10 bytes", k + Bytes({0x4A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "Invalid number size",
       0},
      {"unused tag", k + Bytes({0xE0}), "Invalid tag", 0},
      {"prefix key without count", kSignature + Bytes({0x20}), "Unexpected EOT 1", 0},
      {"two-byte count cut", kSignature + Bytes({0x21, 0x80}), "Unexpected EOT 2", 0},
      {"four-byte count cut", kSignature + Bytes({0x23, 0xC0, 0, 0}), "Unexpected EOT 4", 0},
      {"other 64-bit marker", k + Bytes({0x49, 'x', 0, 0, 0, 0, 0, 0, 0, 1}), "Unexpected POLY64_",
       0},
      {"zero byte in a plain key", k + Bytes({0x40, 0x03}) + "a" + '\0' + "b" + Bytes({0x40}),
       "Zero byte in key", 1},
      {"zero byte added by a prefix key",
       k + Bytes({0x40, 0x23, 0x01}) + "x" + '\0' + Bytes({0x40}), "Zero byte in key", 1},
      {"empty plain key", k + Bytes({0x40, 0x00, 0x41, 0x01}), "Empty key", 1},
      {"empty prefix key, before a null value", k + Bytes({0x40, 0x21, 0x00, 0xC0}), "Empty key",
       1},
  };
  for (const Case& c : cases) {
    const char* error = nullptr;
    // Starts as true, so that the failure has to come from the read itself.
    bool ok = true;
    std::vector<Entry> back = ReadAll(c.stream, false, &error, &ok);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_STREQ(error, c.error) << c.name;
    EXPECT_EQ(back.size(), c.entries_before) << c.name;
  }
}

// A key with a zero byte inside would be cut at that byte in a C string and so land under another
// name: "Job/Owner\0Secret" would pass for "Job/Owner". The read must fail there and not take in
// the value, nor the record behind it.
TEST(SticketStream, ARecordUnderAKeyThatIsNotWholeFailsTheRead) {
  // Streams of the writer, three values each, the middle one patched.
  const int32_t one = 1, two = 2;
  const struct {
    const char* name;
    const char* middle_key;
    const char* patch;  // a text in the stream whose last byte becomes zero; NULL: none
    bool ok;
    const char* error;
    std::vector<std::string> keys;  // the entries read
    std::string middle_text;
  } cases[] = {
      {"control",
       "Job/Owner",
       nullptr,
       true,
       nullptr,
       {"Job/Copies", "Job/Owner", "Job/Zone"},
       "abXcd"},
      // A string value still ends at its first zero byte, as texts do in the store.
      {"zero byte in a string value",
       "Job/Owner",
       "abX",
       true,
       nullptr,
       {"Job/Copies", "Job/Owner", "Job/Zone"},
       "ab"},
      {"zero byte in a key",
       "Job/OwnerXSecret",
       "OwnerX",
       false,
       "Zero byte in key",
       {"Job/Copies"},
       ""},
      {"empty key", "", nullptr, false, "Empty key", {"Job/Copies"}, ""},
  };
  for (const auto& c : cases) {
    STICKET_BINSTREAM_WRITER writer;
    ASSERT_TRUE(writer.Put("Job/Copies", TICKET_VT_INT, &two, TICKET_INDEX_SINGLE));
    // The writer accepts an empty key; it is the reader that refuses it.
    ASSERT_TRUE(writer.Put(c.middle_key, TICKET_VT_STRING, "abXcd", TICKET_INDEX_SINGLE));
    ASSERT_TRUE(writer.Put("Job/Zone", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
    std::string stream = writer.buffer();
    if (c.patch) {
      // The patch text leaves out "Job/", because the key is prefix coded against Job/Copies and
      // only its new letters stand in the stream.
      const size_t at = stream.find(c.patch);
      ASSERT_NE(at, std::string::npos) << c.name;
      // Patched after writing, because Put takes C strings and could not carry the zero byte.
      // Overwriting the X keeps all sizes in the stream correct.
      stream[at + std::strlen(c.patch) - 1] = '\0';
    }
    // Both results start with what the read must not leave behind, so a good read has to reset the
    // error to null.
    const char* error = "unset";
    bool ok = !c.ok;
    std::vector<Entry> back = ReadAll(stream, false, &error, &ok);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_STREQ(error, c.error) << c.name;
    std::vector<std::string> keys;
    for (const Entry& e : back) keys.push_back(e.key);
    EXPECT_EQ(keys, c.keys) << c.name;
    // Only the streams that are read whole have a second entry.
    if (back.size() > 1) {
      EXPECT_EQ(back[1].text, c.middle_text) << c.name;
    }
  }
}

TEST(SticketStream, KeysLongerThan65535BytesAreRefused) {
  // Each item keeps the whole previous key (four-byte count 0x3FFFFFFF) and
  // adds one byte, so a small stream would otherwise make ever longer keys.
  std::string stream = kSignature + Bytes({0x01}) + "k";
  // The size 5 covers the four count bytes and the 'x', so six bytes of stream lengthen the key by
  // one. The limit is passed after 65535 of the 70000 items. No value follows at all, so the
  // length must be checked when the key is built and not when it is used.
  for (int i = 0; i < 70000; ++i) stream += Bytes({0x25, 0xFF, 0xFF, 0xFF, 0xFF, 'x'});
  const char* error = nullptr;
  bool ok = true;
  ReadAll(stream, false, &error, &ok);
  EXPECT_FALSE(ok);
  EXPECT_STREQ(error, "Key too long");
}

TEST(SticketStream, TheWriterRefusesKeysLongerThan65535Bytes) {
  // Every reader refuses such a key, and with it the whole stream.
  const std::string longest(65535, 'k');
  // One byte past the limit; together with the key above it pins the limit from both sides.
  const std::string too_long(65536, 'k');
  const int32_t one = 1;
  STICKET_BINSTREAM_WRITER writer;
  ASSERT_TRUE(writer.Put("a", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  const std::string before = writer.buffer();
  EXPECT_FALSE(writer.Put(too_long.c_str(), TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  // The failure stays: the put of the harmless key "b" further down is refused as well.
  EXPECT_TRUE(writer.failed());
  EXPECT_EQ(writer.buffer(), before) << "nothing of the key is written";
  EXPECT_FALSE(writer.Put("b", TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  // As the first put of a writer: not even the signature.
  STICKET_BINSTREAM_WRITER first;
  EXPECT_FALSE(first.Put(too_long.c_str(), TICKET_VT_STRING, "x", TICKET_INDEX_SINGLE));
  // The length is checked before anything is added, or a lone signature would be left here.
  EXPECT_EQ(first.buffer(), "");

  // The longest key that a reader takes goes through.
  STICKET_BINSTREAM_WRITER fits;
  ASSERT_TRUE(fits.Put(longest.c_str(), TICKET_VT_INT, &one, TICKET_INDEX_SINGLE));
  bool ok = false;
  std::vector<Entry> back = ReadAll(fits.buffer(), false, nullptr, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].key, longest);

  // A table or a whole ticket with such a key is no stream at all.
  for (const std::string* key : {&too_long, &longest}) {
    // Compares addresses: true in the first pass, with the key of 65536 bytes, and false in the
    // second, with the longest allowed one.
    const bool refused = key == &too_long;
    std::vector<TICKET_MULTIPAR> records = {testing_store::Rec("a", TICKET_VT_INT, &one),
                                            testing_store::Rec(key->c_str(), TICKET_VT_INT, &one),
                                            testing_store::Rec("z", TICKET_VT_INT, &one),
                                            testing_store::Rec(nullptr, 0, nullptr)};
    std::string out = "previous";
    // Starts with the wrong answer for either pass, so the call must set it.
    bool written = refused;
    STICKET_BINSTREAM::WriteTable(&out, records.data(), 0, &written);
    EXPECT_EQ(written, !refused) << key->size();
    // A refused table leaves the old output in place instead of a stream that ends before the long
    // key.
    EXPECT_EQ(out == "previous", refused) << key->size();
    EXPECT_EQ(records[1].result, refused ? 0 : 1) << key->size();

    STICKET_INTERFACE* ticket = STICKET_CreateStandalone(nullptr);
    testing_store::HostTicket t(ticket);
    ASSERT_TRUE(t.SetInt("a", 1));
    // The ticket itself takes the key in both passes; only writing it to a stream fails.
    ASSERT_TRUE(t.SetInt(key->c_str(), 2));
    ASSERT_TRUE(t.SetInt("z", 3));
    out = "previous";
    written = refused;
    // Must agree with WriteTable: one key over the limit refuses the whole ticket, not just its
    // own value.
    STICKET_BINSTREAM::WriteTicket(&out, ticket, 0x10000, &written);
    EXPECT_EQ(written, !refused) << key->size();
    EXPECT_EQ(out == "previous", refused) << key->size();
    if (!refused) {
      EXPECT_EQ(ReadAll(out).size(), 3u);
    }
    TICKET_Release(&ticket);
  }
}

// A 65000-byte key with a value, then `count` prefix items that each keep
// all but two bytes of it and add two new ones (distinct keys, no zero byte),
// each followed by the int 0 when with_values.
std::string LongKeyChain(int count, bool with_values) {
  // 00 FD E8 is 65000 in the longest size form.
  std::string stream = kSignature + Bytes({0x18, 0x00, 0xFD, 0xE8}) + std::string(65000, 'K');
  stream += Bytes({0x40});
  for (int i = 0; i < count; ++i) {
    // The size 6 is four count bytes and two new ones, and 00 FD E6 is 64998, all but two bytes of
    // the key. Adding 1 keeps the new bytes between 1 and 255; the quotient and remainder by 255
    // give distinct pairs for counts up to 65025.
    stream += Bytes({0x26, 0xC0, 0x00, 0xFD, 0xE6, 1 + i / 255, 1 + i % 255});
    if (with_values) stream += Bytes({0x40});
  }
  // Gives the last key a value, so that the chain without values has two entries: the first key
  // and the last.
  if (!with_values) stream += Bytes({0x40});
  return stream;
}

TEST(SticketStream, KeyBytesThatReachEntriesAreBoundedByTheStreamSize) {
  // 193 KB that would otherwise expand into 16001 distinct keys of 65000
  // bytes (over 1 GB in the collector's pool).
  const std::string chain = LongKeyChain(16000, true);
  // 10 + 4 + 65000 + 1 for the signature and the first key with its value, then 16000 * 8: seven
  // bytes for a key item and one for its int.
  ASSERT_EQ(chain.size(), 193015u);
  // The byte 0x40 is a whole item, the int 0, so this gives one key item and 2000 values.
  const std::string many_values = Bytes({0x18, 0x00, 0xFD, 0xE8}) + std::string(65000, 'K') +
                                  std::string(2000, static_cast<char>(0x40));
  struct Case {
    const char* name;
    std::string stream;
    bool ok;
    const char* error;
    size_t entries;  // for a stream read whole
  } cases[] = {
      {"distinct long keys, each with a value", chain, false, "Too many key bytes", 0},
      // Only keys that get a value count, once per key item.
      {"the same key items without values", LongKeyChain(16000, false), true, nullptr, 2},
      {"many values of one long key", kSignature + many_values, true, nullptr, 2000},
  };
  for (const Case& c : cases) {
    const char* error = "unset";
    bool ok = !c.ok;
    std::vector<Entry> back = ReadAll(c.stream, false, &error, &ok);
    // The three streams separate what counts: long keys alone do not fail a read, and neither do
    // many values of one key, since its bytes count once.
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_STREQ(error, c.error) << c.name;
    if (c.ok) {
      EXPECT_EQ(back.size(), c.entries) << c.name;
      continue;
    }
    // What was read before the fault stays within 16 key bytes per stream
    // byte and a 1 MiB allowance.
    ASSERT_FALSE(back.empty()) << c.name;
    uint64_t key_bytes = 0;
    for (const Entry& e : back) key_bytes += e.key.size();
    // The bound is 16 * 193015 + 1048576 = 4136816 key bytes, and 63 keys of 65000 bytes make
    // 4095000.
    EXPECT_LE(key_bytes, 16 * c.stream.size() + (1u << 20)) << c.name;
    // One more key would pass the bound, 64 * 65000 = 4160000. This shows that the reader did not
    // give up earlier than it had to.
    EXPECT_GT(key_bytes + 65000, 16 * c.stream.size() + (1u << 20)) << c.name;
  }
}

TEST(SticketStream, TheWriterKeepsLongSharedKeysWithinTheReadersBound) {
  // 3000 keys of 2000 bytes that differ in their last two: prefix coded they
  // would take about 8 stream bytes per 2000 key bytes.
  std::vector<std::string> keys;
  // The last two letters are the quotient and remainder by 52, which makes all 3000 keys distinct.
  // Neighbours share 1998 or 1999 bytes.
  for (int i = 0; i < 3000; ++i) {
    std::string key(1998, 'p');
    key.push_back(static_cast<char>('A' + i / 52));
    key.push_back(static_cast<char>('A' + i % 52));
    keys.push_back(key);
  }
  // Gets its full size at once, as the records point into it and growth would move the values. The
  // keys are complete by then for the same reason.
  std::vector<int32_t> values(keys.size());
  std::vector<TICKET_MULTIPAR> records;
  uint64_t key_bytes = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    values[i] = static_cast<int32_t>(i);
    records.push_back(testing_store::Rec(keys[i].c_str(), TICKET_VT_INT, &values[i]));
    key_bytes += keys[i].size();
  }
  records.push_back(testing_store::Rec(nullptr, 0, nullptr));
  std::string out;
  STICKET_BINSTREAM::WriteTable(&out, records.data(), 0);
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(records[i].result, 1) << i;
  // The keys add up to 6000000 bytes, of which the allowance covers 1048576. The stream must
  // therefore be longer than (6000000 - 1048576) / 16 = 309464 bytes, so the writer has to spend
  // more than pure prefix coding would.
  EXPECT_GT(16 * out.size() + (1u << 20), key_bytes);  // within the bound ...
  // The other side: at most 750000 bytes, so spelling out every key is no way to keep the bound.
  EXPECT_LT(out.size(), key_bytes / 8);                // ... and still mostly prefix coded
  const char* error = "unset";
  bool ok = false;
  // The arithmetic above uses the bound as the tests state it; this read makes the reader itself
  // agree.
  std::vector<Entry> back = ReadAll(out, false, &error, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(back.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(back[i].key, keys[i]) << i;
    ASSERT_EQ(back[i].number, values[i]) << i;
  }
}

}  // namespace

namespace {

// Puts a whole ticket into one string, so that a single comparison also catches an entry that
// should not be there.
std::string Content(STICKET_INTERFACE* ticket) {
  testing_store::WalkRecorder recorder;
  testing_store::HostTicket(ticket).Walk(testing_store::WalkRecorder::Callback, &recorder);
  return recorder.Joined();
}

TEST(SticketStream, WholeTicketsRoundTrip) {
  STICKET_INTERFACE* source = STICKET_CreateStandalone(nullptr);
  testing_store::HostTicket src(source);
  const int64_t big = 9007199254740993LL;
  const double pi = 3.25;
  // Starts with a zero byte, so it survives only if the given size is used on the whole way.
  TICKET_BINSTR bin{"\0\1\2", 3};
  ASSERT_TRUE(src.SetInt("Job/Copies", 3));
  ASSERT_TRUE(src.Set("Job/Big", TICKET_VT_INT64, &big));
  ASSERT_TRUE(src.Set("Job/Pi", TICKET_VT_DOUBLE, &pi));
  ASSERT_TRUE(src.Set("Job/Bin", TICKET_VT_BINSTR, &bin));
  ASSERT_TRUE(src.Set("Job/Inks", TICKET_VT_STRING, "cyan", TICKET_INDEX_APPEND));
  ASSERT_TRUE(src.Set("Job/Inks", TICKET_VT_STRING, "magenta", TICKET_INDEX_APPEND));
  ASSERT_TRUE(src.Set("Job/Window", TICKET_VT_POINTER, &bin));  // not streamed

  std::string stream;
  bool written = false;
  // The stream has to be longer than zero bytes before its content is worth comparing.
  ASSERT_GT(STICKET_BINSTREAM::WriteTicket(&stream, source, 0x10000, &written), 0u);
  EXPECT_TRUE(written) << "a pointer is passed over, not a failure";
  STICKET_INTERFACE* target = STICKET_CreateStandalone(nullptr);
  // Gives the target an older value for a key that is in the stream, to show that reading replaces
  // it by 3.
  ASSERT_TRUE(testing_store::HostTicket(target).SetInt("Job/Copies", 1));
  ASSERT_TRUE(STICKET_BINSTREAM::ReadToTicket(target, stream.data(), stream.size(), false));
  // The two inks, put in as appends, come back with the indexes 0 and 1, and Job/Window is missing
  // because pointers are not streamed.
  EXPECT_EQ(Content(target),
            "Job/Big=7:l9007199254740993 Job/Bin=5:b'\\x00\\x01\\x02' Job/Copies=2:i3 "
            "Job/Inks[0]=4:'cyan' Job/Inks[1]=4:'magenta' Job/Pi=3:d3.25");

  // A malformed stream sets nothing; an empty one is no change.
  EXPECT_FALSE(STICKET_BINSTREAM::ReadToTicket(target, stream.data(), stream.size() - 1, false));
  // Succeeds although there is no signature: no bytes at all are a valid stream.
  EXPECT_TRUE(STICKET_BINSTREAM::ReadToTicket(target, "", 0, false));
  // Without a target the call reports failure, even for a stream that is in order.
  EXPECT_FALSE(STICKET_BINSTREAM::ReadToTicket(nullptr, stream.data(), stream.size(), false));
  // The stream one byte short holds whole items before the cut, yet the ticket keeps its content.
  EXPECT_NE(Content(target).find("Job/Copies=2:i3"), std::string::npos);
  TICKET_Release(&source);
  TICKET_Release(&target);
}

}  // namespace
