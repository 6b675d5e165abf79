/*
 * Converts between errno values and Win32 code numbers through two switch tables, with errno
 * itself as the only storage. SetLastError goes through ErrnoOf and LastError comes back through
 * Win32Code, so each code listed in ErrnoOf survives the round trip. The two tables must change
 * together to keep that true.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace port {
namespace {

// The errno whose text stands for a code.
int ErrnoOf(uint32_t code) {
  switch (code) {
    case kErrorFileNotFound:
      return ENOENT;
    case kErrorPathNotFound:
      return ENOTDIR;
    case kErrorAccessDenied:
      return EACCES;
    case kErrorNotSameDevice:
      return EXDEV;
    case kErrorGenFailure:
      return EIO;
    case kErrorFileExists:
      return EEXIST;
    case kErrorDiskFull:
      return ENOSPC;
    default:
      return 0;
  }
}

}  // namespace

uint32_t Win32Code(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EXDEV:
      return kErrorNotSameDevice;
    case EEXIST:
      return kErrorFileExists;
    case ENOSPC:
      return kErrorDiskFull;
    default:
      return kErrorGenFailure;
  }
}

uint32_t LastError() { return Win32Code(errno); }

void SetLastError(uint32_t code) {
  const int err = ErrnoOf(code);
  // An unknown non-zero code such as 1234 is stored as EIO and so reads back as 31; 0 clears
  // errno.
  errno = err ? err : (code ? EIO : 0);
}

std::optional<std::string> SystemMessage(uint32_t code) {
  const int err = ErrnoOf(code);
  if (err == 0) return std::nullopt;
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  return std::string(strerror_r(err, buf, sizeof buf));
}

}  // namespace port
