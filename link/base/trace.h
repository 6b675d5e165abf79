// Diagnostic output of the server link.
//
// Lines read "<seconds since the first line>:<level> <message>" and go to the
// debug sink (platform/debug_output.h). Whether there is one is decided once,
// at the first call; without one a call costs two flag reads. Levels: 0
// errors, 1000 to 4000 ever finer detail; the level is printed, never used to
// filter. Never write a password into a trace line.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/debug_output.h"

// The longest line in bytes, its NUL not counted.
inline constexpr size_t kTraceLineMax = 4095;

// One trace output; the process has one (Trace() below), tests make more.
class TraceLogger {
 public:
  using SinkOpener = std::function<std::unique_ptr<port::DebugSink>()>;
  using Clock = std::function<int64_t()>;  // seconds since 1970

  explicit TraceLogger(SinkOpener open_sink = port::OpenDebugSink, Clock clock = DefaultClock);

  void WriteV(uint32_t level, const char* format, va_list args);
  void Write(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Whether lines are written (opens the sink on the first call).
  bool Enabled();

 private:
  static int64_t DefaultClock() { return static_cast<int64_t>(std::time(nullptr)); }

  SinkOpener open_sink_;
  Clock clock_;
  std::once_flag once_;
  std::unique_ptr<port::DebugSink> sink_;  // set once, then only read
  std::atomic<bool> disabled_{false};      // set for good when a write fails
  std::atomic<int64_t> base_time_{0};
};

// The process-wide trace.
void Trace(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
