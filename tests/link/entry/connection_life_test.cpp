// What a connection lives and dies by, through the entry words at their
// offsets in the entry table, as a host calls them, against test job servers
// in child processes: which calls count towards its failures, and what a
// container the host still holds does once the list has erased its
// connection and handed its id to another one.
//
// The connection list's clock stands in for the minute that an invalid
// connection stays in the list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/base/converter_pair.h"
#include "link/connection/connect_list.h"
#include "link/entry/entry_functions.h"
#include "link/server/listener.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/temp_folder.h"
#include "ticket/ticket_factory.h"

namespace {

using js::Json;

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "l1fe-pa55";
constexpr int32_t kTicketType = 1;
constexpr int32_t kGoodTicket = 5;   // the servers delete it
constexpr int32_t kFaultTicket = 6;  // the servers fault its delete
constexpr uint32_t kBlockSize = 540;

// The rules every server here starts with: a login, and tickets that
// connect through the polled way.
std::vector<std::string> LoginRules(int userId) {
  return js::LoginRules({.applicationType = 7,
                         .userName = kUser,
                         .password = kPassword,
                         .userId = userId,
                         .notificationId = 7},
                        {
                            R"({"op":"m-op-delete","match":{"iTicketId":5},"answer":{"result":1}})",
                            R"({"op":"m-op-delete","match":{"iTicketId":6},)"
                            R"("fault":{"code":"receiver","string":"no such ticket"}})",
                            R"({"op":"lock","answer":{"result":{"bSuccess":true,"iOwner":9}}})",
                        });
}

void SetField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The requests of `op` that `server` recorded after the first `from`.
std::vector<Json> Requests(const js::JobServerProcess& server, const std::string& op, size_t from) {
  std::vector<Json> out;
  std::vector<Json> records = server.Records();
  for (size_t i = from; i < records.size(); ++i)
    if (records[i].Find("op")->AsString() == op) out.push_back(records[i]);
  return out;
}

// The operations that `server` recorded after the first `from`, in order.
std::string Ops(const js::JobServerProcess& server, size_t from) {
  std::string out;
  std::vector<Json> records = server.Records();
  for (size_t i = from; i < records.size(); ++i)
    out += (out.empty() ? "" : " ") + records[i].Find("op")->AsString();
  return out;
}

// A host: the entry table, filled as the library fills it, and the
// communication objects it made.
class Host {
 public:
  Host() {
    table_.cbSize = sizeof table_;
    entry::FillEntryTable(table_);
    words_ = reinterpret_cast<const uint64_t*>(&table_);
  }

  template <typename Fn>
  Fn Word(int index) const {
    return reinterpret_cast<Fn>(words_[index]);
  }

  // Creates an object on a listener range of its own and logs it in to
  // `server`: the connection id, or 0 with a test failure.
  int64_t CreateAndLogIn(sConnectBlock& block, const js::JobServerProcess& server) {
    const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
    EXPECT_NE(base, 0u) << "no free range of 21 ports";
    std::memset(&block, 0, sizeof block);
    block.iBlockVersion = 1700;
    if (entry::CreateOnBasePort(&block, base, false) != 0) {
      ADD_FAILURE() << "the object was not made";
      return 0;
    }
    SetField(block.cUserName, sizeof block.cUserName, kUser);
    SetField(block.cUserPassword, sizeof block.cUserPassword, kPassword);
    SetField(block.cServerHost, sizeof block.cServerHost, "127.0.0.1");
    block.iServerPort = static_cast<uint32_t>(server.port());
    EXPECT_EQ(Word<COM_LOGIN_FN>(3)(&block), 0);
    return static_cast<int64_t>(block.iConnectID);
  }

  MTICKET_INTERFACE* Tickets(int64_t id) const { return Word<COM_GET_TICKET_INTERFACE_FN>(16)(id); }
  // A delete of ticket (kTicketType, ticketId) through the container: one
  // ticket call to the server.
  static bool Delete(MTICKET_INTERFACE* tickets, int32_t ticketId) {
    return tickets->pfnOperation(tickets->context, kTicketType, ticketId, MTICKET_OP_DELETE,
                                 nullptr) != 0;
  }

