#include "common/best_double.h"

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

}  // namespace

void BestDouble::AppendTo(std::string& out) const {
  if (DoubleIsNotFinite(value)) {
    out += "1.#QNAN";
    return;
  }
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
