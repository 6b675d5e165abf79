/*
 * Tests the calls that copy whole tickets into packed host records and back, using a real
 * container connected to a fake server. A test first makes tickets arrive from the server and
 * pushes values into them, then reads or writes a record through the bridge, and finally checks
 * the record's bytes or the request the server logged. Offsets are written out as numbers, so the
 * tests hold the layout still without relying on struct members. Every fixture test starts with
 * its own server and container, connected in SetUp and released in TearDown.
 */
#include "link/host/record_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/ticket/fake_server.h"
#include "tests/ticket/host_container.h"
#include "tests/ticket/recording_sink.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_records.h"

namespace {

using testing_store::FakeServer;
using testing_store::HostContainer;
using testing_store::RecordingSink;
using testing_store::WordAt;
using Strings = std::vector<std::string>;

// Buffers are filled with this value before a read, so a byte that still holds it was not written.
// Tests use it to find both fields that were skipped and writes that went too far.
constexpr unsigned char kUntouched = 0xAB;

// A record as a host holds it: plain bytes, read and written at offsets.
// The bytes start at an odd address, so nothing may assume alignment.
class Bytes {
 public:
  // One extra byte is allocated in front, and every accessor adds 1 to skip it. Offsets passed in
  // therefore count from the start of the record, not of the storage.
  explicit Bytes(size_t size, unsigned char fill = kUntouched)
      : storage_(size + 1, fill), size_(size) {}
  unsigned char* data() { return storage_.data() + 1; }
  uint32_t size() const { return static_cast<uint32_t>(size_); }

  int32_t I32(size_t offset) const { return Load<int32_t>(offset); }
  uint32_t U32(size_t offset) const { return Load<uint32_t>(offset); }
  double F64(size_t offset) const { return Load<double>(offset); }
  unsigned char At(size_t offset) const { return storage_[offset + 1]; }
  // The text at offset, or "<no NUL>" when it has none within `room`.
  std::string Text(size_t offset, size_t room) const {
    // The search for the NUL stops after room bytes, so a text without an end is reported as such
    // and does not run into the next field.
    const char* p = reinterpret_cast<const char*>(storage_.data() + 1 + offset);
    const size_t n = strnlen(p, room);
    return n == room ? std::string("<no NUL>") : std::string(p, n);
  }
  // Counting starts behind the extra leading byte, which holds the fill value too and would make
  // the total one too high.
  size_t CountOf(unsigned char c) const {
    return static_cast<size_t>(std::count(storage_.begin() + 1, storage_.end(), c));
  }

  void PutI32(size_t offset, int32_t v) { Store(offset, v); }
  void PutF64(size_t offset, double v) { Store(offset, v); }
  void PutPointer(size_t offset, void* p) { Store(offset, p); }
  // The NUL is copied as well, so "anna" at 24 fills bytes 24 to 28. Nothing checks the length
  // against the field; the caller has to keep the text and its NUL inside the record.
  void PutText(size_t offset, const std::string& text) {
    std::memcpy(data() + offset, text.c_str(), text.size() + 1);
  }
  void Fill(size_t offset, size_t n, unsigned char c) { std::memset(data() + offset, c, n); }

