// Pushes of a server into one client ticket: 1, 100 and 10k values per push,
// with 0 and 4 subscribers, folder variables on and off. The baseline is the
// same set into a memory ticket without subscribers, measured in the same
// run; the table at the end gives each case's time per push against it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_ratio.h"
#include "ticket/mticket_client.h"
#include "ticket/sticket_mem.h"
#include "ticket/ticket_factory.h"

namespace {

// A server that accepts the client and nothing else.
NOTIFICATION_INTERFACE* Server() {
  // Built on the first call and kept until the program ends, so the pointer handed out stays valid
  // for any container that holds it.
  static NOTIFICATION_INTERFACE server = [] {
    // Every entry not set below stays null; cbSize tells the receiver how large the structure is.
    NOTIFICATION_INTERFACE s{};
    s.cbSize = sizeof s;
    s.pfnMClientConnect2 = [](void*, int32_t* id, NOTIFICATION_INTERFACE*, TICKET_TYPE_LIST,
                              const char* const*) -> TICKET_BOOL {
      *id = 1;
      return 1;
    };
    return s;
  }();
  return &server;
}

// The subscriber of the push benchmark: its callbacks do next to nothing, so the time added by a
// subscription is the delivery and not the work of a host.
NOTIFICATION_INTERFACE* Sink() {
  static NOTIFICATION_INTERFACE sink = [] {
    NOTIFICATION_INTERFACE s{};
    s.cbSize = sizeof s;
    s.pfnMSetMultiParameter = [](void*, int32_t, int32_t, TICKET_MULTIPAR* r) -> TICKET_BOOL {
      benchmark::DoNotOptimize(r);
      return 1;
    };
    s.pfnMOperation = [](void*, int32_t, int32_t, uint32_t, void*) -> TICKET_BOOL { return 1; };
    return s;
  }();
  return &sink;
}

// Half texts that lie under the preview folder, half numbers.
struct Records {
  std::vector<std::string> keys, texts;
  std::vector<int32_t> numbers;
  std::vector<TICKET_MULTIPAR> array;
  // The strings and numbers have their final size before any record takes a pointer to them. The
  // object must outlive every call that is given the array, and a copy of it would still point
  // into the source.
  explicit Records(size_t count) : keys(count), texts(count), numbers(count) {
    array.resize(count + 1);
    for (size_t i = 0; i < count; ++i) {
      keys[i] = "Job/Section" + std::to_string(i % 13) + "/Value" + std::to_string(i);
      // The start of this path equals the preview folder set in BM_ClientPush, so each text is one
      // that folder variables can apply to.
      texts[i] = "/srv/preview/job" + std::to_string(i) + "/page.tif";
      numbers[i] = static_cast<int32_t>(i);
      TICKET_MULTIPAR& r = array[i];
      r.key = keys[i].c_str();
      r.index = TICKET_INDEX_SINGLE;
      // Even places hold texts, so the case of a single value pushes one text and no number, while
      // 100 values are 50 of each.
      if (i % 2 == 0) {
        r.type = TICKET_VT_STRING;
        r.value = texts[i].data();
      } else {
        r.type = TICKET_VT_INT;
        r.value = &numbers[i];
      }
    }
    // The set calls receive no count; this empty record marks where the values end.
    array[count] = TICKET_MULTIPAR{};
  }
};

void BM_MemoryTicketBaseline(benchmark::State& state) {
  Records records(static_cast<size_t>(state.range(0)));
  STICKET_INTERFACE* ticket = STICKET_CreateStandalone(nullptr);
  // The same array is set in every pass: from the second pass on, the ticket already has these
  // keys and values. BM_ClientPush repeats its array likewise, which keeps the two comparable.
  for (auto _ : state) ticket->pfnSetMultiParameter(ticket->context, records.array.data());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  TICKET_Release(&ticket);
}

// The arguments are, in order, the values per push, the number of subscribers, and whether folder
// variables are on (0 or 1). All of the setup comes before the timed loop, so only the pushes
// count.
void BM_ClientPush(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const auto subscribers = state.range(1);
  const bool folder_variables = state.range(2) != 0;
  MTICKET_INTERFACE* container = MTICKET_CLIENT::Create();
  const int32_t all[] = {TICKET_ALL, -1};
  container->pfnConnect2(container->context, Server(), all, nullptr);
  // Calls on this interface take the place of what a server would send; the setup and the timed
  // pushes both go through it.
  NOTIFICATION_INTERFACE* side = container->pfnGetNotificationInterface(container->context);
  // The system ticket with its folders, then the ticket the pushes go to.
  side->pfnMOperation(side->context, 0, 0, MTICKET_OP_CREATE_CLEAR, nullptr);
  const int32_t use = folder_variables ? 3 : 0;
  side->pfnMSetParameter(side->context, 0, 0, "System/UseFolderVariables", TICKET_VT_INT, &use,
                         TICKET_INDEX_SINGLE);
  // The folder is in place before the first value is pushed, so every timed push runs under the
  // same settings.
  side->pfnMSetParameter(side->context, 0, 0, "System/Folders/Preview", TICKET_VT_STRING,
                         "/srv/preview", TICKET_INDEX_SINGLE);
  side->pfnMOperation(side->context, 1, 1, MTICKET_OP_CREATE_CLEAR, nullptr);
  for (int64_t s = 0; s < subscribers; ++s) {
    // Set afresh for each subscriber, since the call receives its address: every round asks for a
    // new notification instead of naming an earlier one.
    int32_t id = NOTIFICATION_NEW;
    container->pfnSetNotification(container->context, &id, Sink(), all, nullptr);
  }
  Records records(count);
  for (auto _ : state) side->pfnMSetMultiParameter(side->context, 1, 1, records.array.data());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  TICKET_Release(&container);
}

// The argument becomes part of the name, as in BM_MemoryTicketBaseline/100, and Finalize finds the
// baseline by that name.
BENCHMARK(BM_MemoryTicketBaseline)->Arg(1)->Arg(100)->Arg(10000);
// All combinations are run: 3 sizes, 2 subscriber counts and 2 folder settings make 12 cases,
// named like BM_ClientPush/100/4/1.
BENCHMARK(BM_ClientPush)->ArgsProduct({{1, 100, 10000}, {0, 4}, {0, 1}});

// Prints every case's time per push as a multiple of the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores the time of one iteration, which is one push or one set. If a name is reported more
  // than once, the last time stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  // Runs after the last benchmark, when the times of the baseline and of the pushes are both
  // known.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nclient push time / memory-ticket set time, same values:\n");
    std::vector<std::pair<std::string, double>> ratios;
    // These lists repeat the registered arguments as text: a size or subscriber count added there
    // has to be added here too, or it is left out of the table.
    for (const char* values : {"1", "100", "10000"}) {
      const auto base = times_.find(std::string("BM_MemoryTicketBaseline/") + values);
      // A filter on the command line can leave out benchmarks; a case is skipped when it or its
      // baseline did not run.
      if (base == times_.end()) continue;
      for (const char* subs : {"0", "4"})
        for (const char* fv : {"0", "1"}) {
          const std::string name = std::string("BM_ClientPush/") + values + "/" + subs + "/" + fv;
          const auto it = times_.find(name);
          if (it == times_.end()) continue;
          // A push of 300 ns against a set of 200 ns gives 1.50x.
          const double ratio = it->second / base->second;
          std::printf("  %6s values, %s subscribers, folder variables %-3s  %.2fx\n", values, subs,
                      *fv == '1' ? "on" : "off", ratio);
          ratios.emplace_back(std::string("client push / memory ticket set, ") + values +
                                  " values, " + subs + " subscribers, folder variables " +
                                  (*fv == '1' ? "on" : "off"),
                              ratio);
        }
    }
    // Printed after the loop so that the RATIO lines do not break up the table; without a target,
    // their last column is "-".
    for (const auto& [what, ratio] : ratios) bench::PrintRatio(what, ratio);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The program has its own main so that it can pass this reporter, which still prints the usual
  // console output through its base class.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
