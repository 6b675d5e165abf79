/*
 * Points the process trace at a file named after the process id before main runs, then reads that
 * file back on demand. Nothing is cached: taking a mark or asking for later lines parses the whole
 * file again, so a mark is just a line count and holds as long as the file only grows.
 */
#include "tests/support/trace_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tracecap {
namespace {

// A function-local static is built on first use, so the initializer below can rely on it whatever
// else runs before main.
std::string& Path() {
  static std::string path;
  return path;
}

// Before main: the trace decides where it writes at its first call.
const bool kInstalled = [] {
  const char* dir = std::getenv("TMPDIR");
  Path() =
      std::string(dir && *dir ? dir : "/tmp") + "/tl_trace_" + std::to_string(getpid()) + ".log";
  std::remove(Path().c_str());
  setenv("TICKETLINK_TRACE", Path().c_str(), 1);
  // Registered after the path string was built, so at exit this runs before that string is
  // destroyed.
  std::atexit([] { std::remove(Path().c_str()); });
  return true;
}();

}  // namespace

std::vector<Line> All() {
  std::vector<Line> lines;
  std::ifstream in(Path(), std::ios::binary);
  std::string raw;
  while (std::getline(in, raw)) {
    Line line{0, raw};
    const size_t colon = raw.find(':');
    const size_t space = raw.find(' ');
    // Only a colon ahead of the first space marks a prefix: "12:3 a: b" gives level 3 and "a: b".
    // Other lines keep level 0 and their whole text.
    if (colon != std::string::npos && space != std::string::npos && colon < space) {
      line.level = static_cast<uint32_t>(std::strtoul(raw.c_str() + colon + 1, nullptr, 10));
      line.text = raw.substr(space + 1);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

size_t Mark() { return All().size(); }

std::vector<Line> Since(size_t mark) {
  std::vector<Line> lines = All();
  // A mark at or past the end gives an empty result; without this the iterator range would be
  // invalid.
  if (mark >= lines.size()) return {};
  return std::vector<Line>(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end());
}

size_t Count(const std::vector<Line>& lines, uint32_t level, const std::string& text) {
  size_t n = 0;
  for (const Line& line : lines) n += line.level == level && line.text == text;
  return n;
}

size_t CountContaining(const std::vector<Line>& lines, const std::string& fragment) {
  size_t n = 0;
  for (const Line& line : lines) n += line.text.find(fragment) != std::string::npos;
  return n;
}

}  // namespace tracecap