 private:
  // Copying with memcpy is needed because the address may not suit T; reading through a cast
  // pointer would be undefined behaviour.
  template <typename T>
  T Load(size_t offset) const {
    T v;
    std::memcpy(&v, storage_.data() + 1 + offset, sizeof v);
    return v;
  }
  template <typename T>
  void Store(size_t offset, T v) {
    std::memcpy(data() + offset, &v, sizeof v);
  }
  std::vector<unsigned char> storage_;
  size_t size_;
};

class RecordBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both functions are fetched by their byte position in the tables, 24 and 480, and not by
    // member name. If either table's layout moves, every test of this fixture fails here.
    auto create = WordAt<MTICKET_INTERFACE* (*)()>(MticketFactory(), 24);
    container = create();
    ASSERT_NE(container, nullptr);
    auto connect2 = WordAt<decltype(container->pfnConnect2)>(container, 480);
    ASSERT_TRUE(connect2(HostContainer(container).context(), &server.table, kAll, nullptr));
    // The round-trip tests depend on this setting: they write a record and then expect to read the
    // same values back from the ticket.
    server.echoWrites = true;
  }
  // TearDown runs before the fixture's members are destroyed, so the container is let go while the
  // server whose table it was given still exists.
  void TearDown() override { TICKET_Release(&container); }

  // The server sends a ticket, as it does when the client opens one.
  void Arrive(int32_t type, int32_t id) {
    // The ticket must exist before values are pushed into it, so tests call this first. A failed
    // ASSERT in this or the Push helpers leaves just the helper; the calling test runs on.
    server.PushOperation(type, id, MTICKET_OP_CREATE_CLEAR, nullptr);
    ASSERT_NE(HostContainer(container).Ticket(type, id), nullptr);
  }
  // With the default index the value stands alone under its key. Passing 0, 1, 2 and so on builds
  // a list under that key.
  void PushInt(int32_t type, int32_t id, const char* key, int32_t v,
               uint32_t index = TICKET_INDEX_SINGLE) {
    ASSERT_TRUE(server.PushValue(type, id, key, TICKET_VT_INT, &v, index));
  }
  void PushDouble(int32_t type, int32_t id, const char* key, double v) {
    ASSERT_TRUE(server.PushValue(type, id, key, TICKET_VT_DOUBLE, &v));
  }
  void PushText(int32_t type, int32_t id, const char* key, const std::string& v,
                uint32_t index = TICKET_INDEX_SINGLE) {
    ASSERT_TRUE(server.PushValue(type, id, key, TICKET_VT_STRING, v.c_str(), index));
  }
  void PushTexts(int32_t type, int32_t id, const char* key, const Strings& values) {
    for (size_t i = 0; i < values.size(); ++i)
      PushText(type, id, key, values[i], static_cast<uint32_t>(i));
  }

  // The size goes in as a local copy, so whatever the call stores there is lost. Tests that check
  // the returned size call GetRecord themselves.
  int32_t Get(uint32_t type, uint32_t op, uint32_t id, Bytes& record) {
    uint32_t size = record.size();
    return GetRecord(container, type, op, id, &size, record.data());
  }
  int32_t Change(uint32_t type, uint32_t op, uint32_t id, Bytes& record) {
    uint32_t size = record.size();
    return ChangeRecord(container, type, op, id, &size, record.data());
  }

  // The last multi-value request the server got, as key -> rendered value,
  // and its keys in order. Texts in these tests hold no spaces.
  Strings SentKeys() {
    // The order of the request and any repeated key are kept, unlike in SentValues, where a map
    // sorts the keys and the last value for a key wins.
    Strings keys;
    for (const auto& [key, value] : Sent()) keys.push_back(key);
    return keys;
  }
  std::map<std::string, std::string> SentValues() {
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : Sent()) values[key] = value;
    return values;
  }
  std::vector<std::pair<std::string, std::string>> Sent() {
    const Strings calls = server.Calls();
    // Searches backwards, so the latest request is found even when earlier ones are still in the
    // log. Without any such request the result is empty.
    auto it = std::find_if(calls.rbegin(), calls.rend(),
                           [](const std::string& c) { return c.rfind("multi ", 0) == 0; });
    std::vector<std::pair<std::string, std::string>> out;
    if (it == calls.rend()) return out;
    // For "multi 1/5 General/ID=i5 User/Name='anna'" the search starts at 6, the first character
    // behind "multi ", and finds the space at 9. Items then run from one space to the next, and
    // each is split at its first '='. That gives "General/ID" with "i5", then "User/Name" with
    // "'anna'". A space inside a text would split it, which is why the tests use none.
    size_t pos = it->find(' ', 6);  // past "multi type/id"
    while (pos != std::string::npos) {
      const size_t next = it->find(' ', pos + 1);
      const std::string item =
          it->substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
      const size_t eq = item.find('=');
      out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
      pos = next;
    }
    return out;
  }
  bool ServerGot(const std::string& line) {
    const Strings calls = server.Calls();
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }

  // The list of ticket types given to connect2, ended by -1.
  static constexpr int32_t kAll[] = {TICKET_ALL, -1};
  FakeServer server;
  MTICKET_INTERFACE* container = nullptr;
};

// Apart from the round trip, this pins the order of the request, which follows the fields' offsets
// in the record: 4, 8, 12, 16, 20, 24, 152, 416.
TEST_F(RecordBridgeTest, UserRecordRoundTripSendsEightKeysAndReadsTheInstanceFromTheTicket) {
  Arrive(1, 5);
  PushInt(1, 5, "User/Instance", 3);
  Bytes record(sizeof(sUserRecord));
  record.PutI32(4, 5);
  record.PutI32(8, 77);
  record.PutI32(12, 2);
  record.PutI32(16, 4);
  record.PutI32(20, 1);
  record.PutText(24, "anna");
  record.PutText(152, "night-shift");
  // The instance at 412 is not written back. 99 must therefore not reach the ticket, and the read
  // below has to give the 3 pushed before.
  record.PutI32(412, 99);
  record.PutText(416, "secret");
  ASSERT_EQ(Change(COM_RECORD_USER, COM_RECORD_OP_WRITE, 5, record), 0);
  EXPECT_EQ(SentKeys(), (Strings{"General/ID", "User/ID", "User/Group", "User/AccessLevel",
                                 "User/Locked", "User/Name", "User/Description", "User/Password"}));

  Bytes back(sizeof(sUserRecord));
  ASSERT_EQ(Get(COM_RECORD_USER, COM_RECORD_OP_READ, 5, back), 0);
  EXPECT_EQ(back.I32(4), 5);
  EXPECT_EQ(back.I32(8), 77);
  EXPECT_EQ(back.I32(12), 2);
  EXPECT_EQ(back.I32(16), 4);
  EXPECT_EQ(back.I32(20), 1);
  EXPECT_EQ(back.Text(24, 128), "anna");
  EXPECT_EQ(back.Text(152, 260), "night-shift");
  EXPECT_EQ(back.I32(412), 3);
  EXPECT_EQ(back.Text(416, 128), "secret");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(back.At(i), kUntouched) << i;  // reserved
}

// One value and its place in a record. The kind is chosen by the first that applies: a text that
// is not null, a double that is not 0, else the integer. A double field thus needs a nonzero value
// here, or it would be written and checked as four integer bytes.
struct RoundTripField {
  size_t offset;
  int32_t i32;  // used when text is NULL and f64 is 0
  double f64;
  const char* text;
  size_t room;
};

struct RoundTripCase {
  int32_t type;
  std::vector<RoundTripField> fields;
};

