// Byte-level coding shared by the streams, the host records and the
// services: fixed-width integers at unaligned addresses in either byte order,
// NUL-ended texts in fixed fields, and IPv4 addresses in dotted form.
//
// Everything here is inline: the loads and stores sit on the ticket streams'
// hot paths and compile to a plain move (plus a byte swap where the order
// differs from the host's).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// ---- Byte order -----------------------------------------------------------

constexpr uint16_t ByteSwap16(uint16_t v) { return __builtin_bswap16(v); }
constexpr uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

// A T at p in host byte order; p needs no alignment.
template <typename T>
inline T LoadUnaligned(const void* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Writes value's bytes at p in host byte order; p needs no alignment.
template <typename T>
inline void StoreUnaligned(void* p, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &value, sizeof value);
}

namespace coding_internal {

inline constexpr bool kHostIsLittle = std::endian::native == std::endian::little;
static_assert(kHostIsLittle || std::endian::native == std::endian::big);

constexpr uint16_t Swap(uint16_t v) { return ByteSwap16(v); }
constexpr uint32_t Swap(uint32_t v) { return ByteSwap32(v); }
constexpr uint64_t Swap(uint64_t v) { return ByteSwap64(v); }

// Between host order and the order named by `little`; the same swap both ways.
template <bool little, typename T>
constexpr T Order(T v) {
  if constexpr (little == kHostIsLittle) {
    return v;
  } else {
    return Swap(v);
  }
}

}  // namespace coding_internal

// The unsigned integer of 2, 4 or 8 bytes at p, most significant byte first
// (Big) or last (Little). p needs no alignment.
inline uint16_t LoadBig16(const void* p) {
  return coding_internal::Order<false>(LoadUnaligned<uint16_t>(p));
}
inline uint32_t LoadBig32(const void* p) {
  return coding_internal::Order<false>(LoadUnaligned<uint32_t>(p));
}
inline uint64_t LoadBig64(const void* p) {
  return coding_internal::Order<false>(LoadUnaligned<uint64_t>(p));
}
inline uint16_t LoadLittle16(const void* p) {
  return coding_internal::Order<true>(LoadUnaligned<uint16_t>(p));
}
inline uint32_t LoadLittle32(const void* p) {
  return coding_internal::Order<true>(LoadUnaligned<uint32_t>(p));
}
inline uint64_t LoadLittle64(const void* p) {
  return coding_internal::Order<true>(LoadUnaligned<uint64_t>(p));
}

// Writes v into the 2, 4 or 8 bytes at p in the named order. p needs no
// alignment.
inline void StoreBig16(void* p, uint16_t v) { StoreUnaligned(p, coding_internal::Order<false>(v)); }
inline void StoreBig32(void* p, uint32_t v) { StoreUnaligned(p, coding_internal::Order<false>(v)); }
inline void StoreBig64(void* p, uint64_t v) { StoreUnaligned(p, coding_internal::Order<false>(v)); }
inline void StoreLittle16(void* p, uint16_t v) {
  StoreUnaligned(p, coding_internal::Order<true>(v));
}
inline void StoreLittle32(void* p, uint32_t v) {
  StoreUnaligned(p, coding_internal::Order<true>(v));
}
inline void StoreLittle64(void* p, uint64_t v) {
  StoreUnaligned(p, coding_internal::Order<true>(v));
}

// ---- Fixed text fields ----------------------------------------------------
//
// A field of `room` bytes holds a text that ends at its first NUL, or at the
// end of the room when the writer left none.

namespace coding_internal {

constexpr size_t StoreField(char* field, size_t room, std::string_view text) {
  if (room == 0) return 0;
  const size_t n = text.size() < room - 1 ? text.size() : room - 1;
  std::char_traits<char>::copy(field, text.data(), n);
  field[n] = '\0';
  return n;
}

constexpr std::string_view LoadField(const char* field, size_t room) {
  size_t n = 0;
  if (std::is_constant_evaluated()) {
    // Not through a pointer test: sanitizer builds cannot fold one here.
    while (n < room && field[n] != '\0') ++n;
  } else {
    const void* nul = std::memchr(field, '\0', room);
    n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : room;
  }
  return std::string_view(field, n);
}

}  // namespace coding_internal

