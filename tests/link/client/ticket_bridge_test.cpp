// The remote ticket bridge against the test job server: a client container
// connected through a connection's TicketIF table, its writes arriving as
// setmultipar-bs with the exact STICKET_1 bytes, operations and locks
// reaching their operations with the right members, refusals answered
// false, and the one-way connect leaving its pooled connection usable.
#include "link/client/ticket_bridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/base/converter_pair.h"
#include "link/client/cl_soap.h"
#include "link/connection/connect_list.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/trace_capture.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/com_transfer.h"

namespace {

using js::Json;

// The fixture sets this as the entry's local endpoint, and the requests must carry it as
// cRemoteEndpoint, since the client's own address is the remote one for the server.
constexpr const char* kLocalEndpoint = "http://127.0.0.1:50006";

// Gives two lower-case digits a byte, the form in which the server records binary data. The loop
// variable is unsigned because a plain char such as E4 could be negative and would be widened to
// ffffffe4, which does not fit the buffer.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// The stream the server must receive for these (already UTF-8) records.
std::string ExpectedStream(std::vector<TICKET_MULTIPAR> records) {
  // The table ends at a record with a null key. It is added here, on a copy of the argument, so
  // callers list only the values they expect.
  records.push_back({nullptr, 0, nullptr, 0, 0});
  std::string out;
  STICKET_BINSTREAM::WriteTable(&out, records.data(), 0x10000);
  return out;
}

class TicketBridgeTest : public testsupport::JobServerTest<TicketBridgeTest> {
 public:
  static std::vector<std::string> Script() {
    return {
        js::TicketConnectRule(7),
        R"({"op":"setmultipar-bs","answer":{"result":1}})",
        R"({"op":"setmultipar-bs","match":{"iTicketId":3},"answer":{"result":0}})",
        R"({"op":"s-op-clear","answer":{"result":1}})",
        R"({"op":"s-op-clear","match":{"iTicketId":3},"answer":{"result":0}})",
        R"({"op":"s-op-set-partial","answer":{"result":1}})",
        R"({"op":"s-op-del-notif","answer":{"result":8}})",
        R"({"op":"m-op-create","answer":{"result":1}})",
        R"({"op":"m-op-create-clear","answer":{"result":1}})",
        R"({"op":"m-op-createnext","answer":{"result":17}})",
        R"({"op":"m-op-createnext","match":{"iTicketType":4},"answer":{"result":16777216}})",
        R"({"op":"m-op-createnext","match":{"iTicketType":5},"answer":{"result":-2}})",
        R"({"op":"m-op-delete","answer":{"result":1}})",
        R"({"op":"m-op-create-notif","answer":{"result":6}})",
        R"({"op":"m-op-generic-int","answer":{"result":1}})",
        R"({"op":"lock","answer":{"result":{"bSuccess":true,"iOwner":11}}})",
        R"({"op":"lock","match":{"iTicketId":3},"answer":{"result":{"bSuccess":false,"iOwner":12}}})",
        R"({"op":"clientopenclose","answer":{"result":1}})",
    };
  }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    // The tests pass strings in CP1252, where a-umlaut is the single byte E4. The code page is set
    // and the old pair dropped before the new pair is installed, so an earlier test's conversion
    // cannot linger.
    setenv("TICKETLINK_CODEPAGE", "CP1252", 1);
    ResetConverterPairForTesting();
    InitConverterPair(AnsiConverterPair());
    soap_ = std::make_shared<clSOAP>();
    // The bridge is given nothing but a connection id, so the entry has to be in the list before a
    // call through the table can find it.
    entry_ = clConnectList::getInstance()->push_back(std::make_shared<sConnectEntry>(
        server().url(), soap_, std::make_shared<CSoapPoolWithCaching>(1)));
    ASSERT_TRUE(entry_);
    entry_->setLocalEndpoint(kLocalEndpoint);
    // With 0 here the bridge refuses its calls without sending anything, as a later test shows.
    entry_->bValid = 1;
    bridge_ = TicketIFFor(entry_->iConnectID);
    ASSERT_NE(bridge_, nullptr);
    // Taken last, so that requests recorded before the test body do not count as the test's own.
    before_ = server().Records().size();
  }
  // This also runs after a SetUp that failed early, hence the null check. The list is shared by
  // the whole process, so the entry must not stay valid in it for the next test.
  void TearDown() override {
    if (entry_) {
      clConnectList::getInstance()->setInvalid(entry_.get(), "test end");
      entry_->release();
    }
    ResetConverterPairForTesting();
  }

