#include "link/base/trace.h"

#include <cstdio>

#include "common/no_destructor.h"
#include "link/base/boundary.h"

TraceLogger::TraceLogger(SinkOpener open_sink, Clock clock)
    : open_sink_(std::move(open_sink)), clock_(std::move(clock)) {}

bool TraceLogger::Enabled() {
  std::call_once(once_, [this] {
    Boundary(nullptr).RunVoid([this] { sink_ = open_sink_(); }, [this] { sink_.reset(); });
  });
  return sink_ && !disabled_.load(std::memory_order_relaxed);
}

void TraceLogger::WriteV(uint32_t level, const char* format, va_list args) {
  if (!Enabled()) return;
  // The boundary writes no line of its own here: a trace that fails turns
  // itself off instead.
  Boundary(nullptr).RunVoid(
      [&] {
        int64_t base = base_time_.load(std::memory_order_relaxed);
        const int64_t now = clock_();
        if (base == 0) {
          // Two threads racing here store nearly the same time.
          base_time_.store(now, std::memory_order_relaxed);
          base = now;
        }
        // One byte beyond the line shows whether the cut falls inside a character.
        char line[kTraceLineMax + 2];
        int prefix =
            std::snprintf(line, sizeof line, "%ld:%u ", static_cast<long>(now - base), level);
        if (prefix < 0) return;
        va_list copy;
        va_copy(copy, args);
        int message =
            std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), format, copy);
        va_end(copy);
        if (message < 0) return;
        size_t length = static_cast<size_t>(prefix) + static_cast<size_t>(message);
        if (length > kTraceLineMax) {
          length = kTraceLineMax;
          // Drop a character that the cut would split.
          while (length > 0 && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80) --length;
        }
        if (!sink_->WriteLine(std::string_view(line, length))) disabled_.store(true);
      },
      [this] { disabled_.store(true); });
}

void TraceLogger::Write(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(level, format, args);
  va_end(args);
}

void Trace(uint32_t level, const char* format, ...) {
  static NoDestructor<TraceLogger> logger;
  va_list args;
  va_start(args, format);
  logger->WriteV(level, format, args);
  va_end(args);
}
