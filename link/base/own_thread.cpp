#include "link/base/own_thread.h"

namespace {

// The mark of the calling thread; NULL on the host's threads.
thread_local const void* current_owner = nullptr;

}  // namespace

OwnThreadMark::OwnThreadMark(const void* owner) noexcept : previous_(current_owner) {
  current_owner = owner;
}

OwnThreadMark::~OwnThreadMark() { current_owner = previous_; }

bool OwnThreadMark::IsOwnThread(const void* owner) noexcept {
  return owner != nullptr && current_owner == owner;
}
