// Many threads on one container at once: creating, changing, subscribing,
// deleting and collecting. Run under ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

}  // namespace
