// The recursive critical section and its held-by-this-thread query; the
// reader-writer section.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

// Runs fn on a thread of its own and answers its result.
template <typename Fn>
bool OnOtherThread(Fn fn) {
  bool result = false;
  std::thread other([&] { result = fn(); });
  other.join();
  return result;
}

TEST(CriticalSection, HeldOnlyBetweenLockAndUnlock) {
  port::CriticalSection section;
  EXPECT_FALSE(section.HeldByThisThread());
  section.lock();
  EXPECT_TRUE(section.HeldByThisThread());
  section.unlock();
  EXPECT_FALSE(section.HeldByThisThread());
}

TEST(CriticalSection, ReEnteredStaysHeldUntilTheOutermostUnlock) {
  port::CriticalSection section;
  {
    port::CriticalSectionLock outer(section);
    {
      port::CriticalSectionLock inner(section);
      EXPECT_TRUE(section.HeldByThisThread());
    }
    EXPECT_TRUE(section.HeldByThisThread());
  }
  EXPECT_FALSE(section.HeldByThisThread());
}

TEST(CriticalSection, AnotherThreadNeitherHoldsNorEntersIt) {
  port::CriticalSection section;
  port::CriticalSectionLock lock(section);
  EXPECT_FALSE(OnOtherThread([&] { return section.HeldByThisThread(); }));
  EXPECT_FALSE(OnOtherThread([&] {
    if (!section.try_lock()) return false;
    section.unlock();
    return true;
  }));
  EXPECT_TRUE(section.HeldByThisThread());
}

TEST(CriticalSection, TryLockAndUniqueLockCountAsHolding) {
  port::CriticalSection section;
  ASSERT_TRUE(section.try_lock());
  EXPECT_TRUE(section.HeldByThisThread());
  ASSERT_TRUE(section.try_lock());  // recursive
  section.unlock();
  EXPECT_TRUE(section.HeldByThisThread());
  section.unlock();
  EXPECT_FALSE(section.HeldByThisThread());

  std::unique_lock<port::CriticalSection> lock(section);
  EXPECT_TRUE(section.HeldByThisThread());
  lock.unlock();
  EXPECT_FALSE(section.HeldByThisThread());
  // Once released here, another thread enters it and holds it there.
  EXPECT_TRUE(OnOtherThread([&] {
    port::CriticalSectionLock other(section);
    return section.HeldByThisThread();
  }));
  EXPECT_FALSE(section.HeldByThisThread());
}

TEST(CriticalSection, HolderChangesHandsBetweenThreads) {
  // Each thread sees itself as the holder exactly while inside, however the
  // section passes between them, and never two threads inside at once.
  port::CriticalSection section;
  std::atomic<int> inside{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (section.HeldByThisThread()) ++wrong;
        port::CriticalSectionLock lock(section);
        if (inside.fetch_add(1) != 0) ++wrong;
        if (!section.HeldByThisThread()) ++wrong;
        inside.fetch_sub(1);
      }
      if (section.HeldByThisThread()) ++wrong;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_FALSE(section.HeldByThisThread());
}

TEST(SharedSection, OnlyTheWriterHoldsIt) {
  port::SharedSection section;
  EXPECT_FALSE(section.HeldByThisThread());
  {
    port::SharedSectionReadLock read(section);
    EXPECT_FALSE(section.HeldByThisThread());
    // Another reader enters beside this one; a writer does not.
    EXPECT_TRUE(OnOtherThread([&] {
      if (!section.try_lock_shared()) return false;
      section.unlock_shared();
      return true;
    }));
  }
  {
    port::SharedSectionLock write(section);
    EXPECT_TRUE(section.HeldByThisThread());
    EXPECT_FALSE(OnOtherThread([&] { return section.HeldByThisThread(); }));
    EXPECT_FALSE(OnOtherThread([&] {
      if (!section.try_lock_shared()) return false;
      section.unlock_shared();
      return true;
    }));
  }
  EXPECT_FALSE(section.HeldByThisThread());
}

TEST(SharedSection, ReadersOnMoreThreadsThanSlotsAreInsideAtOnce) {
  // More readers than the section has locks: some share one, and still no
  // reader waits for another.
  port::SharedSection section;
  constexpr int kReaders = 40;
  std::atomic<int> inside{0};
  std::atomic<int> timed_out{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&] {
      port::SharedSectionReadLock read(section);
      inside.fetch_add(1);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (inside.load() < kReaders) {
        if (std::chrono::steady_clock::now() > end) {
          ++timed_out;
          return;
        }
        std::this_thread::yield();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(timed_out.load(), 0);
  EXPECT_EQ(inside.load(), kReaders);
}

TEST(SharedSection, WritersExcludeReadersAndEachOther) {
  // Writers change a pair of plain values that readers must always see
  // equal; counts of who is inside catch a reader beside a writer, or two
  // writers. ThreadSanitizer sees the plain values too.
  port::SharedSection section;
  int first = 0, second = 0;
  std::atomic<int> readers{0}, writers{0}, wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 24; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        if (t % 6 == 0) {
          port::SharedSectionLock write(section);
          if (writers.fetch_add(1) != 0 || readers.load() != 0) ++wrong;
          if (!section.HeldByThisThread()) ++wrong;
          ++first;
          ++second;
          writers.fetch_sub(1);
        } else {
          port::SharedSectionReadLock read(section);
          readers.fetch_add(1);
          if (writers.load() != 0) ++wrong;
          if (first != second) ++wrong;
          readers.fetch_sub(1);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(first, 4 * 3000);
  EXPECT_EQ(second, first);
}

}  // namespace
