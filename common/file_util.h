// File and text helpers shared by the ticket files, the local container and
// the server link. Texts are UTF-8. File operations report failure as a
// complete message: "" means success. No function keeps state, takes a lock
// or throws for a failed system call.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// UTF-8 to UTF-16; NULL, "" and text that is not valid UTF-8 give "".
std::u16string Utf8ToWide(const char* text);
std::u16string Utf8ToWide(const std::string& text);
// UTF-16 to UTF-8; NULL and "" give "".
std::string WideToUtf8(const char16_t* text);
std::string WideToUtf8(const std::u16string& text);

// Removes every CR and LF at the end of text.
void TrimLineEnd(std::string& text);

// printf into out (replacing it). Output beyond 43008 characters is cut.
void FormatStringV(std::string& out, const char* format, va_list args);
void FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The system's text for a code followed by " [code]"; "Unknown error [code]"
// when the system has none.
std::string Win32ErrorText(uint32_t code);

// where "path": Win32ErrorText(code)
std::string FormatPathError(const std::string& where, const std::string& path, uint32_t code);

// Sets the access and write times of an existing file or folder to now.
std::string TouchFile(const std::string& where, const std::string& path);
// TouchFile on the folder that holds path.
std::string TouchFileParent(const std::string& path);

// A copy with every '/' replaced by '\\'.
std::string ToBackslashes(const std::string& path);

// Moves from onto to, replacing an existing file.
std::string ForceRename(const std::string& from, const std::string& to);

// Replaces list with the names matching folder + "*" + suffix, in the order
// the system returns them. folder carries its own trailing separator.
void ListFolder(std::vector<std::string>& list, const std::string& folder,
                const std::string& suffix);

// Position of the last '\\' or '/'; -1 when there is none.
int32_t PathLastSeparator(const std::string& text);
// The part after the last separator (the whole path when there is none).
std::string PathFileName(const std::string& path);
// The part before the last separator (the whole path when there is none).
std::string PathFolder(const std::string& path);
