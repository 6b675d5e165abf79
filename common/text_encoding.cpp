/*
 * Converts texts between the ANSI code page and UTF-8, with UTF-16 as the step between. Convert
 * does the work for the buffer functions and the std::string functions, which differ in how they
 * fail: the former return NULL, the latter the input unconverted. ConvertDup first scans for bytes
 * that need conversion and simply copies a text that has none.
 */
#include "common/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/codepage.h"

namespace {

// Entry b is 1 when a text holding byte b needs conversion.
constexpr std::array<unsigned char, 256> MakeNeedsConversionTable() {
  std::array<unsigned char, 256> table{};
  for (int b = 1; b < 256; ++b) table[b] = (b < 0x20 || b >= 0x7F) ? 1 : 0;
  // Tab, line feed, form feed and carriage return pass as plain text; the other control
  // characters, 0x0B included, count as needing conversion.
  for (int b : {0x09, 0x0A, 0x0C, 0x0D}) table[b] = 0;
  return table;
}

constexpr std::array<unsigned char, 256> needsConversionTable = MakeNeedsConversionTable();

// Only invalid UTF-8 gives nullopt. Any direction other than kAnsiToUtf8 is taken as UTF-8 to
// ANSI.
std::optional<std::string> Convert(std::string_view src, int direction) {
  if (direction == kAnsiToUtf8) return port::Utf16ToUtf8(port::AnsiToUtf16(src));
  std::optional<std::u16string> wide = port::Utf8ToUtf16(src);
  if (!wide) return std::nullopt;
  return port::Utf16ToAnsi(*wide);
}

char* ConvertIntoBuffer(char* dest, const char* src, size_t destSize, int direction) {
  // Leaves an empty text behind on failure. It also means src must not start at dest, since src is
  // read afterwards.
  if (destSize > 0) dest[0] = '\0';
  std::optional<std::string> out = Convert(src, direction);
  // The NUL counts: a result of 5 bytes needs a destSize of 6. Nothing is cut to fit.
  if (!out || out->size() + 1 > destSize) return nullptr;
  std::memcpy(dest, out->c_str(), out->size() + 1);
  return dest;
}

// The view points into text, which must outlive it.
std::string_view UpToNul(const std::string& text) { return std::string_view(text.c_str()); }

}  // namespace

bool NeedsConversion(const char* text) {
  for (auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (needsConversionTable[*p]) return true;
  return false;
}

size_t ConvertBufferSize(const char* text) { return 4 * std::strlen(text) + 4; }

// The caller releases the result with free(). NULL comes back for a NULL text, failed allocation
// or failed conversion.
char* ConvertDup(const char* text, int direction) {
  if (!text) return nullptr;
  if (NeedsConversion(text)) {
    const size_t size = ConvertBufferSize(text);
    char* buffer = static_cast<char*>(std::malloc(size));
    if (!buffer) return nullptr;
    char* done = direction == kAnsiToUtf8 ? AnsiToUtf8Buffer(buffer, text, size)
                                          : Utf8ToAnsiBuffer(buffer, text, size);
    if (!done) std::free(buffer);
    return done;
  }
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

char* AnsiToUtf8Buffer(char* dest, const char* src, size_t destSize) {
  return ConvertIntoBuffer(dest, src, destSize, kAnsiToUtf8);
}

char* Utf8ToAnsiBuffer(char* dest, const char* src, size_t destSize) {
  return ConvertIntoBuffer(dest, src, destSize, kUtf8ToAnsi);
}

std::string AnsiToUtf8(const std::string& text) {
  std::string_view in = UpToNul(text);
  return Convert(in, kAnsiToUtf8).value_or(std::string(in));
}

std::string Utf8ToAnsi(const std::string& text) {
  std::string_view in = UpToNul(text);
  return Convert(in, kUtf8ToAnsi).value_or(std::string(in));
}

std::u16string AnsiToWide(const std::string& text) { return port::AnsiToUtf16(UpToNul(text)); }

std::string WideToAnsi(const std::u16string& text) {
  return port::Utf16ToAnsi(std::u16string_view(text.c_str()));
}

void ReplaceChar(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
}

// An empty text gives -1, hence the signed type.
ptrdiff_t LastCharIndex(const std::string& text) { return static_cast<ptrdiff_t>(text.size()) - 1; }
