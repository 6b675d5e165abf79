// The queue and the worker pool. Threads meet through condition variables
// with a generous time limit, so a fault fails a test instead of hanging it.
// Run under ThreadSanitizer by scripts/test.
#include "common/list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Each wait ends as soon as its condition holds, so a passing run does not pay for this length.
constexpr auto kPatience = std::chrono::seconds(10);

// A value guarded by a mutex that threads can wait on.
class Watched {
 public:
  void Add(int delta) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ += delta;
    // Notified with the mutex held: a waiter cannot return, and perhaps destroy this object, while
    // notify_all is still running. All are woken because waiters may look for different values.
    changed_.notify_all();
  }
  int Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  // True when the value reached `value` within the time limit.
  bool WaitFor(int value) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tests for equality, so a value that is passed through quickly can be missed; wait only for a
    // value at which the count comes to rest.
    return changed_.wait_for(lock, kPatience, [&] { return value_ == value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

// A queued item that counts how many of its kind are alive.
struct Item {
  Item(int itemId, Watched& liveCount) : id(itemId), live(liveCount) { live.Add(1); }
  ~Item() { live.Add(-1); }
  int id;
  // Held by reference, so the counter must outlive the item. The tests declare it before the list
  // or pool, which may still delete items in its destructor.
  Watched& live;
};

// Opened once; every waiter goes on from then.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // False when the time limit runs out. Since open_ is never reset, a call made after Open returns
  // true without sleeping.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return opened_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

bool HasId(const Item& item, const int& id) { return item.id == id; }
bool Any(const Item&, const int&) { return true; }
// Id 0 counts as a multiple too, since 0 % 3 is 0; the factor must not be 0.
bool IsMultipleOf(const Item& item, const int& factor) { return item.id % factor == 0; }

// The ids left in the list, oldest first (empties it).
std::vector<int> Drain(List<Item>& list) {
  std::vector<int> ids;
  Item* out = nullptr;
  // Each answer of 1 hands one item over through out, to be deleted here. The call does not wait,
  // so the empty list ends the loop with 0. Null items are passed over and would stay queued.
  while (list.removeIf(&out, 0, Any, false) == 1) {
    ids.push_back(out->id);
    delete out;
  }
  return ids;
}

TEST(List, HandsOutItemsOldestFirst) {
  Watched live;
  List<Item> list;
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(list.push(new Item(i, live)));
  EXPECT_EQ(Drain(list), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(live.Get(), 0);
}

TEST(List, RemoveIfTakesTheFirstMatchAndKeepsTheRest) {
  Watched live;
  List<Item> list;
  for (int id : {1, 2, 3, 2, 4}) ASSERT_TRUE(list.push(new Item(id, live)));
  Item* out = nullptr;
  // Two items have id 2; the older goes, leaving 1, 3, 2, 4.
  ASSERT_EQ(list.removeIf(&out, 2, HasId, false), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->id, 2);
  delete out;
  // Removing the head, the tail and a middle link keeps the chain whole.
  ASSERT_EQ(list.removeIf(&out, 1, HasId, false), 1);
  delete out;
  ASSERT_EQ(list.removeIf(&out, 4, HasId, false), 1);
  delete out;
  // With the old tail gone, the new item must link behind the remaining 3, 2, which gives 3, 2, 5.
  ASSERT_TRUE(list.push(new Item(5, live)));
  EXPECT_EQ(Drain(list), (std::vector<int>{3, 2, 5}));
}

TEST(List, RemoveIfWithoutMatchAnswersZero) {
  Watched live;
  List<Item> list;
  Watched markers;
  Item marker(0, markers);
  // Starts out non-null so that the check below proves that removeIf itself wrote null.
  Item* out = &marker;
  EXPECT_EQ(list.removeIf(&out, 1, HasId, false), 0);
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(list.push(new Item(1, live)));
  EXPECT_EQ(list.removeIf(&out, 7, HasId, false), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Drain(list), std::vector<int>{1});
}

TEST(List, RemoveIfPassesOverNullItems) {
  Watched live;
  List<Item> list;
  ASSERT_TRUE(list.push(nullptr));
  ASSERT_TRUE(list.push(new Item(3, live)));
  Item* out = nullptr;
  // Any would crash on a NULL item; the NULL one is left for a worker.
  ASSERT_EQ(list.removeIf(&out, 0, Any, false), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->id, 3);
  delete out;
  // Asked to wait, the call still returns: the null item keeps the queue from being empty, and a
  // queue without a match answers 0.
  EXPECT_EQ(list.removeIf(&out, 0, Any, true), 0);
}

TEST(List, WaitingRemoveIfTakesAnItemPushedLater) {
  Watched live;
  List<Item> list;
  Gate calling;
  auto remover = std::async(std::launch::async, [&] {
    Item* out = nullptr;
    // Opened just before the call, since nothing can signal from inside removeIf. The push may
    // come before or after the remover falls asleep, and the test holds in both orders.
    calling.Open();
    const int removed = list.removeIf(&out, 6, HasId, true);
    std::unique_ptr<Item> owned(out);
    return removed == 1 && owned && owned->id == 6;
  });
  ASSERT_TRUE(calling.Wait());
  ASSERT_TRUE(list.push(new Item(6, live)));
  ASSERT_EQ(remover.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(remover.get());
  EXPECT_EQ(live.Get(), 0);
}

TEST(List, WaitingRemoveIfWithoutMatchLeavesTheItemQueued) {
  Watched live;
  List<Item> list;
  Gate calling;
  auto remover = std::async(std::launch::async, [&] {
    Item* out = nullptr;
    calling.Open();
    // A waiting call looks for a match once something is queued and then gives up, so id 1 makes
    // it return 0 instead of sleeping on.
    return list.removeIf(&out, 9, HasId, true);
  });
  ASSERT_TRUE(calling.Wait());
  ASSERT_TRUE(list.push(new Item(1, live)));
  ASSERT_EQ(remover.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(remover.get(), 0);
  EXPECT_EQ(Drain(list), std::vector<int>{1});
}

TEST(List, RemoverWithoutMatchDoesNotTakeTheWakeUpOfAnother) {
  Watched live;
  List<Item> list;
  Gate firstCalling;
  Gate secondCalling;
  // The first remover waits longest, so a single wake-up would go to it.
  auto first = std::async(std::launch::async, [&] {
    Item* out = nullptr;
    firstCalling.Open();
    return list.removeIf(&out, 9, HasId, true);
  });
  ASSERT_TRUE(firstCalling.Wait());
  auto second = std::async(std::launch::async, [&] {
    Item* out = nullptr;
    secondCalling.Open();
    const int removed = list.removeIf(&out, 1, HasId, true);
    std::unique_ptr<Item> owned(out);
    return removed == 1 && owned && owned->id == 1;
  });
  ASSERT_TRUE(secondCalling.Wait());
  ASSERT_TRUE(list.push(new Item(1, live)));
  // Kept in a variable so that close runs before an assertion can leave the test. The futures from
  // std::async block in their destructors until their threads end, so a remover still asleep would
  // hang the test.
  const bool secondReturned = second.wait_for(kPatience) == std::future_status::ready;
  list.close();  // releases whichever remover still waits
  ASSERT_TRUE(secondReturned);
  EXPECT_TRUE(second.get());
  // Zero whichever way it ended: it saw item 1 without a match, or close released it.
  EXPECT_EQ(first.get(), 0);
}

TEST(List, CloseWakesWaitingRemoveIf) {
  // Repeated so that the close meets a remover already asleep most times.
  for (int round = 0; round < 20; ++round) {
    List<Item> list;
    Gate calling;
    auto remover = std::async(std::launch::async, [&] {
      Item* out = nullptr;
      calling.Open();
      const int removed = list.removeIf(&out, 0, Any, true);
      return removed == 0 && out == nullptr;
    });
    ASSERT_TRUE(calling.Wait());
    list.close();
    ASSERT_EQ(remover.wait_for(kPatience), std::future_status::ready) << round;
    EXPECT_TRUE(remover.get()) << round;
  }
}

TEST(List, ClearDeletesTheQueuedItemsAndTheListGoesOn) {
  Watched live;
  List<Item> list;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.push(new Item(i, live)));
  ASSERT_TRUE(list.push(nullptr));
  list.clear();
  EXPECT_EQ(live.Get(), 0);
  Item* out = nullptr;
  EXPECT_EQ(list.removeIf(&out, 0, Any, false), 0);
  // Unlike close, clear leaves the list open, so a push is accepted again.
  ASSERT_TRUE(list.push(new Item(8, live)));
  EXPECT_EQ(Drain(list), std::vector<int>{8});
}

TEST(List, ClosedListIsEmptyAndRefusesItems) {
  Watched live;
  List<Item> list;
  ASSERT_TRUE(list.push(new Item(1, live)));
  list.close();
  EXPECT_EQ(live.Get(), 0);
  auto refused = std::make_unique<Item>(2, live);
  EXPECT_FALSE(list.push(refused.get()));  // still ours: unique_ptr frees it
  EXPECT_FALSE(list.push(nullptr));
  Item* out = nullptr;
  EXPECT_EQ(list.removeIf(&out, 0, Any, true), 0);  // does not block
  EXPECT_EQ(out, nullptr);
  // Both calls are allowed on a closed list. The count stays at 1 for the refused item, which the
  // unique_ptr still owns.
  list.clear();
  list.close();
  EXPECT_EQ(live.Get(), 1);
}

TEST(List, DestructorDeletesQueuedItems) {
  Watched live;
  {
    List<Item> list;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(list.push(new Item(i, live)));
  }
  EXPECT_EQ(live.Get(), 0);
}

TEST(ThreadPool, OneWorkerRunsItemsInArrivalOrder) {
  Watched live;
  Watched done;
  std::mutex seenLock;
  std::vector<int> seen;
  // A single worker makes the order testable: with two, a later item could reach the vector first.
  ThreadPool<Item> pool(
      [&](Item* item) {
        {
          std::unique_ptr<Item> owned(item);
          std::lock_guard<std::mutex> lock(seenLock);
          seen.push_back(owned->id);
        }
        // Told only once the item is gone, so the count below is final.
        done.Add(1);
      },
      1);
  constexpr int kItems = 200;
  for (int i = 0; i < kItems; ++i) ASSERT_TRUE(pool.queue().push(new Item(i, live)));
  ASSERT_TRUE(done.WaitFor(kItems));
  std::vector<int> expected(kItems);
  for (int i = 0; i < kItems; ++i) expected[i] = i;
  std::lock_guard<std::mutex> lock(seenLock);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(live.Get(), 0);
}

TEST(ThreadPool, WorkersRunEveryItemExactlyOnce) {
  constexpr int kItems = 2000;
  constexpr int kProducers = 4;
  Watched live;
  Watched done;
  std::vector<std::atomic<int>> runs(kItems);
  {
    ThreadPool<Item> pool(
        [&](Item* item) {
          std::unique_ptr<Item> owned(item);
          runs[owned->id].fetch_add(1);
          done.Add(1);
        },
        4);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        // Producer p pushes p, p + 4, p + 8 and so on: producer 1 sends 1, 5, 9 up to 1997.
        // Together the four cover 0 to 1999 once each.
        for (int i = p; i < kItems; i += kProducers) {
          EXPECT_TRUE(pool.queue().push(new Item(i, live)));
        }
      });
    }
    for (std::thread& producer : producers) producer.join();
    // Needed before the pool goes, because its destructor drops what is still queued and those ids
    // would show 0 runs.
    ASSERT_TRUE(done.WaitFor(kItems));
  }
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  // The work function raises done before owned deletes its item, so this count is final only after
  // the pool has joined its workers.
  EXPECT_EQ(live.Get(), 0);
}

TEST(ThreadPool, ThreeWorkersRunThreeItemsAtOnceAndTheFourthWaits) {
  Watched live;
  Watched running;
  Gate release;
  std::atomic<int> started{0};
  // Declared after the gate and the counters its workers use, so it is destroyed, and its workers
  // joined, before them.
  ThreadPool<Item> pool(
      [&](Item* item) {
        std::unique_ptr<Item> owned(item);
        started.fetch_add(1);
        running.Add(1);
        // The time limit frees the workers even if an assertion ends the test before Open.
        release.Wait();
        running.Add(-1);
      },
      3);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(pool.queue().push(new Item(i, live)));
  ASSERT_TRUE(running.WaitFor(3));
  // All three workers are busy, so the fourth job is still queued and can be
  // cancelled; it never starts.
  Item* out = nullptr;
  // Items leave oldest first, so the three workers hold 1, 2 and 3 and only 4 is queued.
  ASSERT_EQ(pool.queue().removeIf(&out, 4, HasId, false), 1);
  std::unique_ptr<Item> cancelled(out);
  EXPECT_EQ(cancelled->id, 4);
  release.Open();
  ASSERT_TRUE(running.WaitFor(0));
  EXPECT_EQ(started.load(), 3);
}

TEST(ThreadPool, WaitingRemoveIfWithoutMatchDoesNotStarveTheWorkers) {
  Watched live;
  Watched done;
  ThreadPool<Item> pool(
      [&](Item* item) {
        delete item;
        done.Add(1);
      },
      1);
  Gate calling;
  auto remover = std::async(std::launch::async, [&] {
    Item* out = nullptr;
    calling.Open();
    return pool.queue().removeIf(&out, 99, HasId, true);
  });
  ASSERT_TRUE(calling.Wait());
  // The worker runs the item whether or not the remover saw it first; a
  // remover that did not goes on waiting until the close.
  ASSERT_TRUE(pool.queue().push(new Item(1, live)));
  // Checked with EXPECT so that a failure still reaches close; otherwise the remover could sleep
  // on and its future would block at the end of the test.
  EXPECT_TRUE(done.WaitFor(1));
  pool.queue().close();
  ASSERT_EQ(remover.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(remover.get(), 0);
}

TEST(ThreadPool, CancelsRacingTheWorkersTakeEachItemOnce) {
  constexpr int kItems = 1000;
  Watched live;
  Watched handled;
  std::vector<std::atomic<int>> runs(kItems);
  std::vector<std::atomic<int>> cancels(kItems);
  {
    ThreadPool<Item> pool(
        [&](Item* item) {
          std::unique_ptr<Item> owned(item);
          runs[owned->id].fetch_add(1);
          handled.Add(1);
        },
        3);
    // Cancels whatever multiple of 3 is queued, while the items are pushed.
    std::thread canceller([&] {
      for (int attempt = 0; attempt < kItems; ++attempt) {
        Item* out = nullptr;
        if (pool.queue().removeIf(&out, 3, IsMultipleOf, false) == 1) {
          std::unique_ptr<Item> owned(out);
          cancels[owned->id].fetch_add(1);
          handled.Add(1);
        }
      }
    });
    // EXPECT, not ASSERT: returning before the join would destroy a joinable std::thread, which
    // ends the program.
    for (int i = 0; i < kItems; ++i) EXPECT_TRUE(pool.queue().push(new Item(i, live)));
    canceller.join();
    // Runs and cancels both count here, so the pool is destroyed only after 1000 items have been
    // taken; its destructor would drop the rest.
    EXPECT_TRUE(handled.WaitFor(kItems));
  }
  for (int i = 0; i < kItems; ++i) {
    EXPECT_EQ(runs[i].load() + cancels[i].load(), 1) << i;
    // Cancels apply to multiples of 3 only, so id 4 must have been run by a worker.
    if (i % 3 != 0) {
      EXPECT_EQ(cancels[i].load(), 0) << i;
    }
  }
  EXPECT_EQ(live.Get(), 0);
}

TEST(ThreadPool, DestructorDropsQueuedItemsAndJoinsRunningWork) {
  Watched live;
  Gate release;
  Watched running;
  std::atomic<int> runs{0};
  auto pool = std::make_unique<ThreadPool<Item>>(
      [&](Item* item) {
        std::unique_ptr<Item> owned(item);
        runs.fetch_add(1);
        running.Add(1);
        release.Wait();
      },
      1);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool->queue().push(new Item(i, live)));
  ASSERT_TRUE(running.WaitFor(1));
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    pool.reset();
    // Set only after the destructor has returned, so it stays false while the worker is held.
    destroyed = true;
  });
  // The nine waiting items go at once; the running one stays until released.
  EXPECT_TRUE(live.WaitFor(1));
  // Ten items were alive; the one left is the running one, which keeps the destructor waiting.
  EXPECT_FALSE(destroyed.load());
  release.Open();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(live.Get(), 0);
}

