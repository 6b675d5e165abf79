/*
 * Checks the rounding, clamping and NaN handling of common/numeric.h with tables of inputs at the
 * edges where results change. The conversions from double to integers share one pattern: round or
 * truncate, clamp to the target's range, and give a fixed result for NaN. Many inputs sit around
 * powers of two where doubles grow coarser or a target type ends. Where == cannot tell values
 * apart, as with signed zeros and NaNs, bit patterns are compared.
 */
#include "common/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::bit_cast<double>(0x7FF8000000000000ull);
const double kNanPayload = std::bit_cast<double>(0xFFF4000000000123ull);  // negative, signalling
constexpr double kBelowHalf = 0.49999999999999994;  // largest double below 0.5
constexpr double kTwo52 = 4503599627370496.0;
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;
// 2^63 - 1024: doubles just below 2^63 lie 1024 apart, and those just below 2^64 lie 2048 apart.
constexpr double kBelowTwo63 = 9223372036854774784.0;
constexpr double kBelowTwo64 = 18446744073709549568.0;
constexpr double kTwo64 = 18446744073709551616.0;

// Needed because == calls 0.0 and -0.0 equal and a NaN unequal to itself.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

TEST(Numeric, CanonicalNanIsTheQuietNan) {
  EXPECT_EQ(Bits(kCanonicalNan), 0x7FF8000000000000ull);
  EXPECT_TRUE(std::isnan(kCanonicalNan));
  // Both infinities and NaNs of either sign collapse to one pattern, whatever their payload.
  for (double x : {kInf, -kInf, kNanPayload, -kCanonicalNan})
    EXPECT_EQ(Bits(FiniteOrCanonicalNan(x)), kCanonicalNanBits);
  for (double x : {0.0, -0.0, 1.5, -std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min()})
    EXPECT_EQ(Bits(FiniteOrCanonicalNan(x)), Bits(x)) << x;
}

TEST(Numeric, NotFiniteTestsTheExponentBits) {
  struct Case {
    uint64_t bits;
    bool notFinite;
  } doubles[] = {
      {0x0000000000000000ull, false}, {0x8000000000000000ull, false},
      {0x3FF0000000000000ull, false}, {0x7FEFFFFFFFFFFFFFull, false},
      {0x0000000000000001ull, false}, {0x7FF0000000000000ull, true},
      {0xFFF0000000000000ull, true},  {0x7FF8000000000000ull, true},
      {0x7FF0000000000001ull, true},  {0xFFFFFFFFFFFFFFFFull, true},
      {0x7FE0000000000000ull, false},
  };
  // Not finite means that all 11 exponent bits are set: 0x7FF0000000000000 is infinity,
  // 0x7FE0000000000000 still a finite number. Failures print the bits because NaNs can print
  // alike.
  for (const Case& c : doubles)
    EXPECT_EQ(DoubleIsNotFinite(std::bit_cast<double>(c.bits)), c.notFinite) << std::hex << c.bits;
  struct FloatCase {
    uint32_t bits;
    bool notFinite;
  } floats[] = {
      {0x00000000u, false}, {0x7F7FFFFFu, false}, {0x00000001u, false}, {0x7F800000u, true},
      {0xFF800000u, true},  {0x7FC00000u, true},  {0x7F800001u, true},  {0xBF800000u, false},
  };
  // The same rule with the 8 exponent bits of a float: 0x7F7FFFFF is the largest finite value.
  for (const FloatCase& c : floats)
    EXPECT_EQ(FloatIsNotFinite(std::bit_cast<float>(c.bits)), c.notFinite) << std::hex << c.bits;
}

TEST(Numeric, RoundHalfAway) {
  struct Case {
    double in, out;
  } cases[] = {
      {0.5, 1.0},
      {-0.5, -1.0},
      {2.5, 3.0},
      {-2.5, -3.0},
      {1.4, 1.0},
      {-1.4, -1.0},
      {kBelowHalf, 1.0},  // x + 0.5 rounds up to 1 in double precision
      {-kBelowHalf, -1.0},
      {1.4999999999999998, 1.0},
      {4503599627370494.5, 4503599627370495.0},
      {4503599627370495.0, 4503599627370495.0},  // 2^52 - 1, still rounded
      {kTwo52 + 1, kTwo52 + 1},                  // returned unchanged from here on
      {-kTwo52 - 1, -kTwo52 - 1},
      {kTwo63, kTwo63},
      {kInf, kInf},
      {-kInf, -kInf},
  };
  // Halves move away from zero, 2.5 to 3 and -2.5 to -3. From 2^52 up a double has no fraction, so
  // there is nothing to round.
  for (const Case& c : cases) EXPECT_EQ(RoundHalfAway(c.in), c.out) << c.in;
  // -0.0 loses its sign: both zeros give all-zero bits, while the NaN below keeps its own bits.
  for (double zero : {0.0, -0.0}) EXPECT_EQ(Bits(RoundHalfAway(zero)), 0u);
  EXPECT_EQ(RoundHalfAway(-0.3), 0.0);
  EXPECT_EQ(Bits(RoundHalfAway(kNanPayload)), Bits(kNanPayload));
}

TEST(Numeric, DoubleToInt32SaturatesAfterRounding) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {kBelowHalf, 1},
      {-0.0, 0},
      {3e10, INT32_MAX},
      {-3e10, INT32_MIN},
      {2147483646.5, 2147483647},
      {2147483647.4, 2147483647},
      {2147483647.5, INT32_MAX},  // rounds to 2^31
      {-2147483647.5, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483648.5, INT32_MIN},
      {kInf, INT32_MAX},
      {-kInf, INT32_MIN},
      {kNan, INT32_MIN},
      {kNanPayload, INT32_MIN},
  };
  // The range is applied to the rounded value: 2147483647.4 becomes 2147483647 and fits, while
  // 2147483647.5 is clamped. NaN gives the minimum, unlike in the other integer conversions here.
  for (const Case& c : cases) EXPECT_EQ(DoubleToInt32(c.in), c.out) << c.in;
}

