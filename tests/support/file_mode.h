// File modes in tests: the process's umask for the length of a test, and a
// file's permission bits as text that reads well in a failure.
//
// Header-only, like temp_folder.h.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace testsupport {

// The process's umask for one test; the old one comes back when it goes.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits of a file in octal ("0640"); "none" when it is not there.
inline std::string ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

}  // namespace testsupport
