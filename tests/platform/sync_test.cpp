// The recursive critical section and its held-by-this-thread query.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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

}  // namespace
