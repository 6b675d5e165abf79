/*
 * Checks byte-order, field-text and dotted-address helpers against answers reached another way:
 * byte-by-byte arithmetic written here, or the system's inet_ntop and inet_aton. A table of widths
 * lets the same loops test each load and store in both byte orders. Random inputs come from fixed
 * seeds, so a failure repeats on the next run. Buffers are filled with a marker byte first, which
 * makes a write outside the allowed room visible.
 */
#include "common/coding.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// The value of n bytes read one by one, most significant first or last.
uint64_t Compose(const unsigned char* p, int n, bool big) {
  uint64_t v = 0;
  // The bytes 01 02 give 0x0102 when big, since p[0] is shifted by 8, and 0x0201 when little,
  // since p[1] is.
  for (int i = 0; i < n; ++i) v |= uint64_t{p[big ? i : n - 1 - i]} << (8 * (n - 1 - i));
  return v;
}

// Byte i of v's n-byte form in the given order.
unsigned char ByteOf(uint64_t v, int n, int i, bool big) {
  // The inverse of Compose: for v = 0x0102 and n = 2, byte 0 is 01 in big order (shift 8) and 02
  // in little order (shift 0).
  return static_cast<unsigned char>(v >> (8 * (big ? n - 1 - i : i)));
}

// One integer width in one byte order. Both functions pass values as uint64_t, so a single loop
// can drive them whatever the width.
struct Width {
  int bytes;
  bool big;
  uint64_t (*load)(const void*);
  void (*store)(void*, uint64_t);
};

// The lambdas capture nothing, which lets them convert to plain function pointers. The narrower
// stores cut v to its low bytes, so a test must expect only those back.
const Width kWidths[] = {
    {2, true, [](const void* p) -> uint64_t { return LoadBig16(p); },
     [](void* p, uint64_t v) { StoreBig16(p, static_cast<uint16_t>(v)); }},
    {4, true, [](const void* p) -> uint64_t { return LoadBig32(p); },
     [](void* p, uint64_t v) { StoreBig32(p, static_cast<uint32_t>(v)); }},
    {8, true, [](const void* p) -> uint64_t { return LoadBig64(p); },
     [](void* p, uint64_t v) { StoreBig64(p, v); }},
    {2, false, [](const void* p) -> uint64_t { return LoadLittle16(p); },
     [](void* p, uint64_t v) { StoreLittle16(p, static_cast<uint16_t>(v)); }},
    {4, false, [](const void* p) -> uint64_t { return LoadLittle32(p); },
     [](void* p, uint64_t v) { StoreLittle32(p, static_cast<uint32_t>(v)); }},
    {8, false, [](const void* p) -> uint64_t { return LoadLittle64(p); },
     [](void* p, uint64_t v) { StoreLittle64(p, v); }},
};

TEST(Coding, ByteSwapReversesTheBytes) {
  // These also require the swaps to be usable in constant expressions.
  static_assert(ByteSwap16(0x0102) == 0x0201);
  static_assert(ByteSwap32(0x01020304u) == 0x04030201u);
  static_assert(ByteSwap64(0x0102030405060708ull) == 0x0807060504030201ull);
  std::mt19937_64 random(7);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t v = random();
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    // Reading the host's bytes in the order opposite to its own gives the swapped value, so the
    // check holds on either kind of host.
    EXPECT_EQ(ByteSwap64(v), Compose(bytes, 8, std::endian::native == std::endian::little));
    // Swapping twice shows only that the swap undoes itself; that bytes really move is fixed by
    // the constants above.
    EXPECT_EQ(ByteSwap32(ByteSwap32(static_cast<uint32_t>(v))), static_cast<uint32_t>(v));
    EXPECT_EQ(ByteSwap16(ByteSwap16(static_cast<uint16_t>(v))), static_cast<uint16_t>(v));
  }
}

