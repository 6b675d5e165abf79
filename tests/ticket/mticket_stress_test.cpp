// Many threads on one container at once: creating, changing, subscribing,
// deleting and collecting. Run under ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "host_container.h"
#include "ticket/mticket_local.h"
#include "ticket/ticket_factory.h"

namespace {

using testing_store::HostContainer;

// Counts what it hears; may be called from every thread at once.
struct CountingSink {
  NOTIFICATION_INTERFACE table{};
  std::atomic<uint64_t> values{0}, operations{0};
  CountingSink() {
    table.cbSize = sizeof table;
    table.context = this;
    table.pfnMSetParameter = [](void* c, int32_t, int32_t, const char*, TICKET_VTYPE, const void*,
                                uint32_t) -> TICKET_BOOL {
      static_cast<CountingSink*>(c)->values++;
      return 1;
    };
    table.pfnMSetMultiParameter = [](void* c, int32_t, int32_t, TICKET_MULTIPAR* r) -> TICKET_BOOL {
      for (; r->key; ++r) static_cast<CountingSink*>(c)->values++;
      return 1;
    };
    table.pfnMOperation = [](void* c, int32_t, int32_t, uint32_t, void*) -> TICKET_BOOL {
      static_cast<CountingSink*>(c)->operations++;
      return 1;
    };
  }
};

TEST(ContainerStress, EightThreads) {
  MTICKET_INTERFACE* table = MTICKET_LOCAL::Create(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  HostContainer c(table);
  constexpr int kThreads = 8;
  constexpr int kNextType = 9;  // create-next only, never deleted
  std::vector<CountingSink> sinks(kThreads);
  std::mutex ids_lock;
  std::vector<int32_t> next_ids;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t) * 7919u);
      int32_t notification = NOTIFICATION_NONE;
      while (!stop.load()) {
        const int32_t type = static_cast<int32_t>(random() % 3);
        const int32_t id = static_cast<int32_t>(random() % 8);
        const int32_t value = static_cast<int32_t>(random() % 1000);
        switch (random() % 10) {
          case 0: {
            c.Create(type, id);
            int32_t delta = (random() % 2) ? 1 : -1;
            c.Operation(type, id, MTICKET_OP_ADD_OPEN_COUNT, &delta);
            break;
          }
          case 1:
            c.Delete(type, id, random() % 2 == 0);
            break;
          case 2:
          case 3:
            c.SetInt(type, id, (random() % 2) ? "Job/Copies" : "CMM/Intent", value);
            break;
          case 4: {
            int32_t read;
            c.Get(type, id, "Job/Copies", TICKET_VT_INT, &read);
            c.Exists(type, id);
            break;
          }
          case 5:
            if (notification == NOTIFICATION_NONE) {
              notification = NOTIFICATION_NEW;
              const int32_t all[] = {TICKET_ALL, -1};
              const char* keys[] = {"Job/*", nullptr};
              c.SetNotification(&notification, &sinks[t].table, all, keys);
            } else {
              c.SetNotification(&notification, nullptr, nullptr);
              notification = NOTIFICATION_NONE;
            }
            break;
          case 6:
            if (notification >= 0) c.EnDis(type, id, notification, random() % 2 == 0);
            break;
          case 7: {
            uint32_t threshold = 1;
            c.Operation(type, 0, MTICKET_OP_COLLECT_GARBAGE, &threshold);
            break;
          }
          case 8: {
            const int32_t next = c.CreateNext(kNextType);
            std::lock_guard<std::mutex> guard(ids_lock);
            next_ids.push_back(next);
            break;
          }
          case 9:
            table->pfnWalkTickets(
                table->context,
                [](void*, int32_t, int32_t, STICKET_INTERFACE* ticket) -> TICKET_BOOL {
                  uint32_t count;
                  ticket->pfnOperation(ticket->context, STICKET_OP_GET_COUNT, &count);
                  return 1;
                },
                nullptr, TICKET_ALL);
            break;
        }
      }
      if (notification >= 0) c.SetNotification(&notification, nullptr, nullptr);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (auto& thread : threads) thread.join();

  // Concurrent create-next calls never handed out one id twice.
  std::set<int32_t> distinct(next_ids.begin(), next_ids.end());
  EXPECT_EQ(distinct.size(), next_ids.size());
  EXPECT_EQ(distinct.count(-1), 0u);
  uint64_t heard = 0;
  for (const CountingSink& sink : sinks) heard += sink.values + sink.operations;
  EXPECT_GT(heard, 0u);
  TICKET_Release(&table);
}