TEST(Numeric, DoubleToUint32SaturatesAfterRounding) {
  struct Case {
    double in;
    uint32_t out;
  } cases[] = {
      {-1.0, 0u},
      {-0.4, 0u},
      {-0.5, 0u},
      {0.5, 1u},
      {4294967294.5, 4294967295u},
      {4294967295.4, UINT32_MAX},
      {4294967295.5, UINT32_MAX},
      {1e300, UINT32_MAX},
      {kInf, UINT32_MAX},
      {-kInf, 0u},
      {kNan, UINT32_MAX},
      {kNanPayload, UINT32_MAX},
  };
  // -0.5 rounds to -1 and is clamped to 0, as is minus infinity; NaN gives the maximum.
  for (const Case& c : cases) EXPECT_EQ(DoubleToUint32(c.in), c.out) << c.in;
}

TEST(Numeric, DoubleToInt64SaturatesAfterRounding) {
  struct Case {
    double in;
    int64_t out;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {kTwo53, 9007199254740992},
      {-kTwo53, -9007199254740992},
      {kBelowTwo63, 9223372036854774784},
      {kTwo63, INT64_MAX},
      {-kTwo63, INT64_MIN},
      {-9223372036854777856.0, INT64_MIN},  // the next double below -2^63
      {kInf, INT64_MAX},
      {-kInf, INT64_MIN},
      {kNan, INT64_MAX},
      {kNanPayload, INT64_MAX},
  };
  // 2^63 is one more than INT64_MAX and is clamped, while -2^63 is INT64_MIN exactly.
  for (const Case& c : cases) EXPECT_EQ(DoubleToInt64(c.in), c.out) << c.in;
}

TEST(Numeric, DoubleToUint64) {
  struct Case {
    double in;
    // Drops the fraction, so 1.9 gives 1 where the rounding version gives 2.
    uint64_t saturated;  // DoubleToUint64Sat
    uint64_t rounded;    // DoubleToUint64
  } cases[] = {
      {1.9, 1, 2},
      {1.4, 1, 1},
      {kBelowHalf, 0, 1},
      {-0.5, 0, 0},
      {-0.0, 0, 0},
      {-1.0, 0, 0},
      {kTwo53 + 2, 9007199254740994ull, 9007199254740994ull},
      {kBelowTwo63, 9223372036854774784ull, 9223372036854774784ull},
      {kTwo63, 0x8000000000000000ull, 0x8000000000000000ull},
      {kTwo63 + 2048, 0x8000000000000800ull, 0x8000000000000800ull},
      {kBelowTwo64, 18446744073709549568ull, 18446744073709549568ull},
      {kTwo64, UINT64_MAX, UINT64_MAX},
      {1e300, UINT64_MAX, UINT64_MAX},
      {kInf, UINT64_MAX, UINT64_MAX},
      {-kInf, UINT64_MAX, UINT64_MAX},
      {kNan, UINT64_MAX, UINT64_MAX},
      {kNanPayload, UINT64_MAX, UINT64_MAX},
  };
  // The finite negatives give 0, but minus infinity gives UINT64_MAX, like NaN and plus infinity.
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleToUint64Sat(c.in), c.saturated) << c.in;
    EXPECT_EQ(DoubleToUint64(c.in), c.rounded) << c.in;
  }
}

TEST(Numeric, Uint64ToDouble) {
  struct Case {
    uint64_t in;
    double out;
  } cases[] = {
      {0, 0.0},
      {9007199254740993ull, kTwo53},      // tie below 2^63: to even
      {9007199254740995ull, kTwo53 + 4},  // tie below 2^63: to even
      {0x7FFFFFFFFFFFFFFFull, kTwo63},    // ordinary conversion rounds up
      {0x8000000000000000ull, kTwo63},
      {0x8000000000000000ull + 1023, kTwo63},
      {0x8000000000000000ull + 1024, kTwo63 + 2048},  // tie from 2^63 up: upwards
      {0x8000000000000000ull + 5120, kTwo63 + 6144},  // ties to even would give 2^63 + 4096
      {0x8000000000000000ull + 2048, kTwo63 + 2048},
      {0xFFFFFFFFFFFFF7FFull, kBelowTwo64},
      {UINT64_MAX, kBelowTwo64},  // never 2^64
  };
  // From 2^63 up doubles lie 2048 apart, so 2^63 + 5120 is two and a half steps and goes up to
  // three, 6144. UINT64_MAX is nearest to 2^64 but stays one step below, so the result still fits
  // the integer type.
  for (const Case& c : cases) EXPECT_EQ(Uint64ToDouble(c.in), c.out) << c.in;
  // From 2^63 up the conversion and DoubleToUint64Sat round-trip multiples of 2048.
  for (uint64_t m : {0ull, 1ull, 12345ull, (1ull << 52) - 1}) {
    // The top bit and the 52 bits of m fill the 53 bits of a double and the low 11 are zero, so no
    // rounding occurs; the largest m gives 2^64 - 2048.
    const uint64_t u = 0x8000000000000000ull + (m << 11);
    EXPECT_EQ(DoubleToUint64Sat(Uint64ToDouble(u)), u) << m;
  }
}

}  // namespace
