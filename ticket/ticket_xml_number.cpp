#include "ticket/ticket_xml_number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/no_destructor.h"

namespace {

bool IsStreamSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsStreamSpace(text[i])) ++i;
  return text.substr(i);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of text as a magnitude: `overflow` when it is above
// limit (the magnitude that the sign allows). False without a digit.
bool ReadMagnitude(std::string_view text, uint64_t limit, uint64_t& magnitude, bool& overflow) {
  magnitude = 0;
  overflow = false;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (overflow) continue;
    if (magnitude > (limit - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  return i > 0;
}

// The sign and the rest of the text after it.
bool TakeSign(std::string_view& text) {
  if (text.empty() || (text[0] != '-' && text[0] != '+')) return false;
  const bool negative = text[0] == '-';
  text.remove_prefix(1);
  return negative;
}

struct CLocale {
  locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
};

}  // namespace

int64_t TICKET_XmlReadInt64(std::string_view text) {
  text = SkipSpace(text);
  const bool negative = TakeSign(text);
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude;
  bool overflow;
  if (!ReadMagnitude(text, limit, magnitude, overflow)) return 0;
  if (overflow)
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int32_t TICKET_XmlReadInt32(std::string_view text) {
  // A stream reads an int as a long and then narrows it, saturating.
  const int64_t v = TICKET_XmlReadInt64(text);
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

uint64_t TICKET_XmlReadUint64(std::string_view text) {
  text = SkipSpace(text);
  const bool negative = TakeSign(text);
  uint64_t magnitude;
  bool overflow;
  if (!ReadMagnitude(text, std::numeric_limits<uint64_t>::max(), magnitude, overflow)) return 0;
  if (overflow) return std::numeric_limits<uint64_t>::max();
  return negative ? 0 - magnitude : magnitude;
}

double TICKET_XmlReadDouble(std::string_view text) {
  text = SkipSpace(text);
  // The run that the stream takes: [sign] digits ['.' digits] [e [sign] digits],
  // the exponent only once a digit was seen.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, dot = false, exponent = false;
  while (i < text.size()) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !dot && !exponent) {
      dot = true;
    } else if ((c == 'e' || c == 'E') && !exponent && digits) {
      exponent = true;
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) ++i;
    } else {
      break;
    }
    ++i;
  }
  if (!digits) return 0;
  // from_chars rounds as strtod does (to the nearest double) and takes the
  // same runs but for a leading '+'. Whatever it does not take whole, or
  // finds out of range, goes to strtod, which says what those give.
  {
    double v;
    const char* const end = text.data() + i;
    const std::from_chars_result r = std::from_chars(text.data(), end, v);
    if (r.ec == std::errc() && r.ptr == end) return v;
  }
  // strtod in the C locale, on the run alone, which it must take whole.
  char small[64];
  std::string large;
  char* run = small;
  if (i < sizeof small) {
    text.copy(small, i);
    small[i] = '\0';
  } else {
    large.assign(text.substr(0, i));
    run = large.data();
  }
  static NoDestructor<CLocale> c;
  char* end = nullptr;
  const double v = strtod_l(run, &end, c->locale);
  if (end != run + i) return 0;
  if (std::isinf(v))
    return v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  return v;
}