TEST(ThreadPool, DestructorStopsIdleWorkers) {
  Watched live;
  Watched done;
  {
    ThreadPool<Item> pool(
        [&](Item* item) {
          delete item;
          done.Add(1);
        },
        3);
    // Work first, so that the workers are back in their wait when the pool goes.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.queue().push(new Item(i, live)));
    ASSERT_TRUE(done.WaitFor(3));
  }
  EXPECT_EQ(live.Get(), 0);
}

// Counts the ends of the threads that touched it.
struct ThreadEndSignal {
  Watched* ends = nullptr;
  ~ThreadEndSignal() {
    if (ends != nullptr) ends->Add(1);
  }
};
// Each thread has its own copy, destroyed when the thread ends; that destructor is how the test
// sees a worker stop while the pool lives on.
thread_local ThreadEndSignal threadEnd;

TEST(ThreadPool, NullItemEndsAWorker) {
  Watched live;
  Watched done;
  Watched ends;
  std::atomic<int> nullRuns{0};
  ThreadPool<Item> pool(
      [&](Item* item) {
        if (item == nullptr) nullRuns.fetch_add(1);
        threadEnd.ends = &ends;
        delete item;
        done.Add(1);
      },
      1);
  ASSERT_TRUE(pool.queue().push(new Item(1, live)));
  ASSERT_TRUE(done.WaitFor(1));
  ASSERT_TRUE(pool.queue().push(nullptr));
  ASSERT_TRUE(ends.WaitFor(1));
  // The worker takes the null item as its order to stop and does not pass it to the work function.
  EXPECT_EQ(nullRuns.load(), 0);
  // No worker is left to take what comes next.
  ASSERT_TRUE(pool.queue().push(new Item(2, live)));
  Item* out = nullptr;
  ASSERT_EQ(pool.queue().removeIf(&out, 2, HasId, false), 1);
  delete out;
}

TEST(ThreadPool, NoWorkersLeavesItemsQueuedUntilDestroyed) {
  Watched live;
  {
    // With no workers the work function is not called; the pool's destructor deletes the items
    // itself.
    ThreadPool<Item> pool([](Item* item) { delete item; }, 0);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.queue().push(new Item(i, live)));
    EXPECT_EQ(live.Get(), 5);
  }
  EXPECT_EQ(live.Get(), 0);
}

TEST(ThreadPool, WorkerOutlivesAThrowingWorkFunction) {
  Watched live;
  Watched done;
  ThreadPool<Item> pool(
      [&](Item* item) {
        std::unique_ptr<Item> owned(item);
        done.Add(1);
        // Thrown after the count, while owned still deletes the item as the stack unwinds. The
        // pool has one worker, so item 2 runs only if that worker survived.
        if (owned->id == 1) throw std::runtime_error("upload failed");
      },
      1);
  ASSERT_TRUE(pool.queue().push(new Item(1, live)));
  ASSERT_TRUE(pool.queue().push(new Item(2, live)));
  EXPECT_TRUE(done.WaitFor(2));
}

}  // namespace
