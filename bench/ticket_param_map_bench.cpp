// The ticket store as a host meets it: a memory ticket called through its
// STICKET_INTERFACE slots (get as double and as int32, overwrite, walk),
// against a std::map<std::string, double> and a std::unordered_map doing the
// same work, and the heap bytes each holds per value. 1k and 100k keys of
// 20 to 40 bytes, read and written in a random order.
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/bench_ratio.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/ticket_tables.h"

namespace {

constexpr int kRounds = 11;
// Operations per round of the single-key measures.
constexpr size_t kOperations = 200000;

using StdMap = std::map<std::string, double, std::less<>>;

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
using StdUnordered = std::unordered_map<std::string, double, StringHash, std::equal_to<>>;

// Keys like "Job/Identification/Status/123" (22 to 33 bytes).
std::vector<std::string> MakeKeys(size_t count) {
  static const char* const kPrefixes[] = {"Job/Identification/Status/", "Output/Prn/Media/Size/W/",
                                          "CMM/RenderIntentRGB/Slot/", "Job/Finishing/Staple/"};
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) keys.push_back(kPrefixes[i % 4] + std::to_string(i / 4));
  return keys;
}

// A value that is no whole number, so that walks report doubles.
double ValueOf(size_t i) { return static_cast<double>(i) + 0.5; }

// The keys in a random order, repeated up to kOperations lookups.
std::vector<const char*> AccessOrder(const std::vector<std::string>& keys, uint32_t seed) {
  std::vector<const char*> order;
  order.reserve(kOperations);
  std::mt19937 random(seed);
  std::vector<size_t> permutation(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) permutation[i] = i;
  while (order.size() < kOperations) {
    std::shuffle(permutation.begin(), permutation.end(), random);
    for (size_t i : permutation) {
      if (order.size() == kOperations) break;
      order.push_back(keys[i].c_str());
    }
  }
  return order;
}

// Fills in a random order, the same for every container.
std::vector<size_t> FillOrder(size_t count) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  return order;
}

