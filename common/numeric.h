// Numeric conversions shared by the ticket store, its streams and its files.
// Doubles are rounded half away from zero and then saturated to the target
// range. Every conversion is defined for every input, NaN included; none of
// them throws.
#pragma once

#include <bit>
#include <cstdint>

// The one NaN that the ticket store, its streams and the collector keep: the
// quiet NaN with the bits 0x7FF8000000000000. Any NaN or infinity becomes it.
inline constexpr uint64_t kCanonicalNanBits = 0x7FF8000000000000ull;
inline constexpr double kCanonicalNan = std::bit_cast<double>(kCanonicalNanBits);

// True when every exponent bit is set: a NaN of any payload or an infinity.
bool DoubleIsNotFinite(double x);
bool FloatIsNotFinite(float x);

// x itself when it is finite, otherwise kCanonicalNan.
double FiniteOrCanonicalNan(double x);

// Rounds half away from zero. Values beyond 2^52 - 1 in magnitude are whole
// already and come back unchanged (infinities too); a NaN comes back as it
// went in; 0 and -0 give +0. The sum x + 0.5 is formed in double precision,
// so 0.49999999999999994 gives 1.
double RoundHalfAway(double x);

// RoundHalfAway, then saturated to the target range. A NaN gives
// INT32_MIN (0x80000000), UINT32_MAX, INT64_MAX and UINT64_MAX respectively:
// the readings that the ticket store promises for a stored NaN.
int32_t DoubleToInt32(double x);
uint32_t DoubleToUint32(double x);
int64_t DoubleToInt64(double x);
uint64_t DoubleToUint64(double x);  // DoubleToUint64Sat(RoundHalfAway(x))

// Without rounding: NaN and infinities give UINT64_MAX, negatives 0, values
// from 2^64 up UINT64_MAX, values from 2^63 up exactly, anything else is
// truncated towards zero.
uint64_t DoubleToUint64Sat(double x);

// Below 2^63 the nearest double (ties to even). From 2^63 up the value is
// rounded to a multiple of 2048 with ties upwards and never exceeds
// 18446744073709549568.0, the largest double below 2^64.
double Uint64ToDouble(uint64_t u);
