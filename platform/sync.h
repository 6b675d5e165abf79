// Locks of the library. Callers re-enter a critical section on purpose
// (a ticket's lock is taken again by the functions it calls), so it is
// recursive. It knows the thread that holds it, so that code which needs a
// lock held can say so: assert(lock.HeldByThisThread()).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace port {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void lock() {
    mutex_.lock();
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

  // True while the calling thread holds the section. Only the holder writes
  // its own id, and clears it before it lets go, so a thread never sees its
  // id here unless it holds the section; relaxed order is enough for that.
  bool HeldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;  // how often the holder entered; guarded by mutex_
};

using CriticalSectionLock = std::lock_guard<CriticalSection>;

// A lock for maps that are read far more often than changed: any number of
// readers at once (lock_shared), or one writer (lock). Not re-entrant in
// either mode. HeldByThisThread tells whether the caller is the writer.
class SharedSection {
 public:
  SharedSection() = default;
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  void lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  void lock_shared() { mutex_.lock_shared(); }
  bool try_lock_shared() { return mutex_.try_lock_shared(); }
  void unlock_shared() { mutex_.unlock_shared(); }

  // True while the calling thread holds the section as the writer.
  bool HeldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::shared_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

using SharedSectionLock = std::lock_guard<SharedSection>;
using SharedSectionReadLock = std::shared_lock<SharedSection>;

}  // namespace port