TEST(Coding, LoadsReadBytesAtAnyOffset) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(LoadBig16(bytes), 0x0102u);
  EXPECT_EQ(LoadBig32(bytes), 0x01020304u);
  EXPECT_EQ(LoadBig64(bytes), 0x0102030405060708ull);
  EXPECT_EQ(LoadLittle16(bytes), 0x0201u);
  EXPECT_EQ(LoadLittle32(bytes), 0x04030201u);
  EXPECT_EQ(LoadLittle64(bytes), 0x0807060504030201ull);

  std::mt19937 random(11);
  unsigned char buffer[24];
  for (int round = 0; round < 200; ++round) {
    for (unsigned char& b : buffer) b = static_cast<unsigned char>(random());
    for (const Width& w : kWidths) {
      // The last offset puts the final byte of the load on the final byte of the buffer, and the
      // steps of one cover misaligned addresses.
      for (int offset = 0; offset + w.bytes <= static_cast<int>(sizeof buffer); ++offset)
        ASSERT_EQ(w.load(buffer + offset), Compose(buffer + offset, w.bytes, w.big))
            << w.bytes << (w.big ? " big" : " little") << " at " << offset;
    }
  }
}

TEST(Coding, StoresWriteOnlyTheirBytesAtAnyOffset) {
  std::mt19937_64 random(13);
  for (int round = 0; round < 200; ++round) {
    const uint64_t v = random();
    for (const Width& w : kWidths) {
      // Shifting a 64-bit value by 64 is undefined, so the 8-byte mask is written out. For 2 bytes
      // the mask is 0xFFFF.
      const uint64_t mask = w.bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * w.bytes)) - 1;
      for (int offset = 0; offset < 8; ++offset) {
        // The widest store at the highest offset ends at byte 14, leaving marker bytes behind it
        // to check.
        unsigned char buffer[20];
        std::memset(buffer, 0xA5, sizeof buffer);
        w.store(buffer + offset, v);
        for (int i = 0; i < static_cast<int>(sizeof buffer); ++i) {
          const bool inside = i >= offset && i < offset + w.bytes;
          ASSERT_EQ(buffer[i], inside ? ByteOf(v, w.bytes, i - offset, w.big) : 0xA5)
              << w.bytes << (w.big ? " big" : " little") << " at " << offset << " byte " << i;
        }
        // Loading back gives v without the high bytes that did not fit.
        ASSERT_EQ(w.load(buffer + offset), v & mask);
      }
    }
  }
}

TEST(Coding, UnalignedLoadAndStoreKeepHostBytes) {
  unsigned char buffer[17] = {};
  const double d = -1234.5;
  StoreUnaligned(buffer + 3, d);
  EXPECT_EQ(std::memcmp(buffer + 3, &d, sizeof d), 0);
  EXPECT_EQ(LoadUnaligned<double>(buffer + 3), d);
  // An 8-byte double at offset 3 fills bytes 3 to 10, so 2 and 11 are its untouched neighbours.
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[11], 0);
  int (*fn)(int) = [](int x) { return x * 3; };
  // A function pointer must survive the trip as well; calling the reloaded one with 7 gives 21.
  StoreUnaligned(buffer + 5, fn);
  EXPECT_EQ(LoadUnaligned<int (*)(int)>(buffer + 5)(7), 21);
}