  // Gives the entry its client container and connects it through TicketIF.
  bool Connect(TICKET_TYPE_LIST types) {
    const MTICKET_FACTORY* factory = MticketFactory();
    // The container goes in before the connect, because the connect requests are expected to say
    // that a container is specified.
    entry_->setTicketClient(factory->pfnCreateClient());
    return clSOAP::Ticket_Connect2(entry_.get(), types, nullptr);
  }
  MTICKET_INTERFACE* Container() { return entry_->ticketClient().get(); }

  // The requests recorded since the test began (at least `count`).
  std::vector<Json> NewRecords(size_t count) const {
    // Waits instead of reading at once, because a one-way call can return before the server has
    // recorded it. Callers must still check the size before they index.
    std::vector<Json> all = server().WaitForRecords(before_ + count);
    return std::vector<Json>(all.begin() + static_cast<std::ptrdiff_t>(before_), all.end());
  }
  // The request of the last record, which must be `op`.
  Json LastRequest(const std::string& op) {
    // Does not wait, unlike NewRecords, so it suits calls whose answer has already come back.
    std::vector<Json> records = server().Records();
    EXPECT_GT(records.size(), before_);
    // EXPECT_GT does not stop the function, and without this return an empty list would reach
    // back().
    if (records.size() <= before_) return Json();
    EXPECT_EQ(records.back().Find("op")->AsString(), op);
    return *records.back().Find("request");
  }
  size_t RecordCount() const { return server().Records().size(); }

  TICKET_BOOL Operation(int32_t type, int32_t id, uint32_t op, void* option) {
    return bridge_->pfnMOperation(bridge_->context, type, id, op, option);
  }

  // The entry is built with only a weak pointer to this object, so the fixture has to own it for
  // as long as calls are made.
  std::shared_ptr<clSOAP> soap_;
  std::shared_ptr<sConnectEntry> entry_;
  NOTIFICATION_INTERFACE* bridge_ = nullptr;
  size_t before_ = 0;
};

TEST_F(TicketBridgeTest, TheTableCarriesTheConnectionIdAndTheBridgeSlots) {
  EXPECT_EQ(bridge_->cbSize, 400u);
  EXPECT_EQ(bridge_->nVersion, 2u);
  // The context is the connection id stored in a pointer's place and must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<intptr_t>(bridge_->context), entry_->iConnectID);
  EXPECT_EQ(bridge_->bClient, 1);
  EXPECT_EQ(bridge_->bRemoteSink, 0u);
  EXPECT_TRUE(bridge_->pfnMSetParameter && bridge_->pfnMSetMultiParameter &&
              bridge_->pfnMOperation && bridge_->pfnMLock && bridge_->pfnMClientConnect &&
              bridge_->pfnMClientOpenClose && bridge_->pfnMClientConnect2);
  EXPECT_EQ(TicketIFFor(entry_->iConnectID), bridge_);
  // Another id gets a table of its own, even when no connection has that id.
  EXPECT_NE(TicketIFFor(entry_->iConnectID + 1), bridge_);
}