// Copies text into the field: its first room - 1 bytes at most, then a NUL,
// so the text always ends inside the room. Bytes after the NUL keep what they
// held; a room of 0 is left untouched. Returns the text bytes copied.
inline size_t StoreFieldText(void* field, size_t room, std::string_view text) {
  return coding_internal::StoreField(static_cast<char*>(field), room, text);
}
template <size_t N>
constexpr size_t StoreFieldText(char (&field)[N], std::string_view text) {
  return coding_internal::StoreField(field, N, text);
}

// The field's text: up to its first NUL, or all `room` bytes when it has
// none (as strnlen measures). The view points into the field.
inline std::string_view LoadFieldText(const void* field, size_t room) {
  return coding_internal::LoadField(static_cast<const char*>(field), room);
}
template <size_t N>
constexpr std::string_view LoadFieldText(const char (&field)[N]) {
  return coding_internal::LoadField(field, N);
}

// ---- Dotted IPv4 addresses ------------------------------------------------
//
// An address is a uint32_t whose high byte is the first octet (host order,
// as gSOAP's ip fields hold it).

// "255.255.255.255" and its NUL.
inline constexpr size_t kDottedAddressRoom = 16;

// Writes "a.b.c.d" (decimal octets, no leading zeros) and a NUL into out,
// which must hold kDottedAddressRoom bytes. Returns the text's length.
constexpr size_t FormatDottedAddress(uint32_t address, char* out) {
  char* p = out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned octet = (address >> shift) & 0xFF;
    if (octet >= 100) *p++ = static_cast<char>('0' + octet / 100);
    if (octet >= 10) *p++ = static_cast<char>('0' + octet / 10 % 10);
    *p++ = static_cast<char>('0' + octet % 10);
    if (shift != 0) *p++ = '.';
  }
  *p = '\0';
  return static_cast<size_t>(p - out);
}

inline std::string DottedAddress(uint32_t address) {
  char text[kDottedAddressRoom];
  return std::string(text, FormatDottedAddress(address, text));
}

// Reads an address as inet_aton does: "a.b.c.d", "a.b.c", "a.b" or "a",
// each part a C number (0x or 0X hex, a leading 0 octal, else decimal). Each
// part but the last is one octet; the last fills the remaining low bytes
// ("127.1" is 127.0.0.1). No sign or space may lead a part. The address ends
// at the end of the text, at a NUL or at an ASCII white-space character, and
// what follows it is not looked at ("1.2.3.4 x" is 1.2.3.4); any other
// trailing byte, an empty part and a part out of its range give nullopt.
constexpr std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
  // Past the text reads as NUL, which ends the address like a NUL inside it.
  auto at = [text](size_t i) -> char { return i < text.size() ? text[i] : '\0'; };
  auto digit = [](char c) -> unsigned {  // 99 for a byte that is no digit
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
  };
  // Larger than any part; a long run of digits saturates here.
  constexpr uint64_t kTooLarge = uint64_t{1} << 32;
  uint32_t leading = 0;  // the octets before the last part
  int dots = 0;
  size_t i = 0;
  uint64_t value = 0;
  for (;;) {
    if (digit(at(i)) > 9) return std::nullopt;
    unsigned base = 10;
    if (at(i) == '0') {
      base = 8;  // the 0 counts as an octal digit
      // "0x" without a hex digit after it is the number 0 followed by 'x'.
      if ((at(i + 1) == 'x' || at(i + 1) == 'X') && digit(at(i + 2)) < 16) {
        base = 16;
        i += 2;
      }
    }
    value = 0;
    for (unsigned d; (d = digit(at(i))) < base; ++i) {
      value = value * base + d;
      if (value > kTooLarge) value = kTooLarge;
    }
    if (at(i) != '.') break;
    if (dots == 3 || value > 0xFF) return std::nullopt;
    leading |= static_cast<uint32_t>(value) << (24 - 8 * dots);
    ++dots;
    ++i;
  }
  const char end = at(i);
  if (end != '\0' && end != ' ' && (end < '\t' || end > '\r')) return std::nullopt;
  if (value > (uint64_t{0xFFFFFFFF} >> (8 * dots))) return std::nullopt;
  return leading | static_cast<uint32_t>(value);
}
