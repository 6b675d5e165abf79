/*
 * Converts texts, formats messages, splits paths and runs a few file operations through the
 * platform layer. When a file operation fails, its error code is read from port::LastError and
 * turned into the returned message, by Win32ErrorText or, in ForceRename, as a bare number.
 * TouchFileParent, ForceRename and ListFolder turn slashes into backslashes before they pass a
 * path on; TouchFile uses its path as given.
 */
#include "common/file_util.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/file.h"

std::u16string Utf8ToWide(const char* text) {
  if (!text || !*text) return {};
  return port::Utf8ToUtf16(text).value_or(std::u16string());
}

// Goes through c_str(), so text after an embedded NUL is dropped.
std::u16string Utf8ToWide(const std::string& text) { return Utf8ToWide(text.c_str()); }

std::string WideToUtf8(const char16_t* text) {
  if (!text || !*text) return {};
  return port::Utf16ToUtf8(text);
}

std::string WideToUtf8(const std::u16string& text) { return WideToUtf8(text.c_str()); }

void TrimLineEnd(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

// Formats into a stack buffer first, and again into out only when the text is longer than 2048.
// Each pass uses its own va_copy because vsnprintf consumes the list it is given. No argument may
// point into out: the second pass reads the arguments after out has been overwritten.
void FormatStringV(std::string& out, const char* format, va_list args) {
  // The capacities that an output may grow through; the last one is the cap.
  static constexpr int kCapacities[] = {2048, 6144, 12288, 20480, 30720, 43008};
  constexpr int kMax = kCapacities[std::size(kCapacities) - 1];
  char first[kCapacities[0] + 1];
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(first, sizeof first, format, copy);
  va_end(copy);
  if (needed < 0) {
    out.clear();
    return;
  }
  if (needed <= kCapacities[0]) {
    out.assign(first, static_cast<size_t>(needed));
    return;
  }
  // The length is known now: one more pass into the final text.
  const int length = std::min(needed, kMax);
  // Sized for the whole text and its NUL, then cut: 50000 characters take 50001 bytes here and end
  // as 43008.
  out.assign(static_cast<size_t>(needed) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(length));
}

void FormatString(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatStringV(out, format, args);
  va_end(args);
}

std::string Win32ErrorText(uint32_t code) {
  // The line end must go before the code is appended, or " [5]" would land on a line of its own.
  std::string text = port::SystemMessage(code).value_or("Unknown error");
  TrimLineEnd(text);
  text += " [" + std::to_string(code) + "]";
  return text;
}

std::string FormatPathError(const std::string& where, const std::string& path, uint32_t code) {
  return where + " \"" + path + "\": " + Win32ErrorText(code);
}

std::string TouchFile(const std::string& where, const std::string& path) {
  if (!port::Exists(path)) {
    // Saved before any message is built, since later calls may replace the thread's last error.
    const uint32_t code = port::LastError();
    return FormatPathError(where, path, code);
  }
  if (!port::SetTimesNow(path)) {
    const uint32_t code = port::LastError();
    return FormatPathError(where + "SetFileTime", path, code);
  }
  return {};
}

std::string TouchFileParent(const std::string& path) {
  std::string p = ToBackslashes(path);
  size_t last = p.rfind('\\');
  // A separator at index 0 is refused too, as the parent would be an empty string. "a/b/c" becomes
  // "a\b\c" with last = 3, so "a\b" is touched.
  if (last == std::string::npos || last == 0)
    return "TouchFileParent \"" + p + "\": Contains no parent folder";
  return TouchFile("TouchFileParent::", p.substr(0, last));
}

std::string ToBackslashes(const std::string& path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string ForceRename(const std::string& from, const std::string& to) {
  const std::string f = ToBackslashes(from), t = ToBackslashes(to);
  if (port::MoveReplace(f, t)) return {};
  // Taken before CurrentFolder runs below, which may set an error of its own.
  const int err = static_cast<int>(port::LastError());
  std::string message;
  FormatString(message,
               "ForceRename MoveFileEx(%s, %s) failed, GetLastError()=%d\nCurrent directory is %s",
               f.c_str(), t.c_str(), err,
               port::CurrentFolder().value_or("GetCurrentDirectory error").c_str());
  return message;
}

void ListFolder(std::vector<std::string>& list, const std::string& folder,
                const std::string& suffix) {
  list = port::FindFiles(ToBackslashes(folder) + "*" + suffix);
}

int32_t PathLastSeparator(const std::string& text) {
  size_t i = text.find_last_of("\\/");
  return i == std::string::npos ? -1 : static_cast<int32_t>(i);
}

std::string PathFileName(const std::string& path) {
  int32_t i = PathLastSeparator(path);
  return i < 0 ? path : path.substr(static_cast<size_t>(i) + 1);
}

std::string PathFolder(const std::string& path) {
  int32_t i = PathLastSeparator(path);
  return i < 0 ? path : path.substr(0, static_cast<size_t>(i));
}