class Ticket {
 public:
  Ticket() : table_(STICKET_CreateStandalone(nullptr)) {}
  ~Ticket() { TICKET_Release(&table_); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  void Fill(const std::vector<std::string>& keys) {
    for (size_t i : FillOrder(keys.size())) {
      const double value = ValueOf(i);
      table_->pfnSetParameter(table_->context, keys[i].c_str(), TICKET_VT_DOUBLE, &value,
                              TICKET_INDEX_SINGLE);
    }
  }
  STICKET_INTERFACE* operator->() const { return table_; }

 private:
  STICKET_INTERFACE* table_;
};

template <typename Map>
void FillMap(Map& map, const std::vector<std::string>& keys) {
  for (size_t i : FillOrder(keys.size())) map.emplace(keys[i], ValueOf(i));
}

// What the walks report to: the same callback for the store and the maps.
struct WalkSum {
  double sum = 0;
  size_t reports = 0;
};

TICKET_BOOL SumReport(void* context, const char* key, uint32_t type, const void* value,
                      uint32_t /*index*/) {
  auto* sum = static_cast<WalkSum*>(context);
  ++sum->reports;
  sum->sum += static_cast<unsigned char>(key[0]);
  if (type == TICKET_VT_DOUBLE) sum->sum += *static_cast<const double*>(value);
  return 1;
}

// The heap bytes in use: small blocks and the large ones malloc maps on its
// own (an index array of a big store may be one of those).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The heap bytes that `make` leaves in use while `keep` holds what it built.
template <typename Keep, typename Make>
double HeapBytes(Keep& keep, Make&& make) {
  const size_t before = HeapInUse();
  make(keep);
  return static_cast<double>(HeapInUse() - before);
}

volatile double sink;
// The baseline walks call the report through a pointer, as the store calls a
// host's callback, so that the compiler cannot inline it into their loop.
TICKET_WALK_CALLBACK volatile sumReport = SumReport;

void Measure(size_t count) {
  const std::vector<std::string> keys = MakeKeys(count);
  const std::vector<const char*> order = AccessOrder(keys, static_cast<uint32_t>(count));
  const std::string size = count >= 1000 && count % 1000 == 0 ? std::to_string(count / 1000) + "k"
                                                              : std::to_string(count);

  Ticket ticket;
  ticket.Fill(keys);
  StdMap map;
  FillMap(map, keys);
  StdUnordered unordered;
  FillMap(unordered, keys);

  const auto getDouble = [&] {
    double sum = 0;
    for (const char* key : order) {
      double out;
      ticket->pfnGetParameter(ticket->context, key, TICKET_VT_DOUBLE, &out, TICKET_INDEX_SINGLE);
      sum += out;
    }
    sink = sum;
  };
  const auto getInt = [&] {
    int64_t sum = 0;
    for (const char* key : order) {
      int32_t out;
      ticket->pfnGetParameter(ticket->context, key, TICKET_VT_INT, &out, TICKET_INDEX_SINGLE);
      sum += out;
    }
    sink = static_cast<double>(sum);
  };
  const auto set = [&] {
    double value = 1.25;
    for (const char* key : order) {
      ticket->pfnSetParameter(ticket->context, key, TICKET_VT_DOUBLE, &value, TICKET_INDEX_SINGLE);
      value += 1.0;
    }
  };
  const size_t walks = std::max<size_t>(1, kOperations / count);
  const auto walk = [&] {
    WalkSum sum;
    for (size_t i = 0; i < walks; ++i)
      ticket->pfnWalkParameter(ticket->context, SumReport, &sum, "", 8000);
    sink = sum.sum + static_cast<double>(sum.reports);
  };

  // The baselines: the same lookups by the host's C string.
  const auto mapGetDouble = [&](auto& m) {
    double sum = 0;
    for (const char* key : order) {
      const auto it = m.find(std::string_view(key));
      sum += it != m.end() ? it->second : 0.0;
    }
    sink = sum;
  };
  const auto mapGetInt = [&](auto& m) {
    int64_t sum = 0;
    for (const char* key : order) {
      const auto it = m.find(std::string_view(key));
      sum += it != m.end() ? static_cast<int32_t>(it->second) : 0;
    }
    sink = static_cast<double>(sum);
  };
  const auto mapSet = [&](auto& m) {
    double value = 1.25;
    for (const char* key : order) {
      const std::string_view name(key);
      const auto it = m.find(name);
      if (it != m.end()) {
        it->second = value;
      } else {
        m.emplace(name, value);
      }
      value += 1.0;
    }
  };
  const auto mapWalk = [&] {
    WalkSum sum;
    const TICKET_WALK_CALLBACK report = sumReport;
    for (size_t i = 0; i < walks; ++i) {
      for (const auto& [key, value] : map) {
        if (!report(&sum, key.c_str(), TICKET_VT_DOUBLE, &value, TICKET_INDEX_SINGLE)) break;
      }
    }
    sink = sum.sum + static_cast<double>(sum.reports);
  };

  struct Line {
    std::string what;
    double ratio;
    double target;
  };
  std::vector<Line> lines;
  lines.push_back({"store get double " + size + " vs std::map",
                   bench::MedianRatio(kRounds, getDouble, [&] { mapGetDouble(map); }), 1.0});
  lines.push_back({"store get int32 " + size + " vs std::map",
                   bench::MedianRatio(kRounds, getInt, [&] { mapGetInt(map); }), 1.0});
  lines.push_back({"store set " + size + " vs std::map",
                   bench::MedianRatio(kRounds, set, [&] { mapSet(map); }), 1.0});
  lines.push_back(
      {"store walk " + size + " vs std::map", bench::MedianRatio(kRounds, walk, mapWalk), 1.2});
  lines.push_back({"store get double " + size + " vs std::unordered_map",
                   bench::MedianRatio(kRounds, getDouble, [&] { mapGetDouble(unordered); }), 0});
  lines.push_back({"store get int32 " + size + " vs std::unordered_map",
                   bench::MedianRatio(kRounds, getInt, [&] { mapGetInt(unordered); }), 0});
  lines.push_back({"store set " + size + " vs std::unordered_map",
                   bench::MedianRatio(kRounds, set, [&] { mapSet(unordered); }), 0});

  // Heap bytes per value of a fresh store and a fresh map; the ticket's own
  // object counts with the store.
  std::unique_ptr<Ticket> fresh;
  const double ours = HeapBytes(fresh, [&](std::unique_ptr<Ticket>& t) {
    t = std::make_unique<Ticket>();
    t->Fill(keys);
  });
  StdMap freshMap;
  const double theirs = HeapBytes(freshMap, [&](StdMap& m) { FillMap(m, keys); });
  std::printf("# %s keys: store %.1f, std::map %.1f heap bytes per value\n", size.c_str(),
              ours / static_cast<double>(count), theirs / static_cast<double>(count));
  lines.push_back({"store memory per value " + size + " vs std::map", ours / theirs,
                   count >= 100000 ? 1.1 : 0});

  for (const Line& line : lines) bench::PrintRatio(line.what, line.ratio, line.target);
}

}  // namespace

int main() {
  Measure(1000);
  Measure(100000);
  return 0;
}
