#include "link/transfer/received_path.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "common/file_util.h"
#include "common/no_destructor.h"
#include "link/transfer/transfer_record.h"
#include "platform/file.h"
#include "ticket/folder_variables.h"

namespace {

// Names tried before giving up when each one is taken already.
constexpr int kTempAttempts = 100;
constexpr size_t kTempNameLength = 12;
constexpr mode_t kPermissionBits = 0777;

// The bits of a temporary name: random where the system gives them, and in
// any case apart from every other name this process made.
uint64_t NameBits() {
  static NoDestructor<std::atomic<uint64_t>> made;
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(getpid()) << 40);
  return bits ^ made->fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
}

std::string TempSuffix() {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz012345";
  uint64_t bits = NameBits();
  std::string out = ".tl-";
  for (size_t i = 0; i < kTempNameLength; ++i, bits >>= 5) out += kDigits[bits & 31];
  return out;
}

// The permission bits of the regular file at `path`, when there is one.
bool RegularFileMode(const std::string& path, mode_t& mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode = st.st_mode & kPermissionBits;
  return true;
}

}  // namespace

std::string ResolveReceivePath(const soap* ctx, const char* name) {
  std::string path = name ? name : "";
  const TransferRecord* record = TransferRecord::Of(ctx);
  // A missing record, owner or variables object each lead to the plain separator replacement.
  clFOLDER_VARIABLES* variables =
      record && record->Owner() ? record->Owner()->FolderVariables() : nullptr;
  if (variables) return variables->ExpandPath(path, false);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::FILE* OpenTempBeside(const std::string& target, std::string& temp) {
  const std::string native = port::NativePath(target);
  if (native.empty() || native.back() == '/') {
    errno = ENOENT;
    return nullptr;
  }
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const std::string name = native + TempSuffix();
    // As a plain create makes it, so the system applies the umask.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    // The file it is to replace keeps its mode, which also keeps a private
    // file's new bytes private while they arrive.
    mode_t mode = 0;
    if (RegularFileMode(native, mode)) fchmod(fd, mode);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
      const int err = errno;
      close(fd);
      unlink(name.c_str());
      errno = err;
      return nullptr;
    }
    temp = name;
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

std::string LandTemp(const std::string& temp, const std::string& target) {
  // Set again as the file lands: the target may have come or changed since.
  mode_t mode = 0, temp_mode = 0;
  if (RegularFileMode(port::NativePath(target), mode) && RegularFileMode(temp, temp_mode) &&
      mode != temp_mode)
    chmod(temp.c_str(), mode);
  std::string moved = ForceRename(temp, target);
  if (!moved.empty()) port::RemoveFile(temp);
  return moved;
}
