/*
 * Converts between doubles and integers without ever casting a value outside the target's range,
 * which C++ leaves undefined. The rounding conversions pass through RoundHalfAway, then test for
 * NaN and the range limits before the cast. At 2^63 and above, the unsigned conversions work on
 * the double's bits instead.
 */
#include "common/numeric.h"

#include <cmath>

namespace {

constexpr uint64_t kDoubleExponentBits = 0x7FF0000000000000ull;
constexpr uint32_t kFloatExponentBits = 0x7F800000u;
constexpr uint64_t kDoubleFractionBits = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kTwoTo63 = 0x8000000000000000ull;
constexpr uint64_t kTwoTo63Bits = 0x43E0000000000000ull;  // the double 2^63

}  // namespace

bool DoubleIsNotFinite(double x) {
  return (std::bit_cast<uint64_t>(x) & kDoubleExponentBits) == kDoubleExponentBits;
}

bool FloatIsNotFinite(float x) {
  return (std::bit_cast<uint32_t>(x) & kFloatExponentBits) == kFloatExponentBits;
}

double FiniteOrCanonicalNan(double x) { return DoubleIsNotFinite(x) ? kCanonicalNan : x; }

double RoundHalfAway(double x) {
  // Beyond this limit adding 0.5 could change a whole number: 2^52 + 1 plus 0.5 is a tie that
  // rounds to 2^52 + 2.
  if (std::isnan(x) || std::fabs(x) > 4503599627370495.0) return x;
  if (x > 0) return std::floor(x + 0.5);
  // Mirrors the positive case: -2.5 gives -floor(3.0) = -3.
  if (x < 0) return -std::floor(0.5 - x);
  return 0.0;
}

int32_t DoubleToInt32(double x) {
  const double r = RoundHalfAway(x);
  if (std::isnan(r)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

uint32_t DoubleToUint32(double x) {
  const double r = RoundHalfAway(x);
  if (std::isnan(r) || r > 4294967295.0) return UINT32_MAX;
  if (r < 0) return 0;
  return static_cast<uint32_t>(r);
}

int64_t DoubleToInt64(double x) {
  const double r = RoundHalfAway(x);
  // Uses >= because INT64_MAX has no exact double; 2^63 itself must already saturate.
  if (std::isnan(r) || r >= 9223372036854775808.0) return INT64_MAX;
  if (r < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

uint64_t DoubleToUint64(double x) { return DoubleToUint64Sat(RoundHalfAway(x)); }

uint64_t DoubleToUint64Sat(double x) {
  // Comes before the sign test, so negative infinity gives UINT64_MAX, not 0.
  if (DoubleIsNotFinite(x)) return UINT64_MAX;
  if (x < 0) return 0;
  if (x > 18446744073709549568.0) return UINT64_MAX;
  if (x > 9223372036854774784.0) {
    // The exponent is that of 2^63, so the value is 2^63 plus the fraction
    // scaled up to bit 11.
    return kTwoTo63 + ((std::bit_cast<uint64_t>(x) & kDoubleFractionBits) << 11);
  }
  return static_cast<uint64_t>(x);
}

double Uint64ToDouble(uint64_t u) {
  if (u < kTwoTo63) return static_cast<double>(u);
  // Adds half a step of 2048 so that the shift rounds: 2^63 + 1024 becomes 2^63 + 2048.
  uint64_t above = (u - kTwoTo63) + 1024;
  // Keeps the shifted value within the 52 fraction bits, so the OR cannot disturb the exponent.
  if (above > kTwoTo63 - 1) above = kTwoTo63 - 1;
  return std::bit_cast<double>(kTwoTo63Bits | (above >> 11));
}
