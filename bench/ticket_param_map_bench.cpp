// The store's hot paths: typed reads and writes by key path, and walks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ticket/ticket_param_collector.h"
#include "ticket/ticket_param_map.h"

namespace {

std::vector<std::string> MakeKeys(size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    keys.push_back("Job/Section" + std::to_string(i % 17) + "/Parameter" + std::to_string(i));
  }
  return keys;
}

TICKET_PARAM_MAP MakeStore(const std::vector<std::string>& keys) {
  TICKET_PARAM_MAP store;
  for (size_t i = 0; i < keys.size(); ++i) {
    const int32_t value = static_cast<int32_t>(i);
    if (i % 3 == 0) {
      store.SetParameter(keys[i].c_str(), TICKET_VT_STRING, "a value of some length",
                         TICKET_INDEX_SINGLE);
    } else {
      store.SetParameter(keys[i].c_str(), TICKET_VT_INT, &value, TICKET_INDEX_SINGLE);
    }
  }
  return store;
}

void BM_GetInt(benchmark::State& state) {
  const std::vector<std::string> keys = MakeKeys(static_cast<size_t>(state.range(0)));
  const TICKET_PARAM_MAP store = MakeStore(keys);
  size_t i = 0;
  for (auto _ : state) {
    int32_t out;
    benchmark::DoNotOptimize(
        store.GetParameter(keys[i].c_str(), TICKET_VT_INT, &out, TICKET_INDEX_SINGLE));
    benchmark::DoNotOptimize(out);
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_GetInt)->Arg(64)->Arg(4096);

void BM_OverwriteDouble(benchmark::State& state) {
  const std::vector<std::string> keys = MakeKeys(static_cast<size_t>(state.range(0)));
  TICKET_PARAM_MAP store = MakeStore(keys);
  size_t i = 0;
  const double value = 2.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store.SetParameter(keys[i].c_str(), TICKET_VT_DOUBLE, &value, TICKET_INDEX_SINGLE));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_OverwriteDouble)->Arg(64)->Arg(4096);

void BM_Walk8000(benchmark::State& state) {
  const TICKET_PARAM_MAP store = MakeStore(MakeKeys(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    size_t reports = 0;
    store.WalkParameter(
        [](void* context, const char*, uint32_t, const void*, uint32_t) -> TICKET_BOOL {
          ++*static_cast<size_t*>(context);
          return 1;
        },
        &reports, "", 8000);
    benchmark::DoNotOptimize(reports);
  }
}
BENCHMARK(BM_Walk8000)->Arg(64)->Arg(4096);

void BM_CollectAndSetBack(benchmark::State& state) {
  const TICKET_PARAM_MAP source = MakeStore(MakeKeys(static_cast<size_t>(state.range(0))));
  const TICKET_WALK_FN walk = [](void* store, TICKET_WALK_CALLBACK callback, void* context,
                                 const char* prefix, int32_t level) -> TICKET_BOOL {
    return static_cast<const TICKET_PARAM_MAP*>(store)->WalkParameter(callback, context, prefix,
                                                                      level);
  };
  for (auto _ : state) {
    TICKET_PARAM_COLLECTOR collector(false);
    collector.FillFromTicketKeys(walk, const_cast<TICKET_PARAM_MAP*>(&source), nullptr);
    TICKET_PARAM_MAP target;
    target.SetMultiParameter(collector.GetTable(false));
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_CollectAndSetBack)->Arg(64)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
