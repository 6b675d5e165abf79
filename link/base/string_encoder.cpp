/*
 * Implements both encoders: the UTF-8 one copies text unchanged, the ANSI one calls the shared
 * conversion functions, with encode and decode as opposite directions.
 */
#include "link/base/string_encoder.h"

#include <cstdlib>
#include <cstring>

#include "common/text_encoding.h"

namespace {

char* MallocCopy(const char* text) {
  if (!text) return nullptr;
  // The extra byte takes the terminating NUL along: "abc" needs 4 bytes.
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  // When malloc fails the copy is skipped and the caller gets NULL, just as for NULL text.
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

}  // namespace

void Utf8Encoder::encode(std::string& out, const std::string& in) const { out = in; }
void Utf8Encoder::decode(std::string& out, const std::string& in) const { out = in; }
char* Utf8Encoder::encodeDup(const char* text) const { return MallocCopy(text); }
char* Utf8Encoder::decodeDup(const char* text) const { return MallocCopy(text); }

void WinUnicodeEncoder::encode(std::string& out, const std::string& in) const {
  out = AnsiToUtf8(in);
}
void WinUnicodeEncoder::decode(std::string& out, const std::string& in) const {
  out = Utf8ToAnsi(in);
}
char* WinUnicodeEncoder::encodeDup(const char* text) const { return ConvertDup(text, kAnsiToUtf8); }
char* WinUnicodeEncoder::decodeDup(const char* text) const { return ConvertDup(text, kUtf8ToAnsi); }
// Not part of IStringEncoder, so callers need the concrete type; the input is ANSI text, not
// UTF-8.
void WinUnicodeEncoder::toWide(std::u16string& out, const std::string& in) const {
  out = AnsiToWide(in);
}
void WinUnicodeEncoder::fromWide(std::string& out, const std::u16string& in) const {
  out = WideToAnsi(in);
}
