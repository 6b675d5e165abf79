// File-system calls by UTF-8 name. Both "\\" and "/" separate path
// components: every name is turned to "/" form before the system sees it. A
// name that is not valid UTF-8 fails as a file that does not exist would.
// Failures set port::LastError() to a Win32 code (platform/error.h).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// The name the system is given: "\\" turned into "/"; "" for invalid UTF-8.
std::string NativePath(std::string_view path);

// fopen by UTF-8 name; nullptr (and LastError) on failure.
std::FILE* OpenFile(std::string_view path, const char* mode);

// Opens a file for reading ("rb") by UTF-8 name, following links, only when
// it is a regular file. The open itself never waits (an ordinary open of a
// FIFO waits for a writer), and a FIFO, a device or a folder is closed again
// unread: nullptr with *notRegular set. Any other failure: nullptr, LastError
// set and *notRegular cleared.
std::FILE* OpenRegularFile(std::string_view path, bool* notRegular);

// Size of an open file; -1 on failure.
long long FileSize(std::FILE* file);

// Whether a file or folder of that name exists (LastError set when not).
bool Exists(std::string_view path);

// Sets the last-access and last-write times of an existing file or folder to
// now.
bool SetTimesNow(std::string_view path);

// Moves from onto to, replacing an existing file; fails across file systems.
bool MoveReplace(std::string_view from, std::string_view to);

// Removes a file.
bool RemoveFile(std::string_view path);

// Names in the folder of a pattern whose last component may hold the wild
// cards "*" and "?", in the order the system lists them ("." and ".." match
// "*" like any other name). A missing folder gives no names.
std::vector<std::string> FindFiles(std::string_view pattern);

// The current folder; nullopt when it cannot be read.
std::optional<std::string> CurrentFolder();

// Test hook: while set, MoveReplace fails with this errno instead of moving.
// Process-wide; tests use it to stand for a crash before a replacing rename.
void SetMoveFailureForTesting(int err);

}  // namespace port
