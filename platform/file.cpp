/*
 * Wraps POSIX file calls behind UTF-8 names, each of which passes through NativePath before it
 * reaches the system. A failed system call leaves its reason in errno for LastError(), so cleanup
 * after such a call has to put errno back. The one piece of shared state is an atomic errno value
 * that makes MoveReplace fail on demand.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/error.h"

namespace port {
namespace {

std::atomic<int> move_failure{0};

// Matches a name against a pattern of literal characters, "*" and "?".
bool WildMatch(std::string_view pattern, std::string_view name) {
  // On a mismatch the last "*" takes one more character and matching resumes behind it. "*ab" on
  // "aab" fails at the second "a", goes back with resume = 1 and then matches.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string NativePath(std::string_view path) {
  // The conversion serves only as a validity check; its result is dropped.
  if (!Utf8ToUtf16(path)) return {};
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  std::string native = NativePath(path);
  std::FILE* f = std::fopen(native.c_str(), mode);
  return f;
}

std::FILE* OpenRegularFile(std::string_view path, bool* notRegular) {
  *notRegular = false;
  const std::string native = NativePath(path);
  // Checked on the handle, not on the name, so that nothing can be swapped in
  // between the check and the read.
  const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so the reason fstat gave is kept across it.
    const int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *notRegular = true;
    return nullptr;
  }
  // Non-blocking mode was needed for the open alone; it is taken off so that reads behave as on an
  // ordinary stream.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  // Without a stream the descriptor is still ours to close; after success fclose closes it.
  if (!f) {
    const int err = errno;
    close(fd);
    errno = err;
  }
  return f;
}

long long FileSize(std::FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) {
    return -1;
  }
  return st.st_size;
}

bool Exists(std::string_view path) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) {
    return false;
  }
  return true;
}

bool SetTimesNow(std::string_view path) {
  // A null times array sets both times to now.
  if (utimensat(AT_FDCWD, NativePath(path).c_str(), nullptr, 0) != 0) {
    return false;
  }
  return true;
}

bool MoveReplace(std::string_view from, std::string_view to) {
  if (int err = move_failure.load()) {
    errno = err;
    return false;
  }
  if (std::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0) {
    return false;
  }
  return true;
}

bool RemoveFile(std::string_view path) {
  if (unlink(NativePath(path).c_str()) != 0) {
    return false;
  }
  return true;
}

std::vector<std::string> FindFiles(std::string_view pattern) {
  std::string native = NativePath(pattern);
  std::vector<std::string> names;
  if (native.empty()) return names;
  size_t slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  std::string_view name_pattern =
      std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    if (WildMatch(name_pattern, entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

std::optional<std::string> CurrentFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) {
    return std::nullopt;
  }
  return std::string(buf);
}

void SetMoveFailureForTesting(int err) { move_failure.store(err); }

}  // namespace port
