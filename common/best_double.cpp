#include "common/best_double.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "common/numeric.h"

namespace {

constexpr double kSmallestNormal = 2.2250738585072014e-308;

// Moves the '.' at position dot `places` characters to the right.
void MoveDot(char* text, size_t dot, int places) {
  for (int i = 0; i < places; ++i) std::swap(text[dot + i], text[dot + i + 1]);
}

// A number of one to six integer digits and a fraction in 1024ths holds at
// most 16 significant digits, which "%.16e" gives exactly: in fixed notation
// its text is the integer, '.', and the decimal digits of the fraction.
// Appends that text and answers true for such a number, else false.
bool AppendExactFixed(std::string& out, double value, int32_t maxFixedExp) {
  constexpr double kBelow[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  if (maxFixedExp < 0) return false;
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1 && magnitude < kBelow[std::min(maxFixedExp, 5)])) return false;
  const double scaled = magnitude * 1024;  // exact: a power of two
  const auto units = static_cast<uint64_t>(scaled);
  if (static_cast<double>(units) != scaled) return false;
  char s[32];
  char* p = s;
  if (value < 0) *p++ = '-';
  p = std::to_chars(p, s + sizeof s, units >> 10).ptr;
  *p++ = '.';
  // n/1024 is n * 5^10 / 10^10: ten decimal places, trailing zeros dropped.
  uint64_t fraction = (units & 1023) * 9765625;
  if (fraction) {
    int places = 10;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --places;
    }
    for (int i = places; i-- > 0; fraction /= 10) p[i] = static_cast<char>('0' + fraction % 10);
    p += places;
  }
  out.append(s, p);
  return true;
}

}  // namespace

void BestDouble::AppendTo(std::string& out) const {
  if (DoubleIsNotFinite(value)) {
    out += "1.#QNAN";
    return;
  }
  if (AppendExactFixed(out, value, maxFixedExp)) return;
  // "%.16e" without the locale: d.dddddddddddddddde[+-]xx[x]
  char s[40];
  const std::to_chars_result r =
      std::to_chars(s, s + sizeof s, value, std::chars_format::scientific, 16);
  size_t length = static_cast<size_t>(r.ptr - s);
  if (std::fabs(value) < kSmallestNormal) {
    out.append(s, length);
    return;
  }
  const std::string_view text(s, length);
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos)
    throw std::logic_error("operator<< (std::ostream& os, const BestDouble& bd): missing '.'");
  const size_t exp = text.rfind('e');
  if (exp == std::string_view::npos)
    throw std::logic_error("operator<< (std::ostream& os, const BestDouble& bd): missing 'e'");
  // The exponent: a sign, then digits up to the end of the text.
  int magnitude = 0;
  std::from_chars(s + exp + 2, s + length, magnitude);
  const int x = s[exp + 1] == '-' ? -magnitude : magnitude;

  size_t end;
  if (x >= 0 && x <= maxFixedExp) {
    length = exp;
    MoveDot(s, dot, x);
    end = length;
  } else {
    const int shift = ((x % 3) + 3) % 3;
    if (shift > 0) {
      MoveDot(s, dot, shift);
      // The sign stays; the digits become |x - shift|, at least three of them.
      const std::to_chars_result digits =
          std::to_chars(s + exp + 2, s + sizeof s, std::abs(x - shift));
      size_t written = static_cast<size_t>(digits.ptr - (s + exp + 2));
      if (written < 3) {
        const size_t pad = 3 - written;
        for (size_t i = written; i-- > 0;) s[exp + 2 + pad + i] = s[exp + 2 + i];
        for (size_t i = 0; i < pad; ++i) s[exp + 2 + i] = '0';
        written = 3;
      }
      length = exp + 2 + written;
    }
    end = exp;
  }
  size_t keep = end;
  while (keep > 0 && s[keep - 1] == '0') --keep;
  out.append(s, keep);
  out.append(s + end, length - end);
}

std::ostream& operator<<(std::ostream& os, const BestDouble& bd) {
  std::string text;
  bd.AppendTo(text);
  return os << text;
}
