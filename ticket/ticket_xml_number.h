// The numbers of ticket files: value texts read as a std::istream imbued
// with the classic locale reads them with operator>>, without a stream.
//   - White space (" \t\n\v\f\r") before the number is skipped.
//   - Integers: an optional '+' or '-', then decimal digits, as many as there
//     are; what follows is left. No digit gives 0. A number beyond the type
//     saturates (int32 through int64: "99999999999" is INT32_MAX); an
//     unsigned type takes a '-' as negation modulo 2^64 ("-1" is UINT64_MAX).
//   - Doubles: the longest run of an optional sign, digits, one '.', digits,
//     and an exponent ('e' or 'E', an optional sign, digits) once a digit was
//     seen; it must read as a whole decimal number ("1e" gives 0), rounded to
//     nearest; a magnitude beyond the range gives +-DBL_MAX.
#pragma once

#include <cstdint>
#include <string_view>

int32_t TICKET_XmlReadInt32(std::string_view text);
int64_t TICKET_XmlReadInt64(std::string_view text);
uint64_t TICKET_XmlReadUint64(std::string_view text);
double TICKET_XmlReadDouble(std::string_view text);