TEST(Coding, StoreFieldTextCutsAndAlwaysEndsInsideTheRoom) {
  struct Case {
    // The room counts the closing NUL, so at most room - 1 characters are stored: room 3 keeps
    // "ab" of "abc". A NUL inside the text is copied like any other character.
    size_t room;
    std::string_view text;
    std::string_view stored;  // the field's text afterwards
  } cases[] = {
      {1, "abc", ""},          {2, "abc", "a"},
      {3, "abc", "ab"},        {4, "abc", "abc"},
      {8, "abc", "abc"},       {8, "", ""},
      {5, "abcdefgh", "abcd"}, {6, std::string_view("a\0bcd", 5), std::string_view("a\0bcd", 5)},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(StoreFieldText(buffer, c.room, c.text), c.stored.size()) << c.room << c.text;
    EXPECT_EQ(std::string_view(buffer, c.stored.size()), c.stored);
    EXPECT_EQ(buffer[c.stored.size()], '\0');
    // Bytes behind the terminator keep their marker: the rest of the room is not padded.
    for (size_t i = c.stored.size() + 1; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "room " << c.room << " byte " << i;
  }
  // With no room there is no place even for the NUL, so nothing is written and the result is 0.
  char untouched[2] = {'#', '#'};
  EXPECT_EQ(StoreFieldText(untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched[0], '#');

  char field[4];
  std::memset(field, '#', sizeof field);
  // The array form takes the room from the array's size: 4 bytes hold "hel" and the NUL.
  EXPECT_EQ(StoreFieldText(field, "hello"), 3u);
  EXPECT_EQ(std::string_view(field, 4), std::string_view("hel\0", 4));
  static_assert([] {
    char f[3] = {};
    return StoreFieldText(f, "xyz") == 2 && f[0] == 'x' && f[1] == 'y' && f[2] == '\0';
  }());
}

TEST(Coding, LoadFieldTextStopsAtTheNulOrTheRoom) {
  struct Case {
    std::string_view bytes;
    size_t room;
    std::string_view text;
  } cases[] = {
      {std::string_view("ab\0cd", 5), 5, "ab"}, {"abcd", 4, "abcd"}, {"abcd", 2, "ab"},
      {std::string_view("\0bc", 3), 3, ""},     {"abcd", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string_view text = LoadFieldText(c.bytes.data(), c.room);
    EXPECT_EQ(text, c.text) << c.bytes;
    // The result is a view into the field itself, not a copy, so it is valid only as long as the
    // field's memory is.
    EXPECT_EQ(text.data(), c.bytes.data());
  }
  // A field without a NUL is read to its full size and no further.
  const char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(LoadFieldText(full), "xyz");
  const char ended[6] = "ab";
  EXPECT_EQ(LoadFieldText(ended), "ab");
  static constexpr char kField[5] = {'a', 'b', 'c', '\0', 'd'};
  static_assert(LoadFieldText(kField) == "abc");

  // What a store leaves, a load gives back, cut to the room.
  for (size_t room = 1; room < 10; ++room) {
    unsigned char record[12];
    std::memset(record, 'z', sizeof record);
    StoreFieldText(record + 1, room, "abcdef");
    // Room 4 gives back "abc"; from room 7 on the whole text fits. Starting at record + 1 also
    // exercises an odd address.
    EXPECT_EQ(LoadFieldText(record + 1, room), std::string_view("abcdef").substr(0, room - 1));
  }
}

std::string Ntop(uint32_t address) {
  // Addresses in these tests are in host order, with the first octet in the high byte, while
  // in_addr wants network order.
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "?";
}

TEST(Coding, DottedAddressWritesTheOctetsHighByteFirst) {
  static_assert(kDottedAddressRoom == INET_ADDRSTRLEN);
  EXPECT_EQ(DottedAddress(0x7F000001u), "127.0.0.1");
  EXPECT_EQ(DottedAddress(0xC0A8000Au), "192.168.0.10");
  std::mt19937 random(17);
  // The chosen values sit where the digit count of an octet changes: 0x09630A64 is 9.99.10.100.
  std::vector<uint32_t> addresses = {0, 0xFFFFFFFFu, 0x0A00640Au, 0x09630A64u, 0x01000000u};
  for (int i = 0; i < 5000; ++i) addresses.push_back(static_cast<uint32_t>(random()));
  for (uint32_t a : addresses) {
    // The extra bytes lie past the promised room; the first must still hold its marker after
    // formatting.
    char text[kDottedAddressRoom + 4];
    std::memset(text, '#', sizeof text);
    const size_t n = FormatDottedAddress(a, text);
    ASSERT_EQ(std::string(text), Ntop(a)) << std::hex << a;
    ASSERT_EQ(n, std::strlen(text));
    ASSERT_EQ(text[kDottedAddressRoom], '#');
    ASSERT_EQ(DottedAddress(a), Ntop(a));
    ASSERT_EQ(ParseDottedAddress(DottedAddress(a)), a);
  }
}

// inet_aton's answer for the text up to its first NUL.
std::optional<uint32_t> Aton(const std::string& text) {
  in_addr a{};
  if (inet_aton(text.c_str(), &a) == 0) return std::nullopt;
  return ntohl(a.s_addr);
}

TEST(Coding, ParseDottedAddressAnswersAsInetAton) {
  // Only inputs are listed; the expected answers come from inet_aton at run time. Strings holding
  // a NUL give their length explicitly, as they would otherwise be cut there.
  const std::string cases[] = {
      "1.2.3.4",
      "0x7f.1",
      "127.1",
      "010.0.0.1",
      "4294967295",
      "4294967296",
      "1.2.3.256",
      "1.2.3.4 ",
      "",
      ".",
      "1..2",
      "0x",
      "1.2.3.4.5",
      "1.2.3.4\t",
      "1.2.3.4\n",
      "1.2.3.4\v",
      "1.2.3.4\f",
      "1.2.3.4\r",
      "1.2.3.4 junk",
      "1.2.3.4x",
      "1.2.3.4\xA0",
      " 1.2.3.4",
      "+1",
      "-1",
      "1.+2",
      "1.-2",
      "1. 2",
      "1 2",
      "1.2.3.",
      "0.0.0.0.",
      ".1.2.3",
      "08",
      "09.1",
      "0x1g",
      "0x.1",
      "1.0x",
      "1.2.3.0x",
      "0xg",
      "0X7F.1",
      "0xFf.0XfF.0xff.0xFF",
      "0x100000000",
      "0xffffffff",
      "0x0000000000000000000001",
      "00000000000000000000001",
      "99999999999999999999999",
      "18446744073709551615",
      "18446744073709551616",
      "0xffffffffffffffff",
      "037777777777",
      "040000000000",
      "01777777777",
      "0",
      "00",
      "0x0",
      "1.16777215",
      "1.16777216",
      "1.2.65535",
      "1.2.65536",
      "255.255.255.255",
      "256.1",
      "1.256.1",
      "0377.0xff.255.0",
      "0400.1",
      "0x100.1",
      "1.2.3.04",
      "1.2.3.08",
      "1.2e3",
      "1,2,3,4",
      "a.b.c.d",
      "1.2.3.4.",
      "1.2.3.4..",
      "\t1.2.3.4",
      "0x7f.0x0.0.1",
      std::string("1.2.3.4\0x", 9),
      std::string("1.2\0.3.4", 8),
      std::string("\0", 1),
  };
  // The parser gets the whole string while Aton stops at the first NUL, so they agree only if the
  // parser stops there too.
  for (const std::string& text : cases)
    EXPECT_EQ(ParseDottedAddress(text), Aton(text)) << '"' << text << '"';

  // A view ends the text where it ends, whatever follows in memory.
  const std::string longer = "1.2.3.45";
  // The view ends before the "5" that follows in memory; reading on would give 1.2.3.45.
  EXPECT_EQ(ParseDottedAddress(std::string_view(longer).substr(0, 7)), Aton("1.2.3.4"));
  EXPECT_EQ(ParseDottedAddress(std::string_view(longer).substr(0, 4)), Aton("1.2."));

  // inet_aton cannot run at compile time, so these values are written out. In "127.1" the last
  // number fills the three low bytes, and the leading 0 of "010" makes it octal 8.
  static_assert(ParseDottedAddress("127.1") == 0x7F000001u);
  static_assert(ParseDottedAddress("010.0.0.1") == 0x08000001u);
  static_assert(!ParseDottedAddress("1.2.3.256"));
}

TEST(Coding, ParseDottedAddressAgreesWithInetAtonOnRandomTexts) {
  std::mt19937 random(19);
  // Bytes that the grammar cares about, digits weighted up.
  const std::string_view alphabet = "0123456789012345678901.....xXafAF \t+-g";
  const char* const prefixes[] = {"", "0", "0x", "0X", "00"};
  int accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    // Up to five parts are made, one more than an address may have.
    const int parts = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < parts; ++p) {
      // About one separator in eight is a random character instead of a dot, which produces broken
      // texts close to valid ones.
      if (p) text.push_back(random() % 8 ? '.' : alphabet[random() % alphabet.size()]);
      text += prefixes[random() % 5];
      for (int n = static_cast<int>(random() % 5); n > 0; --n)
        text.push_back(alphabet[random() % alphabet.size()]);
    }
    const std::optional<uint32_t> expected = Aton(text);
    ASSERT_EQ(ParseDottedAddress(text), expected) << '"' << text << '"';
    if (expected) ++accepted;
  }
  // The generator must reach both answers often for the comparison to mean much.
  EXPECT_GT(accepted, 20000);
  EXPECT_LT(accepted, 180000);
}

}  // namespace