TEST_F(RecordBridgeTest, WorkflowJobAndPrinterFieldsRoundTrip) {
  const RoundTripCase cases[] = {
      {COM_RECORD_WORKFLOW,
       {{48, 0, 0, "flow", 128},
        {434, 0, 0, "2024-01-02", 128},
        {692, 7, 0, nullptr, 0},
        {3240, 0, 1.25, nullptr, 0},
        {7022, 0, 0, "Glossy", 1570},
        {10496, 0, -3.5, nullptr, 0},
        {10504, -9, 0, nullptr, 0}}},
      {COM_RECORD_WORKFLOW8, {{48, 0, 0, "eight", 128}, {1292, 1, 0, nullptr, 0}}},
      {COM_RECORD_JOB,
       {{4, 1, 0, nullptr, 0},
        {3888, 0, 0, "ISOcoated", 264},
        {6776, 0, 0.75, nullptr, 0},
        {8850, 0, 0, "lin.bpl", 516},
        {11484, 4, 0, nullptr, 0}}},
      {COM_RECORD_PRINTER,
       {{12, 3, 0, nullptr, 0}, {530, 0, 0, "LPT1", 130}, {2600, 0, 0.125, nullptr, 0}}},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.type);
    Arrive(c.type, 11);
    // Filled with zeros, so the fields a case does not list are sent as 0 or empty text and not as
    // stray fill bytes.
    Bytes record(static_cast<size_t>(GetRecordSize(c.type)), 0);
    for (const RoundTripField& f : c.fields) {
      if (f.text)
        record.PutText(f.offset, f.text);
      else if (f.f64 != 0)
        record.PutF64(f.offset, f.f64);
      else
        record.PutI32(f.offset, f.i32);
    }
    ASSERT_EQ(Change(static_cast<uint32_t>(c.type), COM_RECORD_OP_WRITE, 11, record), 0);
    // The second buffer starts with the fill value, so a match below can come from the read alone
    // and not from what was put in before the write.
    Bytes back(record.size());
    ASSERT_EQ(Get(static_cast<uint32_t>(c.type), COM_RECORD_OP_READ, 11, back), 0);
    for (const RoundTripField& f : c.fields) {
      if (f.text)
        EXPECT_EQ(back.Text(f.offset, f.room), f.text) << f.offset;
      else if (f.f64 != 0)
        EXPECT_EQ(back.F64(f.offset), f.f64) << f.offset;
      else
        EXPECT_EQ(back.I32(f.offset), f.i32) << f.offset;
    }
  }
}

TEST_F(RecordBridgeTest, AReadOverwritesEveryFieldAndLeavesReservedBytes) {
  Arrive(1, 6);  // a ticket without any of the record's keys
  Bytes record(sizeof(sUserRecord));
  ASSERT_EQ(Get(COM_RECORD_USER, COM_RECORD_OP_READ, 6, record), 0);
  // Keys the ticket lacks are read as 0 or as an empty text. A host may hand in a used buffer, so
  // leaving such fields alone would let old values pass for the ticket's.
  for (size_t offset : {4, 8, 12, 16, 20, 412}) EXPECT_EQ(record.I32(offset), 0) << offset;
  for (size_t offset : {24, 152, 416}) EXPECT_EQ(record.At(offset), 0) << offset;
  EXPECT_EQ(record.At(25), kUntouched);  // only the NUL of an empty text is written
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(record.At(i), kUntouched);

  Arrive(7, 6);
  Bytes printer(sizeof(sPrinterRecord));
  ASSERT_EQ(Get(COM_RECORD_PRINTER, COM_RECORD_OP_READ, 6, printer), 0);
  EXPECT_EQ(printer.F64(2600), 0.0);
  // The double at 2600 takes eight bytes and ends at 2607, which makes 2608 the first byte behind
  // it.
  EXPECT_EQ(printer.At(2608), kUntouched);  // the bytes behind the last field
  EXPECT_EQ(printer.At(3167), kUntouched);

  Bytes missing(sizeof(sUserRecord));
  EXPECT_EQ(Get(COM_RECORD_USER, COM_RECORD_OP_READ, 60, missing), COM_ERROR_RECORD_READ);
  // A failed read must leave the whole buffer as it was, so every byte is counted, not just those
  // of the fields.
  EXPECT_EQ(missing.CountOf(kUntouched), missing.size());
}

// A text field and its full size in bytes, NUL included, so at most room - 1 characters of a text
// fit.
struct CutCase {
  int32_t type;
  const char* key;
  size_t offset;
  size_t room;
};

TEST_F(RecordBridgeTest, TextsLongerThanTheirFieldAreCutAndEnded) {
  const CutCase cases[] = {
      {COM_RECORD_USER, "User/Name", 24, 128},
      {COM_RECORD_WORKFLOW, "Workflow/Description", 176, 258},
      {COM_RECORD_WORKFLOW8, "Workflow/Creator", 562, 130},
      {COM_RECORD_JOB, "Output/Prn/Media/Name", 9366, 1570},
      {COM_RECORD_JOB, "Input/CreationTime", 3168, 136},
      {COM_RECORD_PRINTER, "Port/Name", 530, 130},
  };
  int32_t id = 0;
  for (const CutCase& c : cases) {
    // Each case gets a ticket of its own. Two cases are jobs, and on a shared ticket the 'x'
    // characters of the first text would be counted again with the second.
    Arrive(c.type, ++id);
    // The lengths lie on both sides of the limit. With a room of 128, texts of 126 and 127
    // characters stay whole, while 128, 129 and 428 are all cut to 127.
    for (size_t length : {c.room - 2, c.room - 1, c.room, c.room + 1, c.room + 300}) {
      SCOPED_TRACE(std::string(c.key) + " length " + std::to_string(length));
      PushText(c.type, id, c.key, std::string(length, 'x'));
      Bytes record(static_cast<size_t>(GetRecordSize(c.type)));
      ASSERT_EQ(
          Get(static_cast<uint32_t>(c.type), COM_RECORD_OP_READ, static_cast<uint32_t>(id), record),
          0);
      const size_t kept = std::min(length, c.room - 1);
      EXPECT_EQ(record.Text(c.offset, c.room), std::string(kept, 'x'));
      EXPECT_EQ(record.CountOf('x'), kept);  // nothing ran past the field
    }
  }
}

