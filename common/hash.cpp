#include "common/hash.h"

#include <chrono>
#include <cstring>

#include "common/no_destructor.h"

namespace {

uint64_t MakeSeed() noexcept {
  // Where the library is loaded and when the first hash is made: unknown to
  // a peer, and no call that can fail.
  static int here;
  const auto now =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return MixBits(MixBits(reinterpret_cast<uintptr_t>(&here)) ^ now);
}

// The folding multiply: both halves of the 128-bit product, xored. Texts are
// hashed 16 bytes per multiply, which matters as every key lookup hashes.
uint64_t Fold(uint64_t a, uint64_t b) noexcept {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kSecret0 = 0xA0761D6478BD642Full;
constexpr uint64_t kSecret1 = 0xE7037ED1A0B428DBull;
constexpr uint64_t kSecret2 = 0x8EBC6AF09C88C6E3ull;

uint64_t Load8(const char* p) noexcept {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}
uint64_t Load4(const char* p) noexcept {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

}  // namespace

uint64_t HashSeed() noexcept {
  static NoDestructor<uint64_t> seed(MakeSeed());
  return *seed;
}

uint64_t HashText(std::string_view text) noexcept { return HashText(text, HashSeed()); }

uint64_t HashText(std::string_view text, uint64_t seed) noexcept {
  const char* p = text.data();
  size_t n = text.size();
  const uint64_t start = seed ^ kSecret0;
  uint64_t state = start ^ Fold(n ^ kSecret1, start);
  for (; n > 16; n -= 16, p += 16) state = Fold(Load8(p) ^ kSecret1, Load8(p + 8) ^ state);
  // The last 1 to 16 bytes, as two words that may overlap.
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = Load8(p);
    b = Load8(p + n - 8);
  } else if (n >= 4) {
    a = Load4(p);
    b = Load4(p + n - 4);
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
  }
  return Fold(Fold(a ^ kSecret1, b ^ state) ^ kSecret2, text.size() ^ kSecret1);
}