// Tells apart which writers' tickets it heard from, and counts what it
// should not have heard: a change after its notification was removed, or,
// from a ticket that already reached the record that replaced it, a change
// through the old one.
struct RoundSink {
  static constexpr int kTickets = 4;  // ids 1..kTickets of type 3
  NOTIFICATION_INTERFACE table{};
  std::array<std::atomic<bool>, kTickets + 1> heard{};
  std::atomic<bool> gone{false};
  std::atomic<uint64_t> late{0}, afterSuccessor{0};
  std::atomic<RoundSink*> successor{nullptr};
  RoundSink() {
    table.cbSize = sizeof table;
    table.context = this;
    table.pfnMSetParameter = [](void* c, int32_t, int32_t id, const char*, TICKET_VTYPE,
                                const void*, uint32_t) -> TICKET_BOOL {
      auto* self = static_cast<RoundSink*>(c);
      if (id < 1 || id > kTickets) return 1;
      if (self->gone) self->late++;
      RoundSink* next = self->successor;
      if (next && next->heard[static_cast<size_t>(id)]) self->afterSuccessor++;
      self->heard[static_cast<size_t>(id)] = true;
      return 1;
    };
    // Subscribing sends the ticket over first: a create-clear, then its values.
    table.pfnMSetMultiParameter = [](void*, int32_t, int32_t, TICKET_MULTIPAR*) -> TICKET_BOOL {
      return 1;
    };
    table.pfnMOperation = [](void*, int32_t, int32_t, uint32_t, void*) -> TICKET_BOOL { return 1; };
  }
  bool HeardAll() const {
    for (int id = 1; id <= kTickets; ++id)
      if (!heard[static_cast<size_t>(id)]) return false;
    return true;
  }
};

// Writers change their own tickets without pause while one notification
// after another is set, replaced by a new sink and removed. Each writer's
// ticket must move on to the replacing sink and, once it has, never use
// the old one again; once the removal has returned, neither sink hears
// anything more.
TEST(ContainerStress, WritersFollowReplacedAndRemovedNotifications) {
  MTICKET_INTERFACE* table = MTICKET_LOCAL::Create(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  HostContainer c(table);
  constexpr int32_t kType = 3;
  constexpr int kRounds = 25;
  for (int32_t id = 1; id <= RoundSink::kTickets; ++id) ASSERT_TRUE(c.Create(kType, id));
  // Before the writers: they may call a sink until they are joined.
  std::vector<std::unique_ptr<RoundSink>> sinks;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  // Stops and joins the writers on every way out, a failed assertion too.
  struct Joiner {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joiner() {
      stop = true;
      for (auto& thread : threads)
        if (thread.joinable()) thread.join();
    }
  } joiner{stop, writers};
  for (int32_t id = 1; id <= RoundSink::kTickets; ++id) {
    writers.emplace_back([&, id] {
      for (int32_t value = 0; !stop.load(); ++value) c.SetInt(kType, id, "Job/Copies", value);
    });
  }
  // Waits until the sink heard every ticket; false after some seconds.
  const auto wait_all = [](const RoundSink& sink) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sink.HeardAll()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  };
  const int32_t types[] = {kType, -1};
  for (int round = 0; round < kRounds; ++round) {
    RoundSink* first = sinks.emplace_back(std::make_unique<RoundSink>()).get();
    RoundSink* second = sinks.emplace_back(std::make_unique<RoundSink>()).get();
    first->successor = second;
    int32_t notification = NOTIFICATION_NEW;
    ASSERT_TRUE(c.SetNotification(&notification, &first->table, types));
    ASSERT_TRUE(wait_all(*first)) << "round " << round;
    int32_t same = notification;
    ASSERT_TRUE(c.SetNotification(&same, &second->table, types));
    ASSERT_TRUE(wait_all(*second)) << "round " << round << ": a ticket kept the old sink";
    ASSERT_TRUE(c.SetNotification(&notification, nullptr, nullptr));
    first->gone = true;
    second->gone = true;
  }
  // Time for any delivery that should not happen.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto& thread : writers) thread.join();
  for (size_t i = 0; i < sinks.size(); ++i) {
    EXPECT_EQ(sinks[i]->late.load(), 0u) << "sink " << i << " heard after its removal";
    EXPECT_EQ(sinks[i]->afterSuccessor.load(), 0u) << "sink " << i << " heard after replacement";
  }
  TICKET_Release(&table);
}

}  // namespace
