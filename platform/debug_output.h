// The stand-in for a debugger's output window.
//
// Tracing is wanted when the process is being traced (TracerPid in
// /proc/self/status is not 0) or TICKETLINK_TRACE is set: "stderr" writes to
// standard error, any other value names a file opened for appending.
#pragma once

#include <memory>
#include <string_view>

namespace port {

// Whether a tracer is attached to the process right now.
bool DebuggerAttached();

// Where trace lines go.
class DebugSink {
 public:
  virtual ~DebugSink() = default;
  // Writes one line with one write call, adding "\n" unless the line ends in
  // one. False when the write failed.
  virtual bool WriteLine(std::string_view line) = 0;
};

// The sink the environment asks for, or nullptr when tracing is not wanted
// (or the named file cannot be opened). With a tracer attached and no
// TICKETLINK_TRACE, lines go to standard error.
std::unique_ptr<DebugSink> OpenDebugSink();

}  // namespace port
