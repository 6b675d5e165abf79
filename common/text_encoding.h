// Conversion between UTF-8, the text inside the library, and the host's ANSI
// code page, always through UTF-16. Text that holds only printable ASCII and
// TAB, LF, FF, CR is the same in both and is never converted.
#pragma once

#include <cstddef>
#include <string>

// Whether a byte before the NUL needs code-page conversion; false for "".
bool NeedsConversion(const char* text);

// The fixed size of a converted text's buffer: 4 x strlen(text) + 4.
size_t ConvertBufferSize(const char* text);

enum ConvertDirection : int {
  kAnsiToUtf8 = 0,
  kUtf8ToAnsi = 1,  // any value other than 0 means this
};

// A malloc'ed converted copy (free() it). A text that needs no conversion is
// copied unchanged. NULL for NULL, and when allocation or conversion fails.
char* ConvertDup(const char* text, int direction);

// Convert into the caller's buffer: dest on success, NULL on failure (invalid
// input, or a result that does not fit destSize with its NUL). dest starts
// with NUL in every case.
char* AnsiToUtf8Buffer(char* dest, const char* src, size_t destSize);
char* Utf8ToAnsiBuffer(char* dest, const char* src, size_t destSize);

// Owned forms, converting up to the first NUL: the converted text, or a copy
// of the input when the conversion fails.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// ANSI to UTF-16 and back; never fail on valid text.
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);

// Replaces every byte from by to, in place.
void ReplaceChar(std::string& text, char from, char to);

// text.size() - 1: -1 for "".
ptrdiff_t LastCharIndex(const std::string& text);
