// MTICKET_1 batches and TICKET_PARTIAL_1 key lists: the batch reader over
// every record (key lists, STICKET_1 payloads), the key filter built from
// each list, and the batch rebuilt from what was read, which must read back
// as the same records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ticket/mticket_binstream.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"
#include "ticket/ticket_partial.h"

namespace {

// One record as the reader gave it; payloads that did not read are left out.
struct Record {
  uint32_t a, b, kind;
  std::vector<std::string> keys;
  std::vector<fuzz::Value> values;
  std::string stream;  // the values written again, for the rebuilt batch
  bool operator==(const Record& o) const {
    return a == o.a && b == o.b && kind == o.kind && keys == o.keys && values == o.values;
  }
};

std::string Render(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) {
    out += "  (" + std::to_string(r.a) + ", " + std::to_string(r.b) + ") kind " +
           std::to_string(r.kind) + "\n";
    for (const std::string& k : r.keys) out += "    key '" + k + "'\n";
    out += fuzz::Render(r.values);
  }
  return out;
}

// A filter made from a key list allows every key of the list, exports a list
// that builds the same filter again, and is emptied by removing that list.
void CheckFilter(char** keys) {
  if (!keys || !keys[0] || !keys[0][0]) return;  // a removal list, or none
  TICKET_PARTIAL filter;
  filter.Apply(keys);
  for (char** k = keys; *k; ++k) {
    std::string key = *k;
    if (key.empty()) continue;
    if (key.back() == '*') key.pop_back();
    FUZZ_CHECK(filter.IsAllowed(key.c_str()), "not allowed: '" + key + "'");
  }
  const TICKET_PARTIAL_LIST list = filter.GetList();
  FUZZ_CHECK(list.partialTable() != nullptr, "a filter of keys exports no list");
  for (const char* const* k = list.partialTable(); *k; ++k) {
    std::string key = *k;
    if (key.back() == '*') key.pop_back();
    FUZZ_CHECK(filter.IsAllowed(key.c_str()), "exported but not allowed: '" + key + "'");
  }
  TICKET_PARTIAL rebuilt;
  rebuilt.Apply(list.partialTable());
  FUZZ_CHECK(rebuilt.GetList().keys() == list.keys(), "the exported list builds another filter");

  std::vector<const char*> removal{""};
  for (const std::string& k : list.keys()) removal.push_back(k.c_str());
  removal.push_back(nullptr);
  rebuilt.Apply(removal.data());
  FUZZ_CHECK(rebuilt.IsEmpty(), "removing the exported list leaves keys");
}

// Reads every record; *complete tells whether the batch ended at its end.
std::vector<Record> ReadBatch(const void* data, size_t size, uint8_t firstValueSingle,
                              bool checkFilters, bool* complete) {
  std::vector<Record> records;
  MTICKET_BINSTREAM reader(data, size, firstValueSingle);
  TICKET_PARAM_COLLECTOR values(true);
  uint32_t a, b, kind;
  MTICKET_BINSTREAM::eGetTicketResult got;
  while ((got = reader.GetTicket(&a, &b, &kind)) == MTICKET_BINSTREAM::eGetTicketOK) {
    FUZZ_CHECK(reader.lastKind() == static_cast<int32_t>(kind), "lastKind");
    Record r{a, b, kind, {}, {}, {}};
    if (kind == TICKET_OP_SET_MULTIPAR) {
      if (reader.GetMultipar(&values) != 0) continue;
      TICKET_MULTIPAR* table = values.GetTable(false);
      r.values = fuzz::ValuesOf(table);
      if (r.values.empty()) continue;  // an empty stream writes no record
      STICKET_BINSTREAM::WriteTable(&r.stream, table, 0);
    } else if (kind == 3 || kind == 105) {
      char** keys = nullptr;
      if (reader.GetPartial(&keys) != 0) continue;
      for (char** k = keys; k && *k; ++k) r.keys.push_back(*k);
      if (checkFilters) CheckFilter(keys);
    }
    records.push_back(std::move(r));
  }
  if (got == MTICKET_BINSTREAM::eGetTicketError) {
    FUZZ_CHECK(a == UINT32_MAX && b == UINT32_MAX, "an error names a ticket");
  }
  *complete = got == MTICKET_BINSTREAM::eGetTicketEOF;
  return records;
}

std::string WriteBatch(const std::vector<Record>& records) {
  MTICKET_BINSTREAM_WRITER writer;
  for (const Record& r : records) {
    if (r.kind == TICKET_OP_SET_MULTIPAR) {
      writer.PutMultipar(r.a, r.b, r.stream);
    } else if (r.kind == 3 || r.kind == 105) {
      std::vector<const char*> keys;
      for (const std::string& k : r.keys) keys.push_back(k.c_str());
      keys.push_back(nullptr);
      writer.PutPartial(r.a, r.b, r.kind, keys.data());
    } else {
      writer.PutOperation(r.a, r.b, r.kind);
    }
  }
  std::string out;
  writer.Detach(&out);
  return out;
}

void RoundTrip(const uint8_t* data, size_t size, uint8_t firstValueSingle) {
  bool complete = false;
  const std::vector<Record> first = ReadBatch(data, size, firstValueSingle, true, &complete);
  const std::string batch = WriteBatch(first);
  if (first.empty()) {
    FUZZ_CHECK(batch.empty(), "a batch of no record");
    return;
  }
  FUZZ_CHECK(TICKET_DetectStream(batch.data(), batch.size()) == MTICKET_BINSTREAM::eDetectMTICKET,
             "a written batch is not detected");
  // The rebuilt batch carries every index itself, so it is read plainly.
  bool again_complete = false;
  const std::vector<Record> again =
      ReadBatch(batch.data(), batch.size(), 0, false, &again_complete);
  FUZZ_CHECK(again_complete, "a written batch does not read to its end");
  if (again != first)
    fuzz::Fail("records after a write and a read",
               "first:\n" + Render(first) + "second:\n" + Render(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MTICKET_BINSTREAM::eDetectResult detected = TICKET_DetectStream(data, size);
  FUZZ_CHECK(detected != MTICKET_BINSTREAM::eDetectMTICKET ||
                 (size >= 9 && std::memcmp(data, "MTICKET_1", 9) == 0),
             "detected a batch without its signature");
  RoundTrip(data, size, 0);
  RoundTrip(data, size, 1);
  return 0;
}