// Three requests are expected in this order: a clientconnect2b that only tests, the one-way
// clientconnect2a, and a second clientconnect2b that asks for the outcome. The script answers that
// last one with notification id 7.
TEST_F(TicketBridgeTest, ConnectTakesTheOneWayCallAndPollsWhenTheServerAnswersTheTest) {
  // The list that the request is matched against ends at -3, so the 99 and the 3 behind it are not
  // part of what is expected.
  const int32_t types[] = {1, 2, -3, 99, 3};
  ASSERT_TRUE(Connect(types));
  std::vector<Json> records = NewRecords(3);
  // Fatal, because the lines below index the first three records.
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0].Find("op")->AsString(), "clientconnect2b");
  EXPECT_TRUE(records[0].Find("request")->Contains(Json::Parse(R"({"bTestOnly":true})").value()));
  EXPECT_EQ(records[1].Find("op")->AsString(), "clientconnect2a");
  const Json& a = *records[1].Find("request");
  EXPECT_TRUE(
      a.Contains(Json::Parse(R"({"cRemoteEndpoint":"http://127.0.0.1:50006","iNotificationID":-3,)"
                             R"("bContainerSpecified":true,"siaDefaultEnable":[1,2,-3]})")
                     .value()))
      << a.Dump();
  EXPECT_EQ(records[2].Find("op")->AsString(), "clientconnect2b");
  EXPECT_TRUE(records[2].Find("request")->Contains(Json::Parse(R"({"bTestOnly":false})").value()));
}

TEST_F(TicketBridgeTest, AFaultedTestConnectsSynchronously) {
  // The fault is limited to one use and meets the test call that opens a connect. The client must
  // then fall back to the plain clientconnect2, whose answer carries the id directly.
  ASSERT_TRUE(server().Command(
      Json::Parse(R"({"op":"clientconnect2b","match":{"bTestOnly":true},"count":1,)"
                  R"("fault":{"code":"receiver","string":"no async"}})")
          .value()));
  ASSERT_TRUE(server().Command(
      Json::Parse(
          R"({"op":"clientconnect2","count":1,"answer":{"result":{"bSuccess":true,"iNotificationID":9}}})")
          .value()));
  // Goes out as -3 and is overwritten with the 9 from the answer.
  int32_t id = NOTIFICATION_NEW;
  // An empty table is enough here: its address makes the request say that a container is
  // specified, while a null sink means a disconnect.
  NOTIFICATION_INTERFACE sink{};
  ASSERT_TRUE(bridge_->pfnMClientConnect2(bridge_->context, &id, &sink, nullptr, nullptr));
  EXPECT_EQ(id, 9);
  const Json request = LastRequest("clientconnect2");
  EXPECT_TRUE(request.Contains(
      Json::Parse(R"({"iNotificationID":-3,"bContainerSpecified":true})").value()));
}

// If the fault's bytes stayed unread on a connection that is used again, the next clear would read
// them as its own answer. Repeated clears and a failure count of 0 show that this does not happen.
TEST_F(TicketBridgeTest, TheOneWayConnectLeavesNoUnreadAnswerOnItsPooledConnection) {
  // A server that faults the one-way call writes an answer nobody asked for.
  ASSERT_TRUE(server().Command(
      Json::Parse(
          R"({"op":"clientconnect2a","count":1,"fault":{"code":"sender","string":"stale answer"}})")
          .value()));
  const int32_t types[] = {1, -1};
  ASSERT_TRUE(Connect(types));
  // Every pooled context must answer its own next call.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Operation(1, 2, STICKET_OP_CLEAR, nullptr)) << i;
  EXPECT_EQ(entry_->numFail(), 0u);
}