 private:
  sComInterface table_;
  const uint64_t* words_ = nullptr;
};

// A ticket of the host's own for the ticket commands.
struct Ticket {
  STICKET_INTERFACE* t = SticketFactory()->pfnCreate(nullptr);
  ~Ticket() { SticketFactory()->pfnRelease(&t); }
};

// ---- what counts against a connection ----

class CountingTest : public testsupport::JobServerTest<CountingTest> {
 public:
  static std::vector<std::string> Script() {
    std::vector<std::string> rules = LoginRules(42);
    for (const char* rule : {
             R"({"op":"command","fault":{"code":"receiver","string":"refused"}})",
             R"({"op":"sendcommand","match":{"cCommand":"remote.refused"},)"
             R"("fault":{"code":"receiver","string":"refused"}})",
             R"({"op":"sendcommand","match":{"cCommand":"remote.fine"},)"
             R"("answer":{"result":{"command_reply":{"iParam3":1}}}})",
             R"({"op":"sendcommand2","match":{"cCommand":"remote.refused"},)"
             R"("fault":{"code":"receiver","string":"refused"}})",
             R"({"op":"getfile","match":{"cFilename":"missing.bin"},)"
             R"("fault":{"code":"receiver","string":"Cannot open file"}})",
             R"({"op":"getfile","match":{"cFilename":"there.bin"},)"
             R"("answer":{"data":{"text":"there"}}})",
             R"({"op":"putfile","match":{"cFilename":"refused.bin"},)"
             R"("fault":{"code":"receiver","string":"Cannot create file"}})",
         })
      rules.emplace_back(rule);
    return rules;
  }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ResetConverterPairForTesting();
    WriteFile(folder_.File("local.bin"), "local bytes");
  }
  void TearDown() override {
    LogOut();
    if (block_.pComObject) host_.Word<COM_DESTROY_FN>(5)(&block_);
    ResetConverterPairForTesting();
  }

  void LogIn() {
    if (!block_.pComObject) {
      id_ = host_.CreateAndLogIn(block_, server());
    } else {
      block_.iConnectID = 0;
      ASSERT_EQ(host_.Word<COM_LOGIN_FN>(3)(&block_), 0);
      id_ = static_cast<int64_t>(block_.iConnectID);
    }
    ASSERT_NE(id_, 0);
    ASSERT_NE(host_.Tickets(id_), nullptr);
  }
  void LogOut() {
    if (id_) host_.Word<COM_LOGOUT_FN>(4)(id_);
    id_ = 0;
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    testsupport::WriteFile(path, bytes);
  }

  // The calls that go through the connection without being ticket calls,
  // each answering the entry's result.
  struct Kind {
    const char* name;
    std::function<int32_t()> call;
  };
  int32_t Command(const char* command) {
    std::string block(kBlockSize, '\0');
    std::memcpy(block.data(), "IIII", 4);
    block[4] = static_cast<char>(kBlockSize & 0xFF);
    block[5] = static_cast<char>(kBlockSize >> 8);
    return host_.Word<COM_COMMAND_FN>(9)(id_, command, kBlockSize, block.data());
  }
  int32_t SendCommand2(const char* command) {
    Ticket in, out;
    return host_.Word<COM_SEND_COMMAND2_FN>(26)(id_, command, in.t, out.t);
  }
  int32_t GetFileSync(const char* remote) {
    return host_.Word<COM_GET_FILE_SYNC_FN>(19)(id_, folder_.File("got.bin").c_str(), remote);
  }
  int32_t PutFileSync(const char* remote) {
    return host_.Word<COM_PUT_FILE_SYNC_FN>(17)(id_, folder_.File("local.bin").c_str(), remote);
  }

  Host host_;
  sConnectBlock block_{};
  int64_t id_ = 0;
  testsupport::TempFolder folder_{"connection-life"};
};

TEST_F(CountingTest, RefusedCommandsAndFailedTransfersLeaveTheConnectionValid) {
  const Kind refused[] = {
      {"control command", [this] { return Command("remote.control.refused"); }},
      {"server command", [this] { return Command("remote.refused"); }},
      {"command with tickets", [this] { return SendCommand2("remote.refused"); }},
      {"download", [this] { return GetFileSync("missing.bin"); }},
      {"upload", [this] { return PutFileSync("refused.bin"); }},
  };
  for (const Kind& kind : refused) {
    SCOPED_TRACE(kind.name);
    ASSERT_NO_FATAL_FAILURE(LogIn());
    const size_t from = server().Records().size();
    for (int i = 1; i <= 7; ++i)
      EXPECT_NE(kind.call(), COM_ERROR_CONNECTION) << "call " << i << " found no connection";
    EXPECT_EQ(server().Records().size() - from, 7u) << "each of the seven reached the server";
    MTICKET_INTERFACE* tickets = host_.Tickets(id_);
    EXPECT_NE(tickets, nullptr) << "the connection is still valid";
    if (tickets) {
      EXPECT_TRUE(Host::Delete(tickets, kGoodTicket)) << "a ticket call still works";
    }
    LogOut();
  }
}

