#include "link/base/own_thread.h"

namespace {

// The mark of the calling thread; NULL on the host's threads. Initial-exec
// puts the library's thread-locals into static TLS at load: the mark is set
// on every library thread, and the dynamic TLS blocks it would otherwise get
// on each of them are what LeakSanitizer's exit scan misreads and crashes on
// when the host dlopens the library (glibc 2.36, GCC 12's runtime).
__attribute__((tls_model("initial-exec"))) thread_local const void* current_owner = nullptr;

}  // namespace

OwnThreadMark::OwnThreadMark(const void* owner) noexcept : previous_(current_owner) {
  current_owner = owner;
}

OwnThreadMark::~OwnThreadMark() { current_owner = previous_; }

bool OwnThreadMark::IsOwnThread(const void* owner) noexcept {
  return owner != nullptr && current_owner == owner;
}
