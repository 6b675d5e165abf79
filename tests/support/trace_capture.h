// The process trace of a test executable, sent to a file of its own so that
// tests can read what the library traced. Calling any function below is
// enough: that brings this part of the test support library into the
// executable, and it points TICKETLINK_TRACE at the file before main runs, so
// the trace's first call opens it. Executables that call none trace as
// configured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracecap {

struct Line {
  uint32_t level;
  std::string text;  // the message, without the "seconds:level " prefix
};

// Every line traced so far, in order.
std::vector<Line> All();
// The number of lines traced so far; a mark for Since.
size_t Mark();
// The lines traced after `mark`.
std::vector<Line> Since(size_t mark);
// How many of `lines` have exactly this level and text.
size_t Count(const std::vector<Line>& lines, uint32_t level, const std::string& text);
// How many of `lines` hold `fragment` in their message.
size_t CountContaining(const std::vector<Line>& lines, const std::string& fragment);

}  // namespace tracecap