TEST_F(CountingTest, AGoodCommandOrTransferDoesNotResetTheTicketCallsFailures) {
  const Kind good[] = {
      {"server command", [this] { return Command("remote.fine"); }},
      {"command with tickets", [this] { return SendCommand2("remote.other"); }},
      {"download", [this] { return GetFileSync("there.bin"); }},
      {"upload", [this] { return PutFileSync("kept.bin"); }},
  };
  for (const Kind& kind : good) {
    SCOPED_TRACE(kind.name);
    ASSERT_NO_FATAL_FAILURE(LogIn());
    MTICKET_INTERFACE* tickets = host_.Tickets(id_);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Host::Delete(tickets, kFaultTicket));
    ASSERT_NE(host_.Tickets(id_), nullptr) << "five failures leave the connection valid";
    const size_t from = server().Records().size();
    EXPECT_GE(kind.call(), 0);
    ASSERT_EQ(server().Records().size() - from, 1u) << "the good call reached the server";
    EXPECT_FALSE(Host::Delete(tickets, kFaultTicket));
    EXPECT_EQ(host_.Tickets(id_), nullptr) << "the sixth failure in a row ends the connection";
    EXPECT_EQ(Command("remote.fine"), COM_ERROR_CONNECTION);
    LogOut();  // refused once the connection is gone; a test that fails still logs out
  }
}

// ---- a reused id ----

// Object 1 logs in to server A, its connection fails, and a minute later
// object 2 logs in to server B and gets the same id. Object 1's host still
// holds the container of its dead connection.
class ReusedIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConverterPairForTesting();
    ASSERT_TRUE(testsupport::Started(a_));
    ASSERT_TRUE(testsupport::Started(b_));
    // The list's clock from here on; what earlier tests left invalid goes
    // first, so that the next id is the one after the highest live one.
    clConnectList* list = clConnectList::getInstance();
    list->setClock([this] { return now_.load(); });
    list->garbageCollection();
  }
  void TearDown() override {
    if (id2_) host_.Word<COM_LOGOUT_FN>(4)(id2_);
    for (sConnectBlock* block : {&block1_, &block2_})
      if (block->pComObject) host_.Word<COM_DESTROY_FN>(5)(block);
    clConnectList::getInstance()->setClock(nullptr);
    ResetConverterPairForTesting();
  }

  std::atomic<int64_t> now_{static_cast<int64_t>(std::time(nullptr)) + 3600};
  Host host_;
  js::JobServerProcess a_{LoginRules(1)};
  js::JobServerProcess b_{[] {
    std::vector<std::string> rules = LoginRules(2);
    rules.emplace_back(R"({"op":"setmultipar-bs","answer":{"result":1}})");
    return rules;
  }()};
  sConnectBlock block1_{};
  sConnectBlock block2_{};
  int64_t id2_ = 0;
};

TEST_F(ReusedIdTest, TheDeadConnectionsContainerNeverReachesTheConnectionWithItsId) {
  const int64_t id1 = host_.CreateAndLogIn(block1_, a_);
  ASSERT_NE(id1, 0);
  MTICKET_INTERFACE* kept = host_.Tickets(id1);
  ASSERT_NE(kept, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(Host::Delete(kept, kFaultTicket));
  ASSERT_EQ(host_.Tickets(id1), nullptr) << "six failures end the connection";

  now_ += 61;
  id2_ = host_.CreateAndLogIn(block2_, b_);
  ASSERT_EQ(id2_, id1) << "the list erased the dead connection and handed its id out again";
  MTICKET_INTERFACE* live = host_.Tickets(id2_);
  ASSERT_NE(live, nullptr);
  ASSERT_NE(live, kept);

  const size_t from = b_.Records().size();
  EXPECT_FALSE(Host::Delete(kept, kGoodTicket)) << "the kept container has no server";
  uint32_t owner = 0;
  EXPECT_FALSE(kept->pfnLock(kept->context, kTicketType, kGoodTicket, 0, &owner, 1));
  EXPECT_EQ(Ops(b_, from), "") << "the kept container's calls went nowhere";
  ASSERT_EQ(host_.Word<COM_DESTROY_FN>(5)(&block1_), 0);
  EXPECT_EQ(Ops(b_, from), "") << "object 1's destroy sent nothing to server B";

  ASSERT_EQ(host_.Tickets(id2_), live);
  EXPECT_TRUE(Host::Delete(live, kGoodTicket)) << "object 2's connection still works";
  EXPECT_EQ(Requests(b_, "m-op-delete", from).size(), 1u);
  EXPECT_TRUE(Requests(b_, "clientconnect2", from).empty());
}

}  // namespace
