// The STICKET_1 and MTICKET_1 streams: writing and reading 1000 numbers, and
// walking a batch of 1000 operation records. Numbers of every encoded width
// keep the big-endian item codes busy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ticket/mticket_binstream.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"

namespace {

// Each pass of every benchmark here handles this many records, and the item counts are multiplied
// by it, so the reported rates are per record and not per pass.
constexpr size_t kCount = 1000;

// Keys sharing long prefixes, so that most key items are prefix-coded.
struct Numbers {
  std::vector<std::string> keys;
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<int64_t> wides;
  std::vector<TICKET_MULTIPAR> array;
  // The vectors get their final size here because the records point into them: a later resize
  // would leave those pointers dangling. The one extra record stays zeroed and follows the last
  // real one, as WriteTable is given no count.
  Numbers() : keys(kCount), ints(kCount), doubles(kCount), wides(kCount), array(kCount + 1) {
    for (size_t i = 0; i < kCount; ++i) {
      keys[i] = "Job/Section" + std::to_string(i % 7) + "/Value" + std::to_string(i);
      const auto n = static_cast<int32_t>(i);
      ints[i] = (n % 3 == 0) ? n : (n % 3 == 1) ? n * 1000 : n * 1000000;
      // Odd numbers give halves, which a double holds exactly (1 gives 1.5); even ones give
      // tenths, which it mostly cannot (4 gives about 0.4).
      doubles[i] = (i % 2) ? 0.5 + n : 0.1 * n;
      wides[i] = (int64_t{1} << 60) + n;
      TICKET_MULTIPAR& r = array[i];
      r.key = keys[i].c_str();
      r.index = TICKET_INDEX_SINGLE;
      // The types take turns, so neighbouring records always differ in type: 334 ints, 333 doubles
      // and 333 wide integers.
      switch (i % 3) {
        case 0:
          r.type = TICKET_VT_INT;
          r.value = &ints[i];
          break;
        case 1:
          r.type = TICKET_VT_DOUBLE;
          r.value = &doubles[i];
          break;
        default:
          r.type = TICKET_VT_INT64;
          r.value = &wides[i];
          break;
      }
    }
  }
};

void BM_SticketWrite(benchmark::State& state) {
  Numbers numbers;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(STICKET_BINSTREAM::WriteTable(&out, numbers.array.data(), 1 << 16));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_SticketWrite);

void BM_SticketRead(benchmark::State& state) {
  Numbers numbers;
  std::string stream;
  // Written once before the loop, so that only reading is timed.
  STICKET_BINSTREAM::WriteTable(&stream, numbers.array.data(), 1 << 16);
  TICKET_PARAM_COLLECTOR collector(true);
  for (auto _ : state) {
    // Emptied in each pass so that every read starts from the same state; the clearing is part of
    // the measured time.
    collector.Clear();
    benchmark::DoNotOptimize(
        STICKET_BINSTREAM::Read(&collector, stream.data(), stream.size(), false));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_SticketRead);

void BM_MticketWriteOperations(benchmark::State& state) {
  MTICKET_BINSTREAM_WRITER writer(1 << 16);
  std::string out;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kCount; ++i) writer.PutOperation(i % 50, i, 2);
    writer.Detach(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_MticketWriteOperations);

void BM_MticketReadOperations(benchmark::State& state) {
  MTICKET_BINSTREAM_WRITER writer;
  for (uint32_t i = 0; i < kCount; ++i) writer.PutOperation(i % 50, i, 2);
  std::string batch;
  writer.Detach(&batch);
  for (auto _ : state) {
    // The loop below reads until the batch is used up, so each pass needs a new reader.
    MTICKET_BINSTREAM reader(batch.data(), batch.size(), 0);
    // Adding up the fields makes every one of them needed; if they come back as written, the sum
    // is 24500 + 499500 + 2000 = 526000.
    uint32_t a, b, kind, sum = 0;
    while (reader.GetTicket(&a, &b, &kind) == MTICKET_BINSTREAM::eGetTicketOK) sum += a + b + kind;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_MticketReadOperations);

}  // namespace
