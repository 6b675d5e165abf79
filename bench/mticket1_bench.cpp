// MTICKET_1 batches of operation records (ticket type, ticket id, an
// operation code of a record without payload, such as a delete) against the
// same records in a plain fixed-width form: four native u32 a record, copied
// in and out with memcpy, its reader checking only that each record fits.
// What is left of the ratio is what the format itself costs: the big-endian
// words, the signature, and the reader's checks of kind and size.
//
// STICKET_1 streams are measured by sticket1_bench, against memcpy and a
// length-prefixed format.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "ticket/mticket_binstream.h"

namespace {

constexpr uint32_t kRecords = 10000;
constexpr int kRounds = 41;
// Batches written or read per timed call.
constexpr int kBatch = 8;
// The capacity both writers start every batch with.
constexpr size_t kReserve = 1 << 16;

// The operation kinds that carry no payload, in turn.
constexpr uint32_t kKinds[] = {2, 7, 106, 108};

struct Operation {
  uint32_t type, id, kind;
};

std::vector<Operation> MakeOperations() {
  std::vector<Operation> ops(kRecords);
  for (uint32_t i = 0; i < kRecords; ++i) ops[i] = {i % 50, i * 7 + 1, kKinds[i % 4]};
  return ops;
}

// ---- the plain form ----

void PlainWrite(std::string* out, const std::vector<Operation>& ops) {
  std::string buffer;
  buffer.reserve(kReserve);
  for (const Operation& op : ops) {
    const uint32_t head[4] = {op.type, op.id, op.kind, 0};
    buffer.append(reinterpret_cast<const char*>(head), sizeof head);
  }
  out->swap(buffer);
}

// The sum of every record's words; false when a record does not fit.
bool PlainRead(const std::string& in, uint64_t* sum) {
  const char* p = in.data();
  size_t left = in.size();
  while (left > 0) {
    uint32_t head[4];
    if (left < sizeof head) return false;
    std::memcpy(head, p, sizeof head);
    p += sizeof head;
    left -= sizeof head;
    if (head[3] > left) return false;
    p += head[3];
    left -= head[3];
    *sum += uint64_t{head[0]} + head[1] + head[2];
  }
  return true;
}

// ---- MTICKET_1 ----

void BatchWrite(MTICKET_BINSTREAM_WRITER& writer, std::string* out,
                const std::vector<Operation>& ops) {
  for (const Operation& op : ops) writer.PutOperation(op.type, op.id, op.kind);
  writer.Detach(out);
}

bool BatchRead(const std::string& in, uint64_t* sum) {
  MTICKET_BINSTREAM reader(in.data(), in.size(), 0);
  uint32_t a, b, kind;
  MTICKET_BINSTREAM::eGetTicketResult got;
  while ((got = reader.GetTicket(&a, &b, &kind)) == MTICKET_BINSTREAM::eGetTicketOK)
    *sum += uint64_t{a} + b + kind;
  return got == MTICKET_BINSTREAM::eGetTicketEOF;
}

// A sink the compiler cannot see through.
volatile uint64_t g_sink = 0;

template <typename Body>
auto Batches(Body body) {
  return [body] {
    for (int i = 0; i < kBatch; ++i) body();
  };
}

}  // namespace

int main() {
  const std::vector<Operation> ops = MakeOperations();
  uint64_t want = 0;
  for (const Operation& op : ops) want += uint64_t{op.type} + op.id + op.kind;

  MTICKET_BINSTREAM_WRITER writer(kReserve);
  std::string batch, plain;
  BatchWrite(writer, &batch, ops);
  PlainWrite(&plain, ops);
  uint64_t batch_sum = 0, plain_sum = 0;
  if (!BatchRead(batch, &batch_sum) || batch_sum != want || !PlainRead(plain, &plain_sum) ||
      plain_sum != want)
    bench::Fail("the batches do not read back");
  std::printf("%u operation records: MTICKET_1 %zu bytes, plain %zu bytes\n", kRecords,
              batch.size(), plain.size());

  std::string out;
  const auto batch_write = Batches([&] {
    BatchWrite(writer, &out, ops);
    g_sink = g_sink + out.size();
  });
  const auto plain_write = Batches([&] {
    PlainWrite(&out, ops);
    g_sink = g_sink + out.size();
  });
  const auto batch_read = Batches([&] {
    uint64_t sum = 0;
    BatchRead(batch, &sum);
    g_sink = g_sink + sum;
  });
  const auto plain_read = Batches([&] {
    uint64_t sum = 0;
    PlainRead(plain, &sum);
    g_sink = g_sink + sum;
  });

  bench::PrintRatio("MTICKET_1 write 10k operation records / plain fixed-width write",
                    bench::MedianRatio(kRounds, batch_write, plain_write));
  bench::PrintRatio("MTICKET_1 read 10k operation records / plain fixed-width read",
                    bench::MedianRatio(kRounds, batch_read, plain_read));
  return 0;
}
