// STICKET_1 streams: the reader on any bytes, and for a stream it accepts,
// the round trip through the writer. What the reader collected is written
// back and read again: the same keys, indexes and values must come back
// (numbers by value, since the writer picks the smallest form), and writing
// those again must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"

namespace {

void RoundTrip(const uint8_t* data, size_t size, bool firstValueSingle) {
  TICKET_PARAM_COLLECTOR read(true);
  const char* error = nullptr;
  const bool ok = STICKET_BINSTREAM::Read(&read, data, size, firstValueSingle, &error);
  FUZZ_CHECK(ok == (error == nullptr), error ? error : "no error text");
  if (!ok) return;

  TICKET_MULTIPAR* table = read.GetTable(false);
  const std::vector<fuzz::Value> first = fuzz::ValuesOf(table);
  FUZZ_CHECK(first.size() == read.count(), fuzz::Render(first));
  std::string stream;
  STICKET_BINSTREAM::WriteTable(&stream, table, 0);
  for (TICKET_MULTIPAR* r = table; r && r->key; ++r)
    FUZZ_CHECK(r->result == 1,
               "refused: " + fuzz::Render(fuzz::MakeValue(r->key, r->type, r->value, r->index)));
  FUZZ_CHECK(stream.empty() == first.empty(), fuzz::Render(first));

  // The written stream carries every index itself, so it is read plainly.
  TICKET_PARAM_COLLECTOR again(true);
  FUZZ_CHECK(STICKET_BINSTREAM::Read(&again, stream.data(), stream.size(), false, &error),
             error ? error : "");
  TICKET_MULTIPAR* table2 = again.GetTable(false);
  fuzz::ExpectSame("values after a write and a read", first, fuzz::ValuesOf(table2));

  std::string stream2;
  STICKET_BINSTREAM::WriteTable(&stream2, table2, 0);
  FUZZ_CHECK(stream2 == stream, "the second write differs from the first");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoundTrip(data, size, false);
  RoundTrip(data, size, true);
  return 0;
}
