// Text conversion between UTF-8, UTF-16 and the host's ANSI code page.
//
// The ANSI code page is named by the environment variable TICKETLINK_CODEPAGE
// (an iconv name, default "CP1252"), read once per process. Conversions of
// valid text to and from the code page never fail: a character the code page
// cannot hold becomes "?", and a byte that the code page leaves undefined maps
// to the Unicode character of the same number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace port {

// Strict UTF-8 decoding: overlong forms, surrogates, values above U+10FFFF
// and truncated sequences make it fail.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Never fails: an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Code-page bytes to UTF-16; never fails.
std::u16string AnsiToUtf16(std::string_view text);

// UTF-16 to code-page bytes; never fails.
std::string Utf16ToAnsi(std::u16string_view text);

// The iconv name of the code page in force.
const std::string& AnsiCodePageName();

}  // namespace port
