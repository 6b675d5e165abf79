// The number text of a double in ticket files: at most 17 significant digits,
// fixed notation for exponents 0 to maxFixedExp, engineering notation (an
// exponent that is a multiple of three) otherwise, trailing zeros of the
// mantissa removed. Independent of the process locale.
//   1.5 -> "1.5"   0.5 -> "500.e-003"   3e9 -> "3.e+09"   NaN -> "1.#QNAN"
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct BestDouble {
  double value;
  int32_t maxFixedExp;

  // Appends the text to out. Numbers below the smallest normal double in
  // magnitude (zeros, subnormals) keep the full "%.16e" form.
  void AppendTo(std::string& out) const;
};

std::ostream& operator<<(std::ostream& os, const BestDouble& bd);
