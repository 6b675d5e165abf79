// Value changes of a ticket container delivered to host callbacks: 0, 1 and
// 10 subscriptions (notifications) on every ticket, and 1, 4 and 16 threads
// each writing to a ticket of its own in the one container. Two kinds of
// container: a host's local container (MTICKET_LOCAL, memory tickets, the
// host's threads write through its table) and a client container
// (MTICKET_CLIENT, the server's pushes arrive through its server side, as
// the listener's request threads bring them).
//
// Every round runs, one after the other (their order rotating): the case, a
// plain baseline (the same writes on the same number of threads, each into
// a stand-alone memory ticket, no container) and the reference case (the
// same container kind, no subscription, one thread). The figures are the
// medians over the rounds of the per-round ratios, in time per write on one
// thread: how many times dearer a write is than in the baseline and than in
// the reference. Every callback is counted: each write must reach each
// subscription once, or the run stops with a message.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "tests/support/temp_folder.h"
#include "ticket/ticket_factory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kType = 3;  // job tickets
constexpr int kMaxThreads = 16;
constexpr int kThreadCounts[] = {1, 4, 16};
constexpr int kSubscriptionCounts[] = {0, 1, 10};
constexpr int kRounds = 9;
// Writes per thread in one run: as many as take about kRunSeconds in the
// case measured (found in its warm-up), within these bounds.
constexpr double kRunSeconds = 0.03;
constexpr int kMinWrites = 2000;
constexpr int kMaxWrites = 200000;

