// Locks of the library. Callers re-enter a critical section on purpose
// (a ticket's lock is taken again by the functions it calls), so it is
// recursive. It knows the thread that holds it, so that code which needs a
// lock held can say so: assert(lock.HeldByThisThread()).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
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
//
// Readers on many threads at once would all write the one reader count of
// a plain reader-writer lock, and that cache line would travel from core to
// core on every look-up. So there are several reader-writer locks, each on
// a line of its own: a thread reads under the one it was given, and a writer
// takes them all, always in the same order.
class SharedSection {
 public:
  SharedSection() = default;
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  void lock() {
    for (Slot& slot : slots_) slot.mutex.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    for (size_t i = kSlots; i-- > 0;) slots_[i].mutex.unlock();
  }
  void lock_shared() { slots_[ThreadSlot()].mutex.lock_shared(); }
  bool try_lock_shared() { return slots_[ThreadSlot()].mutex.try_lock_shared(); }
  void unlock_shared() { slots_[ThreadSlot()].mutex.unlock_shared(); }

  // True while the calling thread holds the section as the writer.
  bool HeldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  static constexpr size_t kSlots = 16;
  struct alignas(64) Slot {
    std::shared_mutex mutex;
  };

  // The slot a thread reads under, the same for its whole life (so that
  // unlock_shared finds the one lock_shared took); threads get them in turn.
  static size_t ThreadSlot() {
    static std::atomic<size_t> next{0};
    thread_local const size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return slot;
  }

  std::array<Slot, kSlots> slots_;
  std::atomic<std::thread::id> owner_{};
};

using SharedSectionLock = std::lock_guard<SharedSection>;
using SharedSectionReadLock = std::shared_lock<SharedSection>;

}  // namespace port