TEST_F(TicketBridgeTest, AWriteArrivesAsTheStreamOfItsUtf8Values) {
  const int32_t types[] = {1, -1};
  ASSERT_TRUE(Connect(types));
  MTICKET_INTERFACE* c = Container();
  // The server's push of the ticket, as the listener hands it on.
  std::shared_ptr<NOTIFICATION_INTERFACE> serverSide = entry_->notificationInterface();
  // Creates ticket 1/2 in the client's container first, so that the write below has a ticket to go
  // to.
  ASSERT_TRUE(
      serverSide->pfnMOperation(serverSide->context, 1, 2, MTICKET_OP_CREATE_CLEAR, nullptr));
  // The byte E4 has to leave as the two bytes C3 A4, and the comparison below is made with that
  // UTF-8 form.
  ASSERT_TRUE(c->pfnSetParameter(c->context, 1, 2, "Job/Name", TICKET_VT_STRING, "M\xE4rz",
                                 TICKET_INDEX_SINGLE));
  const Json request = LastRequest("setmultipar-bs");
  EXPECT_EQ(request.Find("iTicketType")->AsInt(), 1);
  EXPECT_EQ(request.Find("iTicketId")->AsInt(), 2);
  EXPECT_EQ(request.Find("cRemoteEndpoint")->AsString(), kLocalEndpoint);
  const Json& data = *request.Find("data");
  EXPECT_EQ(data.Find("hex")->AsString(),
            Hex(ExpectedStream({{"Job/Name", TICKET_VT_STRING, const_cast<char*>("M\xC3\xA4rz"),
                                 TICKET_INDEX_SINGLE, 0}})));
  EXPECT_EQ(data.Find("id")->AsString(), "uuid:09233523-345b-4351-b623-5dsf35sgs5d6");
  EXPECT_EQ(data.Find("type")->AsString(), "application/octet-stream");
  // In the prefix, 000c is 12, the length of "Set_MultiPar", so the two have to change together.
  EXPECT_EQ(data.Find("options")->AsString(), "0004000c" + Hex("Set_MultiPar"));

  int32_t copies = 3;
  TICKET_MULTIPAR records[] = {
      {"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
      {"Job/Owner", TICKET_VT_STRING, const_cast<char*>("J\xFCrgen"), 0, 0},
      {nullptr, 0, nullptr, 0, 0}};
  // Both values travel in one request. The number goes out as it is, and in the name FC becomes C3
  // BC.
  ASSERT_TRUE(c->pfnSetMultiParameter(c->context, 1, 2, records));
  EXPECT_EQ(LastRequest("setmultipar-bs").Find("data")->Find("hex")->AsString(),
            Hex(ExpectedStream(
                {{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                 {"Job/Owner", TICKET_VT_STRING, const_cast<char*>("J\xC3\xBCrgen"), 0, 0}})));
}

// A table holding only its end record is a success with nothing to do, while a null table is a
// failure. Neither may reach the server.
TEST_F(TicketBridgeTest, ARefusedWriteIsFalseAndNothingIsSentForNoValues) {
  TICKET_MULTIPAR none[] = {{nullptr, 0, nullptr, 0, 0}};
  const size_t count = RecordCount();
  EXPECT_TRUE(bridge_->pfnMSetMultiParameter(bridge_->context, 1, 2, none));
  EXPECT_FALSE(bridge_->pfnMSetMultiParameter(bridge_->context, 1, 2, nullptr));
  EXPECT_EQ(RecordCount(), count);
  EXPECT_FALSE(bridge_->pfnMSetParameter(bridge_->context, 1, 3, "Job/Name", TICKET_VT_STRING, "x",
                                         TICKET_INDEX_SINGLE));
  // Shows that the request for ticket 3 did go out, so the false above is the server's refusal and
  // not a local one.
  EXPECT_EQ(LastRequest("setmultipar-bs").Find("iTicketId")->AsInt(), 3);
  EXPECT_TRUE(bridge_->pfnMSetParameter(bridge_->context, 1, 2, "Job/Name", TICKET_VT_STRING, "x",
                                        TICKET_INDEX_SINGLE));
}

// The write is cut before the second record, so one of the three values is sent. The call still
// returns true, and the caller gets no sign that Job/Late was left behind.
TEST_F(TicketBridgeTest, AWriteEndsAtTheFirstEmptyKeyAsTheStoreReadsATable) {
  int32_t copies = 3;
  TICKET_MULTIPAR records[] = {{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {"", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {"Job/Late", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {nullptr, 0, nullptr, 0, 0}};
  EXPECT_TRUE(bridge_->pfnMSetMultiParameter(bridge_->context, 1, 2, records));
  EXPECT_EQ(LastRequest("setmultipar-bs").Find("data")->Find("hex")->AsString(),
            Hex(ExpectedStream({{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0}})))
      << "no empty key goes out, and nothing after it";
}

// An address means nothing to another process, so the pointer record has no encoding. The record
// before it is valid but must not be sent alone: the table is encoded completely before a request
// is made.
TEST_F(TicketBridgeTest, AValueThatCannotBeEncodedFailsTheWholeWrite) {
  int32_t copies = 3;
  TICKET_MULTIPAR records[] = {{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {"Job/Ptr", TICKET_VT_POINTER, &copies, TICKET_INDEX_SINGLE, 0},
                               {nullptr, 0, nullptr, 0, 0}};
  const size_t count = RecordCount();
  EXPECT_FALSE(bridge_->pfnMSetMultiParameter(bridge_->context, 1, 2, records));
  EXPECT_EQ(RecordCount(), count);
}

TEST_F(TicketBridgeTest, AKeyNoReaderTakesFailsTheWholeWrite) {
  // More than 65535 bytes: every reader would refuse the stream.
  const std::string tooLong(65536, 'k');
  int32_t copies = 3;
  TICKET_MULTIPAR records[] = {{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {tooLong.c_str(), TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                               {nullptr, 0, nullptr, 0, 0}};
  const size_t count = RecordCount();
  EXPECT_FALSE(bridge_->pfnMSetMultiParameter(bridge_->context, 1, 2, records));
  EXPECT_FALSE(bridge_->pfnMSetParameter(bridge_->context, 1, 2, tooLong.c_str(), TICKET_VT_INT,
                                         &copies, TICKET_INDEX_SINGLE));
  EXPECT_EQ(RecordCount(), count);
  // The longest key that is taken goes out.
  const std::string longest(65535, 'k');
  EXPECT_TRUE(bridge_->pfnMSetParameter(bridge_->context, 1, 2, longest.c_str(), TICKET_VT_INT,
                                        &copies, TICKET_INDEX_SINGLE));
  EXPECT_EQ(
      LastRequest("setmultipar-bs").Find("data")->Find("hex")->AsString(),
      Hex(ExpectedStream({{longest.c_str(), TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0}})));
}

TEST_F(TicketBridgeTest, TicketOperationsReachTheirCallsWithTheirMembers) {
  EXPECT_TRUE(Operation(1, 2, STICKET_OP_CLEAR, nullptr));
  Json r = LastRequest("s-op-clear");
  EXPECT_EQ(r.Find("iTicketType")->AsInt(), 1);
  EXPECT_EQ(r.Find("iTicketId")->AsInt(), 2);
  EXPECT_FALSE(Operation(1, 3, STICKET_OP_CLEAR, nullptr)) << "the server answered 0";

  // The null entry ends the array and is not sent, so the request lists two keys.
  const char* keys[] = {"Job/*", "Output/Prn", nullptr};
  EXPECT_TRUE(Operation(1, 2, STICKET_OP_SET_PARTIAL, keys));
  EXPECT_EQ(*LastRequest("s-op-set-partial").Find("ssaPartialTable"),
            Json::Parse(R"(["Job/*","Output/Prn"])").value());

  // The option is read and written: 5 goes out as hop, and the answered 8 comes back through the
  // same pointer.
  uint32_t hop = 5;
  EXPECT_TRUE(Operation(1, 2, STICKET_OP_DEL_NOTIF, &hop));
  EXPECT_EQ(LastRequest("s-op-del-notif").Find("hop")->AsInt(), 5);
  EXPECT_EQ(hop, 8u);
}

TEST_F(TicketBridgeTest, ContainerOperationsReachTheirCallsWithTheirMembers) {
  const char* keys[] = {"Job/*", nullptr};
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_CREATE, keys));
  EXPECT_EQ(*LastRequest("m-op-create").Find("ssaPartialTable"),
            Json::Parse(R"(["Job/*"])").value());
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_CREATE_CLEAR, nullptr));
  EXPECT_EQ(LastRequest("m-op-create-clear").Find("iTicketId")->AsInt(), 4);

  // The new id is returned through the option. It is set to 99 before each call, so that a call
  // that writes nothing is noticed.
  int32_t newId = 99;
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_CREATE_NEXT, &newId));
  EXPECT_EQ(newId, 17);
  // The id 4 passed in is not used, and the request carries -1 in its place.
  EXPECT_EQ(LastRequest("m-op-createnext").Find("iTicketId")->AsInt(), -1);
  newId = 99;
  // Type 4 is answered with 16777216 and type 5 with -2. The client takes neither as a ticket id:
  // it returns false and stores -1, even though both calls got an answer.
  EXPECT_FALSE(Operation(4, 0, MTICKET_OP_CREATE_NEXT, &newId));
  EXPECT_EQ(newId, -1);
  newId = 99;
  EXPECT_FALSE(Operation(5, 0, MTICKET_OP_CREATE_NEXT, &newId));
  EXPECT_EQ(newId, -1);

  // The option is a single byte here, and a null pointer counts as not forced.
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_DELETE, nullptr));
  EXPECT_FALSE(LastRequest("m-op-delete").Find("force")->AsBool());
  uint8_t force = 1;
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_DELETE, &force));
  EXPECT_TRUE(LastRequest("m-op-delete").Find("force")->AsBool());

  // Works like the ticket variant: 2 goes out and the answered 6 replaces it.
  uint32_t hop = 2;
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_CREATE_NOTIF, &hop));
  EXPECT_EQ(LastRequest("m-op-create-notif").Find("hop")->AsInt(), 2);
  EXPECT_EQ(hop, 6u);

  // Has no request of its own. It travels as m-op-generic-int, with the operation's number 113 and
  // the threshold 30 as the option.
  uint32_t threshold = 30;
  EXPECT_TRUE(Operation(2, 4, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  Json r = LastRequest("m-op-generic-int");
  EXPECT_EQ(r.Find("operation")->AsInt(), 113);
  EXPECT_EQ(r.Find("option")->AsInt(), 30);
}

// The first four operations need an option and get null, and the four bare numbers have no remote
// call behind them. Each must return false before a request is made.
TEST_F(TicketBridgeTest, OperationsWithoutACallOrAMissingOptionSendNothing) {
  const size_t count = RecordCount();
  const size_t mark = tracecap::Mark();
  EXPECT_FALSE(Operation(2, 4, MTICKET_OP_CREATE_NEXT, nullptr));
  EXPECT_FALSE(Operation(2, 4, STICKET_OP_DEL_NOTIF, nullptr));
  EXPECT_FALSE(Operation(2, 4, MTICKET_OP_CREATE_NOTIF, nullptr));
  EXPECT_FALSE(Operation(2, 4, MTICKET_OP_COLLECT_GARBAGE, nullptr));
  EXPECT_FALSE(Operation(2, 4, 101, nullptr));
  EXPECT_FALSE(Operation(2, 4, 107, nullptr));
  EXPECT_FALSE(Operation(2, 4, 1, nullptr));
  EXPECT_FALSE(Operation(2, 4, 114, nullptr));
  EXPECT_EQ(RecordCount(), count);
  // Only lines traced since the mark are searched, so output from earlier tests cannot add to the
  // counts of exactly one.
  const auto lines = tracecap::Since(mark);
  EXPECT_EQ(tracecap::Count(lines, 0, "clSOAP::TicketIF_OPERATION(104) option=NULL"), 1u);
  EXPECT_EQ(tracecap::Count(
                lines, 0, "clSOAP::TicketIF_OPERATION(MTICKET_OP_COLLECT_GARBAGE) missing option"),
            1u);
}

// The owner is an in/out argument: 5 is sent, and the owner in the answer replaces it whether the
// lock is granted (11) or refused (12).
TEST_F(TicketBridgeTest, LocksCarrySlotOwnerAndDirectionAndTakeTheAnsweredOwner) {
  uint32_t owner = 5;
  EXPECT_TRUE(bridge_->pfnMLock(bridge_->context, 1, 2, 3, &owner, 1));
  Json r = LastRequest("lock");
  EXPECT_EQ(r.Find("iLockId")->AsInt(), 3);
  EXPECT_EQ(r.Find("iOwner")->AsInt(), 5);
  EXPECT_TRUE(r.Find("bLock")->AsBool());
  EXPECT_EQ(owner, 11u);

  owner = 5;
  EXPECT_FALSE(bridge_->pfnMLock(bridge_->context, 1, 3, 0, &owner, 0)) << "refused";
  EXPECT_FALSE(LastRequest("lock").Find("bLock")->AsBool());
  EXPECT_EQ(owner, 12u) << "a refusal still gives the owner";

  const size_t count = RecordCount();
  // Without a place for the owner there is nothing to send or to return, so the call fails
  // locally.
  EXPECT_FALSE(bridge_->pfnMLock(bridge_->context, 1, 2, 3, nullptr, 1));
  EXPECT_EQ(RecordCount(), count);
}

// The direction flag 1 must arrive as a true bEnable, and the key list without its closing null.
TEST_F(TicketBridgeTest, OpenCloseCarriesItsMembers) {
  const char* keys[] = {"Job/*", nullptr};
  EXPECT_TRUE(bridge_->pfnMClientOpenClose(bridge_->context, 1, 2, 7, 1, keys));
  Json r = LastRequest("clientopenclose");
  EXPECT_EQ(r.Find("iNotificationID")->AsInt(), 7);
  EXPECT_TRUE(r.Find("bEnable")->AsBool());
  EXPECT_EQ(*r.Find("ssaPartialTable"), Json::Parse(R"(["Job/*"])").value());
}

// Covers two reasons for a refusal. The entry is still listed but not valid, which is traced as
// "invalid", and an id 100 higher belongs to no connection, which is traced as 0.
TEST_F(TicketBridgeTest, AnUnregisteredOrMissingConnectionRefusesWithoutACall) {
  entry_->bValid = 0;
  const size_t count = RecordCount();
  const size_t mark = tracecap::Mark();
  // A real owner is passed so that the refused lock can only be due to the connection, as a null
  // owner would be refused anyway.
  uint32_t owner = 1;
  EXPECT_FALSE(Operation(1, 2, STICKET_OP_CLEAR, nullptr));
  EXPECT_FALSE(bridge_->pfnMLock(bridge_->context, 1, 2, 0, &owner, 1));
  EXPECT_FALSE(bridge_->pfnMSetParameter(bridge_->context, 1, 2, "a", TICKET_VT_STRING, "x",
                                         TICKET_INDEX_SINGLE));
  // Asking for the table succeeds for an unknown id too. The connection is looked up when a slot
  // is called.
  NOTIFICATION_INTERFACE* other = TicketIFFor(entry_->iConnectID + 100);
  EXPECT_FALSE(other->pfnMOperation(other->context, 1, 2, STICKET_OP_CLEAR, nullptr));
  EXPECT_EQ(RecordCount(), count);
  const auto lines = tracecap::Since(mark);
  const std::string id = std::to_string(entry_->iConnectID);
  EXPECT_EQ(tracecap::Count(lines, 4000,
                            "clSOAP::TicketIF_OPERATION(1 2 2) pConnect(" + id + ") = invalid"),
            1u);
  EXPECT_EQ(
      tracecap::Count(lines, 0, "clSOAP::TicketIF_Lock(1 2, 0) pConnect(" + id + ") = invalid"),
      1u);
  EXPECT_EQ(tracecap::Count(lines, 4000,
                            "clSOAP::TicketIF_OPERATION(1 2 2) pConnect(" +
                                std::to_string(entry_->iConnectID + 100) + ") = 0"),
            1u);
}

// A null sink makes clientconnect2 a disconnect, sent with bContainerSpecified false. The local
// registration must go even if the server faults, while the caller's id keeps its 7 because no
// answer replaced it.
TEST_F(TicketBridgeTest, ADisconnectClearsTheRegistrationEvenWhenTheCallFails) {
  ASSERT_TRUE(server().Command(
      Json::Parse(
          R"({"op":"clientconnect2","count":1,"fault":{"code":"receiver","string":"gone"}})")
          .value()));
  int32_t id = 7;
  EXPECT_FALSE(bridge_->pfnMClientConnect2(bridge_->context, &id, nullptr, nullptr, nullptr));
  EXPECT_EQ(entry_->bValid.load(), 0u);
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(LastRequest("clientconnect2").Find("bContainerSpecified")->AsBool());
}

}  // namespace
