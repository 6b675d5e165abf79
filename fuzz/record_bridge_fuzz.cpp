// The legacy record bridge over tickets whose values come from a fuzzed
// STICKET_1 stream. The stream's values go into memory tickets of every
// record type in a local container (a second job ticket is nested, so that
// counts and lists leave it out); then every record type is counted, listed
// and read with its size, each record read is written back, and read again:
// a record written back reads as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link/host/record_bridge.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_param_collector.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_records.h"

namespace {

constexpr unsigned char kFill = 0xAB;
constexpr int32_t kCapacity = 3;  // of a job record's two arrays

// A record as a host holds it, with the job record's arrays.
struct Buffer {
  explicit Buffer(uint32_t type)
      : type(type), bytes(static_cast<size_t>(GetRecordSize(static_cast<int32_t>(type))), kFill) {
    if (type != COM_RECORD_JOB) return;
    sJobRecord job;
    std::memcpy(&job, bytes.data(), sizeof job);
    job.iInputColorCount = kCapacity;
    job.iInputFileCount = kCapacity;
    job.pColors = colors;
    job.pSubfiles = subfiles;
    std::memcpy(bytes.data(), &job, sizeof job);
    std::memset(colors, kFill, sizeof colors);
    std::memset(subfiles, kFill, sizeof subfiles);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool operator==(const Buffer& o) const {
    if (type != o.type) return false;
    if (type != COM_RECORD_JOB) return bytes == o.bytes;
    // The arrays' addresses differ; everything else is compared.
    std::vector<unsigned char> a = bytes, b = o.bytes;
    std::memset(a.data() + offsetof(sJobRecord, pColors), 0, sizeof(void*));
    std::memset(b.data() + offsetof(sJobRecord, pColors), 0, sizeof(void*));
    std::memset(a.data() + offsetof(sJobRecord, pSubfiles), 0, sizeof(void*));
    std::memset(b.data() + offsetof(sJobRecord, pSubfiles), 0, sizeof(void*));
    return a == b && std::memcmp(colors, o.colors, sizeof colors) == 0 &&
           std::memcmp(subfiles, o.subfiles, sizeof subfiles) == 0;
  }
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }

  uint32_t type;
  std::vector<unsigned char> bytes;
  sJobColorEntry colors[kCapacity];
  sJobSubfileEntry subfiles[kCapacity];
};

std::string FirstDifference(const Buffer& a, const Buffer& b) {
  for (size_t i = 0; i < a.bytes.size(); ++i)
    if (a.bytes[i] != b.bytes[i])
      return "record type " + std::to_string(a.type) + " differs at byte " + std::to_string(i);
  return "record type " + std::to_string(a.type) + " differs in its arrays";
}

int32_t Read(MTICKET_INTERFACE* c, uint32_t type, uint32_t id, Buffer& record) {
  uint32_t size = record.size();
  return GetRecord(c, type, COM_RECORD_OP_READ, id, &size, record.bytes.data());
}

void Records(MTICKET_INTERFACE* c, uint32_t type) {
  uint32_t count = 0;
  uint32_t size = sizeof count;
  FUZZ_CHECK(GetRecord(c, type, COM_RECORD_OP_COUNT, 0, &size, &count) == 0, "count");
  uint32_t ids[8];
  size = sizeof ids;
  const int32_t listed = GetRecord(c, type, COM_RECORD_OP_LIST, 0, &size, ids);
  if (count == 0) {
    FUZZ_CHECK(listed == COM_ERROR_RECORD_LIST, "a list of no ticket");
    return;
  }
  FUZZ_CHECK(listed == 0 && size % 4 == 0 && size / 4 == std::min<uint32_t>(count, 8),
             "list of " + std::to_string(count) + " gave " + std::to_string(size) + " bytes");
  for (uint32_t i = 0; i < size / 4; ++i) {
    Buffer first(type);
    FUZZ_CHECK(Read(c, type, ids[i], first) == 0, "a listed ticket does not read");
    uint32_t short_size = first.size() - 1;
    FUZZ_CHECK(GetRecord(c, type, COM_RECORD_OP_READ, ids[i], &short_size, first.bytes.data()) ==
                   COM_ERROR_RECORD_SIZE,
               "a short record reads");
    uint32_t write_size = first.size();
    FUZZ_CHECK(
        ChangeRecord(c, type, COM_RECORD_OP_WRITE, ids[i], &write_size, first.bytes.data()) == 0,
        "a record read does not write back");
    Buffer again(type);
    FUZZ_CHECK(Read(c, type, ids[i], again) == 0, "a record written back does not read");
    FUZZ_CHECK(again == first, FirstDifference(first, again));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TICKET_PARAM_COLLECTOR values(true);
  STICKET_BINSTREAM::Read(&values, data, size, false);  // what read before a fault is used too
  TICKET_MULTIPAR* table = values.GetTable(false);

  const MTICKET_FACTORY* factory = MticketFactory();
  const std::string folder = fuzz::TempFolder().string() + "/";
  MTICKET_INTERFACE* c = factory->pfnCreateLocal(folder.c_str(), nullptr);  // memory only
  FUZZ_CHECK(c != nullptr, "no container");
  const struct { int32_t type, id; } tickets[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {7, 1}, {8, 1}};
  for (const auto& t : tickets) {
    FUZZ_CHECK(c->pfnCreateTicket(c->context, t.type, t.id, nullptr) != nullptr, "no ticket");
    if (table) c->pfnSetMultiParameter(c->context, t.type, t.id, table);
  }
  const int32_t parent = 1;
  c->pfnSetParameter(c->context, 3, 2, "General/ParentID", TICKET_VT_INT, &parent,
                     TICKET_INDEX_SINGLE);

  for (uint32_t type : {COM_RECORD_USER, COM_RECORD_WORKFLOW, COM_RECORD_JOB, COM_RECORD_PRINTER,
                        COM_RECORD_WORKFLOW8})
    Records(c, type);

  // A new record from the user record, and its deletion.
  Buffer user(COM_RECORD_USER);
  FUZZ_CHECK(Read(c, COM_RECORD_USER, 1, user) == 0, "user record");
  uint32_t user_size = user.size();
  FUZZ_CHECK(
      ChangeRecord(c, COM_RECORD_USER, COM_RECORD_OP_CREATE, 0, &user_size, user.bytes.data()) == 0,
      "create");
  FUZZ_CHECK(ChangeRecord(c, COM_RECORD_USER, COM_RECORD_OP_DELETE, 2, nullptr, nullptr) == 0,
             "delete the created record");
  factory->pfnRelease(&c);
  return 0;
}
