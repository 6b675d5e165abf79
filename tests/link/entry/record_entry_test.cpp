// The legacy record entries through the entry table's words, on a
// connection logged in to the test job server: what a host reads, what a
// write sends, and the codes of every failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "link/entry/entry_functions.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_records.h"

namespace {

using handlertest::Session;

// The bytes of a hex text as the job server records them.
std::string Bytes(const std::string& hex) {
  std::string out;
  // Each step takes two digits, so "0A41" gives the bytes 0x0A and 0x41. A lone last digit is
  // dropped, an empty text gives an empty string, and a pair with no hex digits makes std::stoi
  // throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

constexpr int32_t kUserType = COM_RECORD_USER;
// The ticket's id, on purpose unlike the 7 that SetUp stores under User/ID: the list must give 5
// and the read record 7, so a mix-up of the two shows.
constexpr int32_t kUser = 5;

class RecordEntryTest : public testsupport::JobServerTest<RecordEntryTest> {
 public:
  // Adds two answers to those of the login. The -1 for m-op-createnext is what makes the create
  // case fail for want of an id, and the 1 for setmultipar-bs lets a write succeed.
  static std::vector<std::string> Script() {
    std::vector<std::string> script = handlertest::LoginScript();
    script.push_back(R"({"op":"m-op-createnext","answer":{"result":-1}})");
    script.push_back(R"({"op":"setmultipar-bs","answer":{"result":1}})");
    return script;
  }

 protected:
  // The order matters: the session needs the running server, and the ticket has to be open before
  // values are stored in it. A fatal assertion leaves only the function it stands in, so the two
  // calls are wrapped to stop SetUp as well.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(session_.Open(server()));
    entry::FillEntryTable(table_);
    ASSERT_TRUE(session_.OpenTicket(kUserType, kUser));
    ASSERT_TRUE(session_.Store(kUserType, kUser, "User/ID", 7));
    ASSERT_TRUE(session_.Store(kUserType, kUser, "User/Name", "anna"));
  }

  // Get and Change fill in the session's connection id, so a test of another id has to call the
  // table directly. The size is passed by pointer because the call can write the bytes used back
  // into it.
  int32_t Get(uint32_t type, uint32_t op, uint32_t index, uint32_t* size, void* data) {
    return table_.ComGetRecord(session_.id(), type, op, index, size, data);
  }
  int32_t Change(uint32_t type, uint32_t op, uint32_t index, uint32_t* size, void* data) {
    return table_.ComChangeRecord(session_.id(), type, op, index, size, data);
  }

  Session session_;
  sComInterface table_{};
};

TEST_F(RecordEntryTest, CountListAndReadAUserRecord) {
  uint32_t size = 4;
  uint32_t count = 0;
  ASSERT_EQ(Get(kUserType, COM_RECORD_OP_COUNT, 0, &size, &count), 0);
  EXPECT_EQ(count, 1u);

  uint32_t ids[2] = {0, 0};
  // There is room for two ids but SetUp opens one user ticket, so the size must come back as 4
  // instead of the 8 passed in.
  size = sizeof ids;
  ASSERT_EQ(Get(kUserType, COM_RECORD_OP_LIST, 0, &size, ids), 0);
  EXPECT_EQ(size, 4u) << "the bytes used";
  EXPECT_EQ(ids[0], static_cast<uint32_t>(kUser));

  unsigned char buffer[sizeof(sUserRecord)];
  // The pattern makes untouched bytes visible: had the buffer been zeroed, a read that cleared
  // them could not be told from one that left them alone.
  std::memset(buffer, 0xAB, sizeof buffer);
  size = sizeof buffer;
  ASSERT_EQ(Get(kUserType, COM_RECORD_OP_READ, kUser, &size, buffer), 0);
  sUserRecord record;
  // Copied out instead of cast, since a plain byte buffer need not have the alignment of the
  // record. The raw buffer is still needed for the loop below.
  std::memcpy(&record, buffer, sizeof record);
  EXPECT_EQ(record.iUserID, 7);
  EXPECT_EQ(record.iUserGroup, 0) << "a field without a value reads 0";
  EXPECT_STREQ(record.cUserName, "anna");
  for (size_t i = 0; i < sizeof record.reserved0; ++i)
    EXPECT_EQ(buffer[i], 0xAB) << "bytes that no field covers stay: " << i;
}

TEST_F(RecordEntryTest, AWriteSendsExactlyTheWrittenBackKeys) {
  sUserRecord record;
  std::memset(&record, 0, sizeof record);
  record.iUserID = 9;
  std::strcpy(record.cUserName, "bert");
  uint32_t size = sizeof record;
  // Login and SetUp have already left records on the server. Remembering their number keeps them
  // out of the key set, which must come from this write alone.
  const size_t from = server().Records().size();
  ASSERT_EQ(Change(kUserType, COM_RECORD_OP_WRITE, kUser, &size, &record), 0);
  std::vector<js::Json> records = server().WaitForRecords(from + 1);
  std::set<std::string> keys;
  for (size_t i = from; i < records.size(); ++i) {
    // A write may be accompanied by other operations; only the binary multi-parameter messages
    // carry the keys that count here.
    if (records[i].Find("op")->AsString() != "setmultipar-bs") continue;
    const std::string bytes =
        Bytes(records[i].Find("request")->Find("data")->Find("hex")->AsString());
    TICKET_PARAM_COLLECTOR values(true);
    ASSERT_TRUE(STICKET_BINSTREAM::Read(&values, bytes.data(), bytes.size(), false));
    // The table ends at the entry with a null key. The keys are copied into strings because the
    // collector is gone after each round, and the set ignores their order and repeats, so the test
    // fixes which keys are sent but not how often.
    for (TICKET_MULTIPAR* r = values.GetTable(false); r && r->key; ++r) keys.insert(r->key);
  }
  // After the memset only the user id and name are given values, yet eight keys are expected: keys
  // are sent for values left at zero too. The comparison is exact, so one key more or less fails.
  const std::set<std::string> expected = {"General/ID",       "User/ID",      "User/Group",
                                          "User/AccessLevel", "User/Locked",  "User/Name",
                                          "User/Description", "User/Password"};
  EXPECT_EQ(keys, expected);
}

TEST_F(RecordEntryTest, EveryFailureHasItsCode) {
  unsigned char buffer[sizeof(sUserRecord)] = {};
  uint32_t count = 0;
  // The cases below hold pointers to these sizes and share them, so a call that changed one would
  // alter the input of the cases after it. The wrong size is one byte short of a user record, and
  // three is one byte short of a count.
  uint32_t three = 3;
  uint32_t record = sizeof buffer;
  uint32_t wrong = sizeof buffer - 1;
  // One call and its expected code. The flag picks Change or Get; index 99 stands for a ticket
  // that SetUp did not open.
  struct Case {
    const char* name;
    bool change;
    uint32_t type, op, index;
    uint32_t* size;
    void* data;
    int32_t expected;
  } cases[] = {
      {"count with size 3", false, kUserType, COM_RECORD_OP_COUNT, 0, &three, &count,
       COM_ERROR_RECORD_SIZE},
      {"read with a wrong size", false, kUserType, COM_RECORD_OP_READ, kUser, &wrong, buffer,
       COM_ERROR_RECORD_SIZE},
      {"unknown read operation", false, kUserType, 9, 0, &record, buffer,
       COM_ERROR_RECORD_OPERATION},
      {"list without tickets", false, COM_RECORD_PRINTER, COM_RECORD_OP_LIST, 0, &record, buffer,
       COM_ERROR_RECORD_LIST},
      {"read a missing ticket", false, kUserType, COM_RECORD_OP_READ, 99, &record, buffer,
       COM_ERROR_RECORD_READ},
      {"change a type without records", true, 5, COM_RECORD_OP_WRITE, kUser, &record, buffer,
       COM_ERROR_RECORD_TYPE},
      {"unknown change operation", true, kUserType, 13, kUser, &record, buffer,
       COM_ERROR_RECORD_OPERATION},
      {"write a missing ticket", true, kUserType, COM_RECORD_OP_WRITE, 99, &record, buffer,
       COM_ERROR_RECORD_WRITE},
      {"create when no id is given out", true, kUserType, COM_RECORD_OP_CREATE, 0, &record, buffer,
       COM_ERROR_RECORD_CREATE},
      {"delete refused", true, kUserType, COM_RECORD_OP_DELETE, 99, &record, buffer,
       COM_ERROR_RECORD_DELETE},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the EXPECT_EQ is the same line for all of them.
    SCOPED_TRACE(c.name);
    const int32_t got = c.change ? Change(c.type, c.op, c.index, c.size, c.data)
                                 : Get(c.type, c.op, c.index, c.size, c.data);
    EXPECT_EQ(got, c.expected);
  }
  uint32_t size = 4;
  // Called past Get, which would put in the valid session id. Type, operation and size are those
  // of a count that succeeds, so the connection id is the only reason to fail.
  EXPECT_EQ(table_.ComGetRecord(0, kUserType, COM_RECORD_OP_COUNT, 0, &size, &count),
            COM_ERROR_CONNECTION);
  EXPECT_EQ(table_.ComGetRecord(987654, kUserType, COM_RECORD_OP_COUNT, 0, &size, &count),
            COM_ERROR_CONNECTION);
}

}  // namespace
