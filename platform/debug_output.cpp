/*
 * Chooses where trace lines go and writes them there. A non-empty TICKETLINK_TRACE decides first,
 * as "stderr" or as a file to append to; without it, standard error is used only under a debugger.
 * A null sink means that there is no output.
 */
#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace port {
namespace {

class FdSink : public DebugSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override {
    if (owned_) close(fd_);
  }

  bool WriteLine(std::string_view line) override {
    std::string buf(line);
    if (buf.empty() || buf.back() != '\n') buf.push_back('\n');
    // One write, so that lines of concurrent threads do not interleave.
    ssize_t n = write(fd_, buf.data(), buf.size());
    // A short write counts as failure; the rest of the line is not sent again.
    return n == static_cast<ssize_t>(buf.size());
  }

 private:
  int fd_;
  bool owned_;
};

}  // namespace

bool DebuggerAttached() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // Linux reports 0 here when no process traces this one.
      traced = std::strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return traced;
}

std::unique_ptr<DebugSink> OpenDebugSink() {
  const char* target = std::getenv("TICKETLINK_TRACE");
  if (target && *target) {
    if (std::strcmp(target, "stderr") == 0) return std::make_unique<FdSink>(STDERR_FILENO, false);
    int fd = open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A file that cannot be opened yields no sink, with no fallback to standard error.
    if (fd < 0) return nullptr;
    return std::make_unique<FdSink>(fd, true);
  }
  if (DebuggerAttached()) return std::make_unique<FdSink>(STDERR_FILENO, false);
  return nullptr;
}

}  // namespace port
