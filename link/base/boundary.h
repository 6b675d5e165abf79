// The one way in from outside the library's C++: every function that a
// host, the SOAP runtime or a thread start calls (entry functions, table
// slots, thread bodies, request handlers) runs its body through a Boundary,
// so that no exception crosses into C or ends a thread.
//
//   return Boundary("clSOAP::Echo() catch(...)").Run(0, [&] { ... });
//   return Boundary("ReadUserRecord(%d) catch(...)", id).Run(COM_ERROR_NO_TICKET, body);
//   Boundary("clSOAP::PutFileThread() exception").Run(body, [&] { CloseFile(); });
//
// When the body throws, the site's exception line is traced at level 0 (a
// NULL line writes none: sites whose callers expect silence), the site's own
// clean-up runs, and the site's failure value is answered. Nothing that
// happens while handling the exception escapes either.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "link/base/trace.h"

template <typename... Args>
class Boundary {
 public:
  // `line` is a printf format for `args`; it must outlive the Boundary.
  explicit Boundary(const char* line, Args... args) : line_(line), args_(args...) {}

  // body() or, when it throws, `failure` converted to body's result type.
  template <typename Failure, typename Body>
  auto Run(Failure failure, Body&& body) const noexcept -> decltype(body()) {
    return Run(std::move(failure), std::forward<Body>(body), [] {});
  }

  // The same, with `cleanup` run after the line when the body throws.
  template <typename Failure, typename Body, typename Cleanup>
  auto Run(Failure failure, Body&& body, Cleanup&& cleanup) const noexcept -> decltype(body()) {
    using Result = decltype(body());
    static_assert(!std::is_void_v<Result>, "a void body takes no failure value");
    try {
      return body();
    } catch (...) {
      Caught(cleanup);
      return static_cast<Result>(failure);
    }
  }

  // For a body without a result (thread bodies): runs it, and `cleanup`
  // after the line when it throws.
  template <typename Body, typename Cleanup>
  void RunVoid(Body&& body, Cleanup&& cleanup) const noexcept {
    try {
      body();
    } catch (...) {
      Caught(cleanup);
    }
  }
  template <typename Body>
  void RunVoid(Body&& body) const noexcept {
    RunVoid(std::forward<Body>(body), [] {});
  }

 private:
  template <typename Cleanup>
  void Caught(Cleanup& cleanup) const noexcept {
    try {
      if (line_) {
        if constexpr (sizeof...(Args) == 0) {
          Trace(0, "%s", line_);
        } else {
          std::apply([this](auto... args) { Trace(0, line_, args...); }, args_);
        }
      }
    } catch (...) {
      // The trace turns itself off when it fails; nothing more to do here.
    }
    try {
      cleanup();
    } catch (...) {
      // A clean-up that throws has done what it could.
    }
  }

  const char* line_;
  std::tuple<Args...> args_;
};

// The deduction for Boundary("...") without arguments.
Boundary(const char*)->Boundary<>;
