// System error codes. The library reports file failures with the Win32 code
// numbers that its messages show; errno values are mapped onto them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace port {

// The Win32 code numbers that the library's messages use.
enum : uint32_t {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorNotSameDevice = 17,
  kErrorGenFailure = 31,
  kErrorFileExists = 80,
  kErrorDiskFull = 112,
};

// Maps an errno value: ENOENT 2, ENOTDIR 3, EACCES and EPERM 5, EXDEV 17,
// EEXIST 80, ENOSPC 112, anything else 31. 0 stays 0.
uint32_t Win32Code(int err);

// The code of the last failed port:: call on this thread; read it right
// after the call, as later system calls may change it. It lives in errno:
// thread-local storage of our own would be dynamic TLS in a library that
// hosts load with dlopen, which LeakSanitizer cannot follow after dlclose.
uint32_t LastError();
// Makes LastError() answer code (through the errno that stands for it).
void SetLastError(uint32_t code);

// The system's text for a code that Win32Code produces (without a line end);
// nullopt for any other code.
std::optional<std::string> SystemMessage(uint32_t code);

}  // namespace port