TEST_F(RecordBridgeTest, AHostTextWithoutNulIsTakenUpToTheEndOfItsField) {
  Arrive(1, 5);
  Bytes record(sizeof(sUserRecord), 0);
  // Fills the name from 24 up to 151, and the description follows directly at 152. A search for
  // the NUL that ignored the room would take "desc" into the name. All 128 characters are sent,
  // one more than a read would put back into the same field.
  record.Fill(24, 128, 'n');
  record.PutText(152, "desc");
  ASSERT_EQ(Change(COM_RECORD_USER, COM_RECORD_OP_WRITE, 5, record), 0);
  EXPECT_EQ(SentValues()["User/Name"], "'" + std::string(128, 'n') + "'");
  EXPECT_EQ(SentValues()["User/Description"], "'desc'");
}

// The number of keys a write must send for a type, with samples of keys that have to be in the
// request or stay out of it.
struct WriteCase {
  int32_t type;
  size_t sent;
  Strings included;
  Strings excluded;
};

TEST_F(RecordBridgeTest, WritesSendExactlyTheWrittenBackFields) {
  const WriteCase cases[] = {
      {COM_RECORD_USER, 8, {"User/Password"}, {"User/Instance"}},
      {COM_RECORD_WORKFLOW,
       132,
       {"Workflow/Onebit/Detection", "Workflow/Onebit/ColorInFile", "General/ID"},
       {"Workflow/Type", "Workflow/ConnectedPrinter/ID", "Workflow/ConnectedUser/ID"}},
      {COM_RECORD_WORKFLOW8, 132, {"Workflow/Name"}, {"Workflow/Type"}},
      {COM_RECORD_JOB,
       65,
       {"Workflow/CalculateSize", "CMM/PaperProfile", "Output/Prn/Linearization/BPLPath",
        "Output/EndPage"},
       {"Input/ColorCount", "Input/FileCount", "Nesting/FillMode", "General/ID", "Input/Filename",
        "Output/Prn/Media/Name", "Job/Identification/Status", "Output/ResolutionY"}},
      {COM_RECORD_PRINTER, 13, {"Port/Ip/Lpr/Name"}, {"Output/Prn/Specific/PrintQuality"}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.type);
    Arrive(c.type, 4);
    Bytes record(static_cast<size_t>(GetRecordSize(c.type)), 0);
    // Clears what the ticket's arrival may have logged, so that the single call found below is the
    // write: one request for the whole record, not one for each field.
    server.ClearCalls();
    ASSERT_EQ(Change(static_cast<uint32_t>(c.type), COM_RECORD_OP_WRITE, 4, record), 0);
    ASSERT_EQ(server.Calls().size(), 1u);
    EXPECT_EQ(server.Calls()[0].rfind("multi " + std::to_string(c.type) + "/4 ", 0), 0u);
    const Strings keys = SentKeys();
    EXPECT_EQ(keys.size(), c.sent);
    for (const std::string& key : c.included)
      EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    for (const std::string& key : c.excluded)
      EXPECT_EQ(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }
}

TEST_F(RecordBridgeTest, WorkflowOnebitPairAndConnectedCounts) {
  for (int32_t type : {COM_RECORD_WORKFLOW, COM_RECORD_WORKFLOW8}) {
    Arrive(type, 3);
    PushInt(type, 3, "Workflow/Onebit/Detection", 1);
    PushInt(type, 3, "Workflow/Onebit/ColorInFile", 2);
    for (int32_t i = 0; i < 3; ++i)
      PushInt(type, 3, "Workflow/ConnectedUser/ID", 11 + i, static_cast<uint32_t>(i));
    // Puts a text in fourth place of an otherwise integer list, so the list holds four values and
    // three usable ids.
    PushText(type, 3, "Workflow/ConnectedUser/ID", "not-a-number", 3);
    PushInt(type, 3, "Workflow/ConnectedPrinter/ID", 21, 0);
    PushInt(type, 3, "Workflow/ConnectedPrinter/ID", 22, 1);
  }
  Bytes record(sizeof(sWorkflowRecord));
  ASSERT_EQ(Get(COM_RECORD_WORKFLOW, COM_RECORD_OP_READ, 3, record), 0);
  EXPECT_EQ(record.U32(4), 3u);  // the text among the user ids does not count
  EXPECT_EQ(record.U32(16), 2u);
  EXPECT_EQ(record.I32(20), 0);   // a list is not a single value
  EXPECT_EQ(record.I32(728), 2);  // "Workflow/Onebit/ColorInFile"

  Bytes eight(sizeof(sWorkflowRecord));
  ASSERT_EQ(Get(COM_RECORD_WORKFLOW8, COM_RECORD_OP_READ, 3, eight), 0);
  // The type 8 ticket was given the same id lists as the type 2 ticket, yet both counts stay 0;
  // they are filled for type 2 alone. The shared field at 728 is read the same way for both.
  EXPECT_EQ(eight.U32(4), 0u);
  EXPECT_EQ(eight.U32(16), 0u);
  EXPECT_EQ(eight.I32(728), 2);

  Arrive(2, 8);  // no connected ids at all
  Bytes none(sizeof(sWorkflowRecord));
  ASSERT_EQ(Get(COM_RECORD_WORKFLOW, COM_RECORD_OP_READ, 8, none), 0);
  EXPECT_EQ(none.U32(4), 0u);
  EXPECT_EQ(none.U32(16), 0u);

  Bytes write(sizeof(sWorkflowRecord), 0);
  // One field feeds two keys on a write, so 5 has to arrive under both. On a read the two meet in
  // the same four bytes, and just one value is left.
  write.PutI32(728, 5);
  write.PutI32(4, 9);  // the counts are not sent
  ASSERT_EQ(Change(COM_RECORD_WORKFLOW, COM_RECORD_OP_WRITE, 3, write), 0);
  EXPECT_EQ(SentValues()["Workflow/Onebit/Detection"], "i5");
  EXPECT_EQ(SentValues()["Workflow/Onebit/ColorInFile"], "i5");
}

// One read with its own array sizes. A capacity is what the host puts into the record, a filled
// count is how many entries the read should write: the smaller of capacity and values, and none
// for a negative capacity or a null array.
struct JobArraysCase {
  const char* what;
  int32_t colorCapacity;
  int32_t subfileCapacity;
  bool colorArray;
  bool subfileArray;
  size_t colorsFilled;
  size_t subfilesFilled;
};

TEST_F(RecordBridgeTest, JobReadFillsTheCallerArraysUpToTheirCapacity) {
  Arrive(3, 7);
  PushInt(3, 7, "Input/ColorCount", 3);
  PushInt(3, 7, "Input/FileCount", 5);
  // The second text of each list is longer than its entry, which shows that a cut text does not
  // disturb the entries around it.
  const Strings subfiles = {"f0", std::string(300, 's'), "f2", "f3", "f4"};
  const Strings colors = {"Cyan", std::string(500, 'c'), "Black"};
  PushTexts(3, 7, "Input/Subfile/FileName", subfiles);
  PushTexts(3, 7, "Input/Colors", colors);

  const JobArraysCase cases[] = {
      {"no capacities", 0, 0, true, true, 0, 0},
      {"capacities below the values", 2, 3, true, true, 2, 3},
      {"capacities above the values", 4, 6, true, true, 3, 5},
      {"negative capacities", -1, -5, true, true, 0, 0},
      {"capacities without arrays", 4, 6, false, false, 0, 0},
  };
  // Must be at least the largest capacity in the cases, 6, since the read trusts the capacity it
  // is given. Entries behind the filled ones show whether it wrote too many.
  constexpr size_t kEntries = 6;
  for (const JobArraysCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes colorArray(kEntries * sizeof(sJobColorEntry));
    Bytes subfileArray(kEntries * sizeof(sJobSubfileEntry));
    Bytes record(sizeof(sJobRecord));
    // The counts at 608 and 624 work in both directions. They go in as the capacity of the array
    // whose pointer lies 8 bytes further on, and come back as the ticket's own number. With a
    // capacity of 2 and three colors, two entries are filled and the field returns 3, so a host
    // can tell that it needs a larger array.
    record.PutI32(608, c.colorCapacity);
    record.PutPointer(616, c.colorArray ? colorArray.data() : nullptr);
    record.PutI32(624, c.subfileCapacity);
    record.PutPointer(632, c.subfileArray ? subfileArray.data() : nullptr);
    ASSERT_EQ(Get(COM_RECORD_JOB, COM_RECORD_OP_READ, 7, record), 0);
    EXPECT_EQ(record.I32(608), 3);  // the ticket's counts, not the entries filled
    EXPECT_EQ(record.I32(624), 5);

    for (size_t i = 0; i < kEntries; ++i) {
      const size_t color = i * sizeof(sJobColorEntry);
      // A color entry begins with a text of 428 bytes, so 427 characters are kept. A subfile entry
      // has four bytes that stay untouched, then a text of 260 bytes, which keeps 259.
      if (i < c.colorsFilled)
        EXPECT_EQ(colorArray.Text(color, 428), colors[i].substr(0, 427)) << i;
      else
        EXPECT_EQ(colorArray.At(color), kUntouched) << i;
      EXPECT_EQ(colorArray.At(color + 428), kUntouched) << i;  // the entry's last bytes

      const size_t subfile = i * sizeof(sJobSubfileEntry);
      for (size_t b = 0; b < 4; ++b) EXPECT_EQ(subfileArray.At(subfile + b), kUntouched);
      if (i < c.subfilesFilled)
        EXPECT_EQ(subfileArray.Text(subfile + 4, 260), subfiles[i].substr(0, 259)) << i;
      else
        EXPECT_EQ(subfileArray.At(subfile + 4), kUntouched) << i;
    }
  }
}

// Both operations follow one rule. A job with parent 5 is left out unless "Nesting/Child" is 1,
// while a job without a parent, or with parent -1, is shown. Of the five jobs, 1, 3 and 4 remain.
TEST_F(RecordBridgeTest, CountsAndListsLeaveNestedJobsOut) {
  Arrive(3, 1);  // no parent: counted
  Arrive(3, 2);
  PushInt(3, 2, "General/ParentID", 5);  // nested, no "Nesting/Child": hidden
  Arrive(3, 3);
  PushInt(3, 3, "General/ParentID", 5);
  PushInt(3, 3, "Nesting/Child", 1);  // counted
  Arrive(3, 4);
  PushInt(3, 4, "General/ParentID", -1);  // counted
  Arrive(3, 5);
  PushInt(3, 5, "General/ParentID", 5);
  PushInt(3, 5, "Nesting/Child", 0);  // hidden
  Arrive(1, 9);
  PushInt(1, 9, "General/ParentID", 5);  // other types are never hidden

  Bytes count(4);
  ASSERT_EQ(Get(COM_RECORD_JOB, COM_RECORD_OP_COUNT, 0, count), 0);
  EXPECT_EQ(count.U32(0), 3u);
  ASSERT_EQ(Get(COM_RECORD_USER, COM_RECORD_OP_COUNT, 0, count), 0);
  EXPECT_EQ(count.U32(0), 1u);
  ASSERT_EQ(Get(COM_RECORD_WORKFLOW, COM_RECORD_OP_COUNT, 0, count), 0);
  EXPECT_EQ(count.U32(0), 0u);

  Bytes ids(40);
  // The size is in bytes both ways: room for the ids going in, bytes written coming out. Three ids
  // of four bytes give 12.
  uint32_t size = 40;
  ASSERT_EQ(GetRecord(container, COM_RECORD_JOB, COM_RECORD_OP_LIST, 0, &size, ids.data()), 0);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ((std::vector<uint32_t>{ids.U32(0), ids.U32(4), ids.U32(8)}),
            (std::vector<uint32_t>{1, 3, 4}));
  EXPECT_EQ(ids.At(12), kUntouched);

  Bytes two(10);
  // Ten bytes hold two whole ids, so 8 comes back and the last two bytes are not touched. A list
  // that does not fit is shortened without an error.
  size = 10;  // room for two ids
  ASSERT_EQ(GetRecord(container, COM_RECORD_JOB, COM_RECORD_OP_LIST, 0, &size, two.data()), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(two.U32(0), 1u);
  EXPECT_EQ(two.U32(4), 3u);
  EXPECT_EQ(two.At(8), kUntouched);

  // No room at all still succeeds as long as there are tickets to list. A type without tickets
  // fails instead, and the size then keeps the value the caller passed.
  size = 0;
  EXPECT_EQ(GetRecord(container, COM_RECORD_JOB, COM_RECORD_OP_LIST, 0, &size, two.data()), 0);
  EXPECT_EQ(size, 0u);

  size = 40;
  EXPECT_EQ(GetRecord(container, COM_RECORD_WORKFLOW, COM_RECORD_OP_LIST, 0, &size, ids.data()),
            COM_ERROR_RECORD_LIST);
  EXPECT_EQ(size, 40u);

  // This call takes its capacity as a number of ids, not bytes. For a type without tickets it has
  // its own error code, which GetRecord above turns into COM_ERROR_RECORD_LIST.
  int32_t capacity = 8;
  uint32_t raw[8] = {};
  EXPECT_EQ(ListRecordTickets(container, COM_RECORD_WORKFLOW, &capacity, raw),
            COM_ERROR_NO_TICKETS);
  EXPECT_EQ(capacity, 8);
}

// One call and the status it must return. The flag change picks ChangeRecord over GetRecord, and
// data set to false passes a null pointer.
struct StatusCase {
  const char* what;
  bool change;
  uint32_t type;
  uint32_t operation;
  uint32_t id;
  int64_t size;  // -1: no size
  bool data;
  bool serverRefuses;
  int32_t expected;
};

TEST_F(RecordBridgeTest, StatusCodes) {
  Arrive(1, 5);
  Arrive(3, 7);
  const uint32_t user = sizeof(sUserRecord);
  // Operations are given as plain numbers: 0 count, 1 list and 3 read for GetRecord; 10 create, 11
  // write and 12 delete for ChangeRecord. A type without a record is a size error when read but a
  // type error when changed, even for a delete without a size. The accepted delete of user 5
  // stands last because the rows above need that ticket for their reads and writes.
  const StatusCase cases[] = {
      {"count", false, 1, 0, 0, 4, true, false, 0},
      {"count with size 3", false, 1, 0, 0, 3, true, false, COM_ERROR_RECORD_SIZE},
      {"count with size 8", false, 1, 0, 0, 8, true, false, COM_ERROR_RECORD_SIZE},
      {"count without size", false, 1, 0, 0, -1, true, false, COM_ERROR_RECORD_SIZE},
      {"count without data", false, 1, 0, 0, 4, false, false, COM_ERROR_RECORD_SIZE},
      {"list without size", false, 3, 1, 0, -1, true, false, COM_ERROR_RECORD_SIZE},
      {"list of a type without tickets", false, 2, 1, 0, 40, true, false, COM_ERROR_RECORD_LIST},
      {"read", false, 1, 3, 5, user, true, false, 0},
      {"read with a size one short", false, 1, 3, 5, user - 1, true, false, COM_ERROR_RECORD_SIZE},
      {"read with another record's size", false, 3, 3, 7, user, true, false, COM_ERROR_RECORD_SIZE},
      {"read of a type without record", false, 5, 3, 5, user, true, false, COM_ERROR_RECORD_SIZE},
      {"read without data", false, 1, 3, 5, user, false, false, COM_ERROR_RECORD_SIZE},
      {"read of a missing ticket", false, 1, 3, 6, user, true, false, COM_ERROR_RECORD_READ},
      {"read of an id beyond every ticket", false, 1, 3, 0xFFFFFFFF, user, true, false,
       COM_ERROR_RECORD_READ},
      {"get operation 2", false, 1, 2, 5, user, true, false, COM_ERROR_RECORD_OPERATION},
      {"get operation 11", false, 1, 11, 5, user, true, false, COM_ERROR_RECORD_OPERATION},
      {"write", true, 1, 11, 5, user, true, false, 0},
      {"change of a type without record", true, 5, 11, 5, user, true, false, COM_ERROR_RECORD_TYPE},
      {"delete of a type without record", true, 0, 12, 5, -1, true, false, COM_ERROR_RECORD_TYPE},
      {"change of type -1", true, 0xFFFFFFFF, 12, 5, -1, true, false, COM_ERROR_RECORD_TYPE},
      {"change operation 3", true, 1, 3, 5, user, true, false, COM_ERROR_RECORD_OPERATION},
      {"change operation 13", true, 1, 13, 5, user, true, false, COM_ERROR_RECORD_OPERATION},
      {"write with a size one long", true, 1, 11, 5, user + 1, true, false, COM_ERROR_RECORD_SIZE},
      {"write without size", true, 1, 11, 5, -1, true, false, COM_ERROR_RECORD_SIZE},
      {"write without data", true, 1, 11, 5, user, false, false, COM_ERROR_RECORD_SIZE},
      {"create with size 0", true, 1, 10, 0, 0, true, false, COM_ERROR_RECORD_SIZE},
      {"write to a missing ticket", true, 1, 11, 6, user, true, false, COM_ERROR_RECORD_WRITE},
      {"write the server refuses", true, 1, 11, 5, user, true, true, COM_ERROR_RECORD_WRITE},
      {"create the server refuses", true, 1, 10, 0, user, true, true, COM_ERROR_RECORD_CREATE},
      {"create of an id the server does not open", true, 1, 10, 12, user, true, true,
       COM_ERROR_RECORD_CREATE},
      {"delete the server refuses", true, 1, 12, 5, user, true, true, COM_ERROR_RECORD_DELETE},
      {"delete without size", true, 1, 12, 5, -1, false, false, 0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Large enough for the biggest record used here and made anew for each case, so a row cannot
    // see what an earlier one left behind.
    Bytes data(sizeof(sJobRecord), 0);
    uint32_t size = c.size < 0 ? 0 : static_cast<uint32_t>(c.size);
    uint32_t* sizeArg = c.size < 0 ? nullptr : &size;
    void* dataArg = c.data ? data.data() : nullptr;
    server.answer = !c.serverRefuses;
    const int32_t status =
        c.change ? ChangeRecord(container, c.type, c.operation, c.id, sizeArg, dataArg)
                 : GetRecord(container, c.type, c.operation, c.id, sizeArg, dataArg);
    // Set back at once, so that a refusal asked for by one row does not reach the next.
    server.answer = true;
    EXPECT_EQ(status, c.expected);
  }
  uint32_t size = sizeof(sUserRecord);
  Bytes data(size);
  // The remaining arguments are valid, so the connection error can come from the null container
  // alone.
  EXPECT_EQ(GetRecord(nullptr, 1, 3, 5, &size, data.data()), COM_ERROR_CONNECTION);
  EXPECT_EQ(ChangeRecord(nullptr, 1, 11, 5, &size, data.data()), COM_ERROR_CONNECTION);
}

TEST_F(RecordBridgeTest, CreateWritesTheNewRecordIntoTheNextFreeOrTheGivenTicket) {
  Bytes record(sizeof(sWorkflowRecord), 0);
  record.PutText(48, "fresh");
  // Id 0 asks for the next free ticket. The caller is not told which one it got, so the read below
  // relies on the fake server opening 40 first.
  ASSERT_EQ(Change(COM_RECORD_WORKFLOW, COM_RECORD_OP_CREATE, 0, record), 0);
  EXPECT_TRUE(ServerGot("op 2/-4 104"));  // create-next, then the server opens 2/40
  EXPECT_EQ(SentValues()["Workflow/Name"], "'fresh'");
  Bytes back(sizeof(sWorkflowRecord));
  ASSERT_EQ(Get(COM_RECORD_WORKFLOW, COM_RECORD_OP_READ, 40, back), 0);
  EXPECT_EQ(back.Text(48, 128), "fresh");

  // A different text, so the read of ticket 9 cannot be satisfied by what the first create wrote.
  record.PutText(48, "given");
  ASSERT_EQ(Change(COM_RECORD_WORKFLOW, COM_RECORD_OP_CREATE, 9, record), 0);
  ASSERT_EQ(Get(COM_RECORD_WORKFLOW, COM_RECORD_OP_READ, 9, back), 0);
  EXPECT_EQ(back.Text(48, 128), "given");

  uint32_t id = 0;
  EXPECT_EQ(CreateRecordTicket(container, COM_RECORD_WORKFLOW, &id), 0);
  EXPECT_EQ(id, 41u);
  server.answer = false;
  // Reset so that the value checked below must have been stored by the refused call. On failure
  // the id becomes -1, which cannot be taken for a ticket.
  id = 0;
  EXPECT_EQ(CreateRecordTicket(container, COM_RECORD_WORKFLOW, &id), COM_ERROR_RECORD_CREATE);
  EXPECT_EQ(id, 0xFFFFFFFFu);  // -1
}

TEST_F(RecordBridgeTest, DeleteAsksTheServerWithoutForce) {
  Arrive(1, 5);
  uint32_t size = 0;
  server.ClearCalls();
  // A delete needs no record, so size 0 and null data are accepted. The whole log is compared,
  // which also rules out any further request.
  ASSERT_EQ(ChangeRecord(container, COM_RECORD_USER, COM_RECORD_OP_DELETE, 5, &size, nullptr), 0);
  EXPECT_EQ(server.Calls(), (Strings{"op 1/5 106"}));
}

TEST_F(RecordBridgeTest, TheHostSubscriptionCoversEveryNotificationKeyInEveryListedType) {
  RecordingSink sink;
  int32_t id = NOTIFICATION_NEW;
  ASSERT_TRUE(RegisterGUINotification(container, &id, &sink.table));
  EXPECT_GE(id, 0);
  for (int32_t type : {2, 4, 8, 18}) Arrive(type, 1);
  // Drops whatever the arrivals reported, leaving just the five pushes below to be checked. Three
  // of them are expected: every listed type shares one filter made of all notification keys, so a
  // key counts even under a type that does not list it.
  sink.calls.clear();
  PushText(8, 1, "Workflow/Name", "w8");
  PushText(2, 1, "User/Name", "u2");         // a type-1 key, shared filter
  PushText(18, 1, "System/ServerUp", "up");  // a type-0 key
  PushText(2, 1, "Workflow/Type", "t");      // no notification key
  PushText(4, 1, "User/Name", "u4");         // type 4 is not subscribed
  EXPECT_EQ(sink.calls, (Strings{"set 8/1 Workflow/Name='w8'", "set 2/1 User/Name='u2'",
                                 "set 18/1 System/ServerUp='up'"}));

  // With a container, an id or a sink missing, registration fails and the id keeps its starting
  // value, so a host can try again with the same variable.
  int32_t other = NOTIFICATION_NEW;
  EXPECT_FALSE(RegisterGUINotification(nullptr, &other, &sink.table));
  EXPECT_FALSE(RegisterGUINotification(container, &other, nullptr));
  EXPECT_FALSE(RegisterGUINotification(container, nullptr, &sink.table));
  EXPECT_EQ(other, NOTIFICATION_NEW);
}

// A read may meet a text being replaced or a ticket being deleted. It must then give one whole
// value or fail cleanly, and not return a mix of two.
TEST_F(RecordBridgeTest, ReadsWhileTheServerReplacesTextsAndDeletesTheTicket) {
  Arrive(1, 5);
  const std::string a(200, 'a'), b(90, 'b');
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    uint8_t force = 1;
    for (int i = 0; i < 300; ++i) {
      server.PushValue(1, 5, "User/Name", TICKET_VT_STRING, (i % 2 ? a : b).c_str());
      // True for 49, 99 and so on up to 299, which makes six deletes. Each is followed by a new,
      // blank ticket under the same id.
      if (i % 50 == 49) {
        server.PushOperation(1, 5, MTICKET_OP_DELETE, &force);
        server.PushOperation(1, 5, MTICKET_OP_CREATE_CLEAR, nullptr);
      }
    }
    done = true;
  });
  // The empty text belongs to a ticket just made anew. The 200 characters of a are cut to 127 by
  // the field, and the 90 of b fit whole. Any blend of the two is in none of these.
  const std::set<std::string> possible = {"", a.substr(0, 127), b};
  int reads = 0;
  // Runs for as long as the server pushes, and for at least 50 reads even if the other thread is
  // done early.
  while (!done || reads < 50) {
    Bytes record(sizeof(sUserRecord));
    const int32_t status = Get(COM_RECORD_USER, COM_RECORD_OP_READ, 5, record);
    // A read that falls between the delete and the new ticket finds nothing, so the read error is
    // a correct answer here.
    ASSERT_TRUE(status == 0 || status == COM_ERROR_RECORD_READ) << status;
    if (status == 0) {
      EXPECT_EQ(possible.count(record.Text(24, 128)), 1u);
    }
    ++reads;
  }
  // The thread uses the server, the texts and the flag by reference, so it has to end before they
  // go out of scope.
  pusher.join();
}

// A container table with every slot empty: nothing may be called through it.
TEST(RecordBridge, EmptyContainerSlotsAreNeverCalled) {
  MTICKET_INTERFACE empty{};
  // The table states its full size although its slots are null, so the bridge has to notice each
  // missing function itself and return the error of the operation asked for.
  empty.cbSize = sizeof empty;
  uint32_t size = sizeof(sUserRecord);
  Bytes record(size);
  EXPECT_EQ(GetRecord(&empty, 1, COM_RECORD_OP_READ, 5, &size, record.data()),
            COM_ERROR_RECORD_READ);
  EXPECT_EQ(ChangeRecord(&empty, 1, COM_RECORD_OP_WRITE, 5, &size, record.data()),
            COM_ERROR_RECORD_WRITE);
  EXPECT_EQ(ChangeRecord(&empty, 1, COM_RECORD_OP_CREATE, 5, &size, record.data()),
            COM_ERROR_RECORD_CREATE);
  EXPECT_EQ(ChangeRecord(&empty, 1, COM_RECORD_OP_DELETE, 5, &size, record.data()),
            COM_ERROR_RECORD_DELETE);
  size = 4;
  // Counting differs from the other operations: without a function to ask, it succeeds and stores
  // 0, while the list below reports an error.
  EXPECT_EQ(GetRecord(&empty, 3, COM_RECORD_OP_COUNT, 0, &size, record.data()), 0);
  EXPECT_EQ(record.U32(0), 0u);
  size = 40;
  EXPECT_EQ(GetRecord(&empty, 3, COM_RECORD_OP_LIST, 0, &size, record.data()),
            COM_ERROR_RECORD_LIST);
  // The sink is valid, so the refusal comes from the empty table. The two value readers also
  // return false rather than an empty list with success.
  int32_t id = NOTIFICATION_NEW;
  RecordingSink sink;
  EXPECT_FALSE(RegisterGUINotification(&empty, &id, &sink.table));
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  EXPECT_FALSE(GetIntValues(&empty, 2, 1, "Workflow/ConnectedUser/ID", ints));
  EXPECT_FALSE(GetStringValues(&empty, 3, 1, "Input/Colors", texts));
}

}  // namespace