// Keys the writes go to in turn.
constexpr const char* kKeys[] = {
    "Job/Display/Status",  "Job/Display/Priority",   "Job/ProcessTime",
    "Job/PrintTime",       "Job/Accounting/UsedInk", "Job/Accounting/UsedMedia",
    "Job/Section3/Value1", "Job/Section7/Value2",
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

using bench::Fail;

using bench::Median;

// ---- the host's callbacks ----

// One counter per ticket, each on a line of its own, so the writing threads
// do not share a counter's cache line.
struct alignas(64) Counter {
  std::atomic<uint64_t> values{0};
};
Counter g_delivered[kMaxThreads + 1];

TICKET_BOOL OnValue(void*, int32_t type, int32_t id, const char*, TICKET_VTYPE, const void* value,
                    uint32_t) {
  if (type == kType && id >= 1 && id <= kMaxThreads && value)
    g_delivered[id].values.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

NOTIFICATION_INTERFACE* HostSink() {
  static NOTIFICATION_INTERFACE sink = [] {
    NOTIFICATION_INTERFACE s{};
    s.cbSize = sizeof s;
    s.nVersion = NOTIFICATION_INTERFACE_VERSION;
    s.pfnMSetParameter = OnValue;
    s.pfnMSetMultiParameter = [](void*, int32_t, int32_t, TICKET_MULTIPAR*) -> TICKET_BOOL {
      return 1;
    };
    s.pfnMOperation = [](void*, int32_t, int32_t, uint32_t, void*) -> TICKET_BOOL { return 1; };
    return s;
  }();
  return &sink;
}

// A server that accepts the client container and nothing else.
NOTIFICATION_INTERFACE* StubServer() {
  static NOTIFICATION_INTERFACE server = [] {
    NOTIFICATION_INTERFACE s{};
    s.cbSize = sizeof s;
    s.nVersion = NOTIFICATION_INTERFACE_VERSION;
    s.pfnMClientConnect2 = [](void*, int32_t* id, NOTIFICATION_INTERFACE*, TICKET_TYPE_LIST,
                              const char* const*) -> TICKET_BOOL {
      *id = 1;
      return 1;
    };
    return s;
  }();
  return &server;
}

// ---- writers ----

// What one thread does in a run: the changes of ticket `slot` (1..16).
using Writer = std::function<void(int slot)>;

// kMaxThreads threads that wait for a run and then write at once.
class Crew {
 public:
  Crew() {
    for (int i = 0; i < kMaxThreads; ++i) threads_.emplace_back([this, i] { Loop(i); });
  }
  ~Crew() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
      ++generation_;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Runs writer(1..threads) on `threads` threads at once; seconds until all ended.
  double Run(int threads, const Writer& writer) {
    std::unique_lock<std::mutex> lock(lock_);
    writer_ = &writer;
    active_ = threads;
    running_ = threads;
    const auto start = Clock::now();
    ++generation_;
    start_.notify_all();
    done_.wait(lock, [&] { return running_ == 0; });
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  void Loop(int index) {
    uint64_t seen = 0;
    for (;;) {
      const Writer* writer = nullptr;
      {
        std::unique_lock<std::mutex> lock(lock_);
        start_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (stop_) return;
        if (index >= active_) continue;
        writer = writer_;
      }
      (*writer)(index + 1);
      std::lock_guard<std::mutex> lock(lock_);
      if (--running_ == 0) done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable start_, done_;
  uint64_t generation_ = 0;
  bool stop_ = false;
  int active_ = 0, running_ = 0;
  const Writer* writer_ = nullptr;
  std::vector<std::thread> threads_;
};

// Writes `writes` changed values through `set(key, value)`.
template <typename Set>
void WriteValues(int writes, Set&& set) {
  // Each run goes on from where the thread's last one stopped: every value
  // is a change.
  static thread_local int32_t value = 0;
  for (int i = 0; i < writes; ++i) {
    ++value;
    set(kKeys[static_cast<size_t>(i) % kKeyCount], value);
  }
}

// ---- containers ----

enum class Kind { kLocal, kClient };

const char* KindName(Kind kind) { return kind == Kind::kLocal ? "local" : "client"; }

// One container with tickets 1..16 of kType and `subscriptions`
// notifications of the host's sink on each.
class Container {
 public:
  Container(Kind kind, int subscriptions, const std::string& folder)
      : kind_(kind), subscriptions_(subscriptions) {
    const MTICKET_FACTORY* factory = MticketFactory();
    const int32_t types[] = {kType, -1};
    if (kind == Kind::kLocal) {
      table_ = factory->pfnCreateLocal(folder.c_str(), nullptr);  // every type in memory
      if (!table_) Fail("no local container");
      for (int32_t id = 1; id <= kMaxThreads; ++id)
        if (!table_->pfnCreateTicket(table_->context, kType, id, nullptr))
          Fail("the local container made no ticket %d", id);
    } else {
      table_ = factory->pfnCreateClient();
      if (!table_ || !table_->pfnConnect2(table_->context, StubServer(), types, nullptr))
        Fail("no connected client container");
      side_ = table_->pfnGetNotificationInterface(table_->context);
      if (!side_ || !side_->pfnMSetParameter) Fail("the client container has no server side");
      for (int32_t id = 1; id <= kMaxThreads; ++id)
        if (!side_->pfnMOperation(side_->context, kType, id, MTICKET_OP_CREATE_CLEAR, nullptr))
          Fail("the server's create-clear of ticket %d failed", id);
    }
    for (int s = 0; s < subscriptions; ++s) {
      int32_t id = NOTIFICATION_NEW;
      if (!table_->pfnSetNotification(table_->context, &id, HostSink(), types, nullptr))
        Fail("subscription %d was refused", s);
    }
  }
  ~Container() { MticketFactory()->pfnRelease(&table_); }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  int subscriptions() const { return subscriptions_; }

  // One thread's writes to ticket `slot`.
  void Write(int slot, int writes) {
    if (kind_ == Kind::kLocal) {
      WriteValues(writes, [&](const char* key, int32_t value) {
        if (!table_->pfnSetParameter(table_->context, kType, slot, key, TICKET_VT_INT, &value,
                                     TICKET_INDEX_SINGLE))
          Fail("a write to ticket %d answered 0", slot);
      });
    } else {
      WriteValues(writes, [&](const char* key, int32_t value) {
        if (!side_->pfnMSetParameter(side_->context, kType, slot, key, TICKET_VT_INT, &value,
                                     TICKET_INDEX_SINGLE))
          Fail("a push to ticket %d answered 0", slot);
      });
    }
  }

 private:
  Kind kind_;
  int subscriptions_;
  MTICKET_INTERFACE* table_ = nullptr;
  NOTIFICATION_INTERFACE* side_ = nullptr;
};

// The baseline's tickets: one stand-alone memory ticket per thread.
class PlainTickets {
 public:
  PlainTickets() {
    for (auto& t : tickets_) {
      t = SticketFactory()->pfnCreate(nullptr);
      if (!t) Fail("no memory ticket");
    }
  }
  ~PlainTickets() {
    for (auto& t : tickets_) SticketFactory()->pfnRelease(&t);
  }
  PlainTickets(const PlainTickets&) = delete;
  PlainTickets& operator=(const PlainTickets&) = delete;

  void Write(int slot, int writes) {
    STICKET_INTERFACE* t = tickets_[static_cast<size_t>(slot - 1)];
    WriteValues(writes, [&](const char* key, int32_t value) {
      if (!t->pfnSetParameter(t->context, key, TICKET_VT_INT, &value, TICKET_INDEX_SINGLE))
        Fail("a write to a memory ticket answered 0");
    });
  }

 private:
  std::vector<STICKET_INTERFACE*> tickets_ = std::vector<STICKET_INTERFACE*>(kMaxThreads);
};

// Seconds of one container run, after checking that every write reached
// every subscription once.
double RunContainer(Crew& crew, Container& container, int threads, int writes) {
  uint64_t before[kMaxThreads + 1];
  for (int i = 1; i <= kMaxThreads; ++i) before[i] = g_delivered[i].values.load();
  const Writer writer = [&](int slot) { container.Write(slot, writes); };
  const double seconds = crew.Run(threads, writer);
  for (int i = 1; i <= kMaxThreads; ++i) {
    const uint64_t got = g_delivered[i].values.load() - before[i];
    const uint64_t want = i <= threads ? static_cast<uint64_t>(writes) *
                                             static_cast<uint64_t>(container.subscriptions())
                                       : 0;
    if (got != want)
      Fail("ticket %d: %llu callbacks, not %llu", i, static_cast<unsigned long long>(got),
           static_cast<unsigned long long>(want));
  }
  return seconds;
}

struct Result {
  Kind kind;
  int threads = 0, subscriptions = 0;
  int writes = 0;      // per thread and run
  double seconds = 0;  // median of the case's runs
  double vsPlain = 0;  // medians of the per-round ratios, time per write per thread
  double vsReference = 0;
};

}  // namespace

int main() {
  testsupport::TempFolder folder("tl-delivery-bench");
  Crew crew;
  PlainTickets plain;
  std::vector<Result> results;

  for (Kind kind : {Kind::kLocal, Kind::kClient}) {
    Container reference(kind, 0, folder.path() + "/");
    for (int subs : kSubscriptionCounts) {
      Container container(kind, subs, folder.path() + "/");
      // Warm: every ticket has every key once.
      RunContainer(crew, container, kMaxThreads, kMinWrites);
      for (int threads : kThreadCounts) {
        const double probe = RunContainer(crew, container, threads, kMinWrites);
        const int writes = static_cast<int>(
            std::clamp(kMinWrites * kRunSeconds / std::max(probe, 1e-6),
                       static_cast<double>(kMinWrites), static_cast<double>(kMaxWrites)));
        const Writer plainWriter = [&](int slot) { plain.Write(slot, writes); };
        std::vector<double> ours, vsPlain, vsReference;
        for (int round = 0; round < kRounds; ++round) {
          double c = 0, p = 0, r = 0;
          // The order of the three rotates from round to round.
          for (int step = 0; step < 3; ++step) {
            switch ((round + step) % 3) {
              case 0:
                c = RunContainer(crew, container, threads, writes);
                break;
              case 1:
                p = crew.Run(threads, plainWriter);
                break;
              default:
                r = RunContainer(crew, reference, 1, writes);
                break;
            }
          }
          ours.push_back(c);
          // Every thread made `writes` writes: the wall time is the time per
          // write on one thread, times `writes`, in each of the three.
          vsPlain.push_back(c / p);
          vsReference.push_back(c / r);
        }
        results.push_back(
            {kind, threads, subs, writes, Median(ours), Median(vsPlain), Median(vsReference)});
      }
    }
  }

  std::printf(
      "Value changes delivered to host callbacks, each thread writing to its own ticket of\n"
      "one container; median of %d rounds (case, plain baseline and reference interleaved,\n"
      "each run about %.0f ms of the case's writes).\n\n",
      kRounds, kRunSeconds * 1000);
  std::printf("  %-6s %4s %7s %13s %13s %15s %11s %11s\n", "kind", "subs", "threads", "writes/s",
              "per thread/s", "callbacks/s", "/plain", "/reference");
  for (const Result& r : results) {
    const double writes = static_cast<double>(r.writes) * r.threads / r.seconds;
    std::printf("  %-6s %4d %7d %13.0f %13.0f %15.0f %10.2fx %10.2fx\n", KindName(r.kind),
                r.subscriptions, r.threads, writes, writes / r.threads, writes * r.subscriptions,
                r.vsPlain, r.vsReference);
  }
  std::printf(
      "\n  local: the host's own container (MTICKET_LOCAL, memory tickets), written through\n"
      "  its table's pfnSetParameter; client: a client container (MTICKET_CLIENT) whose\n"
      "  server side takes the pushes (pfnMSetParameter), as the listener's threads do.\n"
      "  /plain: time per write over that of the same writes on as many threads into\n"
      "  stand-alone memory tickets; /reference: over that of the same kind of container\n"
      "  with no subscription and one thread. Times per write on one thread, so 1.00x\n"
      "  under /reference for more threads means they scale perfectly.\n\n");
  for (const Result& r : results) {
    const std::string what = std::string("container_delivery ") + KindName(r.kind) + ", " +
                             std::to_string(r.subscriptions) + " subs, " +
                             std::to_string(r.threads) + " threads: ";
    bench::PrintRatio(what + "write time / plain memory ticket", r.vsPlain);
    bench::PrintRatio(what + "write time / 0 subs 1 thread", r.vsReference);
  }
  return 0;
}
