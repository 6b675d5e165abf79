/*
 * Runs a client container against a fake server that logs requests as lines of text and can push
 * changes back. The fixture makes a table from the factory, Connect links it to the server, Arrive
 * pushes a ticket in, and Content and Subscribe show the copy and what subscribers hear. The
 * pattern under test is a loop: a host write goes to the server, and the copy changes when the
 * server pushes. Many tests clear the server log or the sink after the setup, so that exact
 * comparisons cover only the calls that matter.
 */
#include "ticket/mticket_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_server.h"
#include "host_container.h"
#include "recording_sink.h"
#include "ticket/ticket_factory.h"
#include "walk_recorder.h"

namespace {

using testing_store::FakeServer;
using testing_store::HostContainer;
using testing_store::HostTicket;
using testing_store::Rec;
using testing_store::RecordingSink;
using testing_store::TraceLines;
using testing_store::U64At;
using testing_store::WordAt;
using Calls = std::vector<std::string>;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto create = WordAt<MTICKET_INTERFACE* (*)()>(MticketFactory(), 24);
    table = create();
    ASSERT_NE(table, nullptr);
    ASSERT_FALSE(C().Operation(0, 0, MTICKET_OP_SET_TRACE, &trace.record));  // not connected
  }
  // Releases the container while server and trace are still alive: the fixture's members are
  // destroyed only after TearDown.
  void TearDown() override { TICKET_Release(&table); }
  HostContainer C() { return HostContainer(table); }

  bool Connect(const int32_t* types = kAll, const char* const* keys = nullptr) {
    auto connect2 = WordAt<decltype(table->pfnConnect2)>(table, 480);
    return connect2(C().context(), &server.table, types, keys) != 0;
  }
  // Has the server send ticket (type, id) as it does when a client opens it.
  void Arrive(int32_t type, int32_t id, const char* const* keys = nullptr) {
    // CREATE_CLEAR opens a ticket that is missing here and empties one that is present, without
    // adding to its open count. The optional keys become the ticket's filter.
    server.PushOperation(type, id, MTICKET_OP_CREATE_CLEAR, const_cast<char**>(keys));
  }
  std::string Content(int32_t type, int32_t id) {
    testing_store::WalkRecorder recorder;
    // Each parameter comes out as key=type:value, so an INT 3 reads Job/Copies=2:i3 and a string
    // reads Job/Name=4:'x', with [0] or [1] after the key for indexed values.
    table->pfnWalkParameter(C().context(), type, id, testing_store::WalkRecorder::Callback,
                            &recorder, "", 8000);
    return recorder.Joined();
  }
  int32_t Subscribe(RecordingSink& sink) {
    int32_t id = NOTIFICATION_NEW;
    EXPECT_TRUE(C().SetNotification(&id, &sink.table, kAll));
    return id;
  }

  // The -1 ends the list; {0, 3, -1} is logged by the server as types 0 3.
  static constexpr int32_t kAll[] = {TICKET_ALL, -1};
  MTICKET_INTERFACE* table = nullptr;
  FakeServer server;
  TraceLines trace;
};

TEST_F(ClientTest, TableLayouts) {
  EXPECT_EQ(U64At(table, 0), 632u);
  EXPECT_EQ(WordAt<uint8_t>(table, 24), 1);  // bClient
  const size_t filled[] = {32,  40,  48,  56,  224, 232, 240, 248, 256, 424,
                           432, 440, 448, 456, 464, 472, 480, 488, 496};
  // Walks the 75 words from 32 to 624 and checks both ways: a listed slot must be set and an
  // unlisted one must be null, so filling a new slot means adding its offset above.
  for (size_t offset = 32; offset < 632; offset += 8) {
    const bool expected =
        std::find(std::begin(filled), std::end(filled), offset) != std::end(filled);
    EXPECT_EQ(U64At(table, offset) != 0, expected) << offset;
  }
  NOTIFICATION_INTERFACE* side = C().ServerSide();
  EXPECT_EQ(U64At(side, 0), 400u);
  EXPECT_EQ(WordAt<uint8_t>(side, 24), 1);
  for (size_t offset = 32; offset < 400; offset += 8)
    EXPECT_EQ(U64At(side, offset) != 0, offset >= 32 && offset <= 48) << offset;

  // A client ticket's tables.
  ASSERT_TRUE(Connect());
  Arrive(2, 3);
  STICKET_INTERFACE* ticket = C().Ticket(2, 3);
  ASSERT_NE(ticket, nullptr);
  const size_t ticket_filled[] = {24, 32, 40, 208, 216, 224, 232, 240, 408, 416};
  for (size_t offset = 24; offset < 576; offset += 8) {
    const bool expected = std::find(std::begin(ticket_filled), std::end(ticket_filled), offset) !=
                          std::end(ticket_filled);
    EXPECT_EQ(U64At(ticket, offset) != 0, expected) << offset;
  }
  TICKET_IDENTITY identity{};
  ASSERT_TRUE(HostTicket(ticket).Operation(STICKET_OP_GET_IDENTITY, &identity));
  EXPECT_EQ(identity.pContainerInterface, table);
  EXPECT_EQ(identity.iTicketType, 2);
  EXPECT_EQ(identity.iTicketId, 3);
}

TEST_F(ClientTest, NothingWorksUnconnected) {
  EXPECT_FALSE(C().Create(1, 1));
  EXPECT_FALSE(C().SetInt(1, 1, "A", 1));
  uint32_t owner = 1;
  EXPECT_FALSE(C().Lock(1, 1, 0, &owner, true));
  // No request may reach the server before a connect, so the refusals must come from the container
  // itself.
  EXPECT_TRUE(server.Calls().empty());
}

TEST_F(ClientTest, ConnectInBothFormsAndDisconnect) {
  const int32_t types[] = {0, 3, -1};
  const char* keys[] = {"Job/*", nullptr};
  ASSERT_TRUE(Connect(types, keys));
  // The older form takes a flag for all types in place of a type list, hence "all" in the log.
  auto connect = WordAt<decltype(table->pfnConnect)>(table, 448);
  ASSERT_TRUE(connect(C().context(), &server.table, 1, nullptr));  // reconnect: old one goes first
  // A null server means disconnect: the old link is dropped with a second disconnect line, and the
  // answer is false.
  ASSERT_FALSE(connect(C().context(), nullptr, 0, nullptr));
  EXPECT_EQ(server.Calls(), (Calls{"connect -3 types 0 3 Job/*", "disconnect 7 none keys=null",
                                   "connect -3 all keys=null", "disconnect 7 none keys=null"}));
  EXPECT_FALSE(C().Create(1, 1));
  // A refusing server, or one without the slot, leaves the container unconnected.
  server.answer = false;
  EXPECT_FALSE(Connect());
  server.answer = true;
  // The slot must be checked before use, as calling through null would crash; Connect answers
  // false instead.
  server.table.pfnMClientConnect2 = nullptr;
  EXPECT_FALSE(Connect());
  EXPECT_FALSE(C().SetInt(1, 1, "A", 1));
}

TEST_F(ClientTest, WritesGoToTheServerAndPushesChangeTheCopy) {
  ASSERT_TRUE(Connect());
  Arrive(1, 5);
  RecordingSink sink;
  Subscribe(sink);
  sink.calls.clear();
  server.ClearCalls();

  // A write is sent, and the copy stays as it was.
  ASSERT_TRUE(C().SetInt(1, 5, "Job/Copies", 3));
  // The empty record ends the table, since the call receives no count.
  TICKET_MULTIPAR records[] = {Rec("Job/Name", TICKET_VT_STRING, "a"), {}};
  ASSERT_TRUE(table->pfnSetMultiParameter(C().context(), 1, 5, records));
  EXPECT_EQ(records[0].result, 1);
  EXPECT_EQ(server.Calls(), (Calls{"set 1/5 Job/Copies=i3", "multi 1/5 Job/Name='a'"}));
  EXPECT_EQ(Content(1, 5), "");
  EXPECT_TRUE(sink.calls.empty());

  // The server's pushes change it and reach the subscribers.
  const int32_t three = 3;
  ASSERT_TRUE(server.PushValue(1, 5, "Job/Copies", TICKET_VT_INT, &three));
  TICKET_MULTIPAR pushed[] = {Rec("Job/Inks", TICKET_VT_STRING, "cyan", 0),
                              Rec("Job/Inks", TICKET_VT_STRING, "black", 1),
                              {}};
  ASSERT_TRUE(server.PushValues(1, 5, pushed));
  EXPECT_EQ(Content(1, 5), "Job/Copies=2:i3 Job/Inks[0]=4:'cyan' Job/Inks[1]=4:'black'");
  // The two indexed values were pushed as one table, so subscribers get one multi line and not two
  // set lines.
  EXPECT_EQ(sink.calls,
            (Calls{"set 1/5 Job/Copies=i3", "multi 1/5 Job/Inks='cyan'[0] Job/Inks='black'[1]"}));
  // A push for a ticket that is not open here answers false.
  EXPECT_FALSE(server.PushValue(1, 6, "Job/Copies", TICKET_VT_INT, &three));
  // A write of a ticket that is not open here is not sent.
  server.ClearCalls();
  EXPECT_FALSE(C().SetInt(1, 6, "Job/Copies", 3));
  EXPECT_TRUE(server.Calls().empty());
}

TEST_F(ClientTest, AServerAnsweringFromAnotherThread) {
  // The push arrives on another thread while the write still waits for the
  // server: a ticket mutex held across the call would deadlock here.
  server.echoWrites = true;
  ASSERT_TRUE(Connect());
  Arrive(1, 5);
  ASSERT_TRUE(C().SetInt(1, 5, "Job/Copies", 4));
  TICKET_MULTIPAR records[] = {Rec("Job/Name", TICKET_VT_STRING, "x"), {}};
  ASSERT_TRUE(table->pfnSetMultiParameter(C().context(), 1, 5, records));
  // Read straight after the writes with no waiting: the echo has changed the copy before each
  // write returns.
  EXPECT_EQ(Content(1, 5), "Job/Copies=2:i4 Job/Name=4:'x'");
}

TEST_F(ClientTest, FiltersLimitWrites) {
  ASSERT_TRUE(Connect());
  const char* keys[] = {"Job/OnHold", nullptr};
  Arrive(1, 5, keys);
  server.ClearCalls();
  EXPECT_TRUE(C().SetInt(1, 5, "Job/OnHold", 1));
  EXPECT_FALSE(C().SetInt(1, 5, "Job/PrintTime", 1));
  const int32_t v = 1;
  TICKET_MULTIPAR mixed[] = {
      Rec("Job/OnHold", TICKET_VT_INT, &v), Rec("Job/PrintTime", TICKET_VT_INT, &v), {}};
  // One key outside the filter refuses the whole table. Job/OnHold alone would pass, yet no multi
  // line reaches the server.
  EXPECT_FALSE(table->pfnSetMultiParameter(C().context(), 1, 5, mixed));
  EXPECT_EQ(server.Calls(), (Calls{"set 1/5 Job/OnHold=i1"}));
}

TEST_F(ClientTest, OpenAndCloseCounts) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(C().Create(2, 9));  // the server pushes the ticket during the call
  EXPECT_EQ(Content(2, 9), "Job/Opened=2:i1");
  ASSERT_TRUE(C().Create(2, 9));  // open here already: no request
  RecordingSink sink;
  Subscribe(sink);
  sink.calls.clear();
  uint8_t force = 0;
  // The two creates each count, so an unforced close is not the last one and answers false. The
  // forced one then removes the ticket.
  EXPECT_FALSE(C().Operation(2, 9, MTICKET_OP_CLOSE, &force));  // count 2
  force = 1;
  EXPECT_TRUE(C().Operation(2, 9, MTICKET_OP_CLOSE, &force));
  EXPECT_FALSE(C().Exists(2, 9));
  EXPECT_EQ(sink.calls, (Calls{"op 2/9 8 hop=1"}));
  EXPECT_EQ(server.Calls(), (Calls{"connect -3 types -3 keys=null", "open 2/9 as 7 keys=null",
                                   "close 2/9 as 7 keys=null"}));
  // A refused open leaves nothing behind.
  server.answer = false;
  EXPECT_FALSE(C().Create(2, 10));
  EXPECT_FALSE(C().Exists(2, 10));
}

TEST_F(ClientTest, CreateNextAnswersTrueWhenTheOpenIsRefused) {
  ASSERT_TRUE(Connect());
  server.answerOpens = false;
  // The server hands out 40 and refuses only the open that follows. The id still gets through,
  // while no ticket 4/40 exists here.
  EXPECT_EQ(C().CreateNext(4), 40);
  EXPECT_FALSE(C().Exists(4, 40));
  EXPECT_EQ(server.Calls().back(), "open 4/40 as 7 keys=null");
  EXPECT_FALSE(C().Operation(4, TICKET_NEXT, MTICKET_OP_CREATE_NEXT, nullptr));
}

TEST_F(ClientTest, PushedDeletes) {
  ASSERT_TRUE(Connect());
  Arrive(3, 1);
  Arrive(3, 1);                   // the second create-clear clears; the count stays 1
  ASSERT_TRUE(C().Create(3, 1));  // count 2
  RecordingSink sink;
  Subscribe(sink);
  sink.calls.clear();
  NOTIFICATION_INTERFACE* side = C().ServerSide();
  // Each pushed delete takes one from the count: 2 to 1 answers false and keeps the ticket, 1 to 0
  // removes it.
  EXPECT_FALSE(side->pfnMOperation(side->context, 3, 1, MTICKET_OP_DELETE, nullptr));
  EXPECT_TRUE(C().Exists(3, 1));
  EXPECT_TRUE(side->pfnMOperation(side->context, 3, 1, MTICKET_OP_DELETE, nullptr));
  EXPECT_FALSE(C().Exists(3, 1));
  Arrive(3, 2);
  ASSERT_TRUE(C().Create(3, 2));
  // Force removes ticket 3/2 in one step although its count is 2.
  uint8_t force = 1;
  EXPECT_TRUE(side->pfnMOperation(side->context, 3, 2, MTICKET_OP_DELETE, &force));
  EXPECT_FALSE(C().Exists(3, 2));
  uint32_t hops = 0;
  EXPECT_FALSE(side->pfnMOperation(side->context, 3, 2, MTICKET_OP_CREATE_NOTIF, &hops));
  // Counting only the 106 lines ignores whatever else the sink heard. Exactly one for each ticket
  // shows that the delete that only lowered the count of 3/1 was not told to subscribers.
  EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "op 3/1 106"), 1);
  EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "op 3/2 106"), 1);
  // A delete asked by the host goes to the server; the copy stays until its push.
  server.ClearCalls();
  Arrive(3, 3);
  EXPECT_TRUE(C().Delete(3, 3));
  EXPECT_TRUE(C().Exists(3, 3));
  EXPECT_EQ(server.Calls(), (Calls{"op 3/3 106"}));
}

TEST_F(ClientTest, PushedOperationsReachTheSubscribers) {
  ASSERT_TRUE(Connect());
  Arrive(1, 1);
  RecordingSink sink;
  Subscribe(sink);
  sink.calls.clear();
  uint32_t hops = 0;
  ASSERT_TRUE(server.PushValue(1, 1, "A", TICKET_VT_STRING, "x"));
  server.PushOperation(1, 1, STICKET_OP_CLEAR, nullptr);
  server.PushOperation(1, 1, STICKET_OP_CLOSE_NOTIF, &hops);
  const char* keys[] = {"A", nullptr};
  server.PushOperation(1, 1, STICKET_OP_SET_PARTIAL, const_cast<char**>(keys));
  // The hop counter is raised in the caller's own variable, from 0 to 1, and subscribers see the
  // raised value as hop=1.
  EXPECT_EQ(hops, 1u);
  // The pushed SET_PARTIAL adds no line: it is not told to subscribers.
  EXPECT_EQ(sink.calls, (Calls{"set 1/1 A='x'", "op 1/1 2", "op 1/1 8 hop=1"}));
  EXPECT_EQ(Content(1, 1), "");
  NOTIFICATION_INTERFACE* side = C().ServerSide();
  EXPECT_FALSE(side->pfnMOperation(side->context, 1, 1, STICKET_OP_DEL_NOTIF, nullptr));
  EXPECT_FALSE(side->pfnMOperation(side->context, 1, 1, 9, nullptr));
}

TEST_F(ClientTest, HostOperationsOnACopy) {
  ASSERT_TRUE(Connect());
  Arrive(1, 1);
  ASSERT_TRUE(server.PushValue(1, 1, "A", TICKET_VT_STRING, "x"));
  server.ClearCalls();
  uint32_t count = 0;
  EXPECT_TRUE(C().Operation(1, 1, STICKET_OP_GET_COUNT, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(C().Operation(1, 1, STICKET_OP_CLEAR));  // asked of the server
  EXPECT_EQ(Content(1, 1), "A=4:'x'");
  const char* keys[] = {"B", nullptr};
  // A new key list is sent as another open request carrying the keys, which is the "open 1/1 as 7
  // B" line below.
  EXPECT_TRUE(C().Operation(1, 1, STICKET_OP_SET_PARTIAL, const_cast<char**>(keys)));
  // ALL with ALL is spread over the open tickets, here just 1/1, so it logs the same "op 1/1 2" as
  // the single clear. SAVE is refused in this form, and so is ALL paired with one id.
  EXPECT_TRUE(C().Operation(TICKET_ALL, TICKET_ALL, STICKET_OP_CLEAR));
  EXPECT_FALSE(C().Operation(TICKET_ALL, TICKET_ALL, STICKET_OP_SAVE));
  EXPECT_FALSE(C().Operation(TICKET_ALL, 1, STICKET_OP_CLEAR));
  uint32_t owner = 4;
  EXPECT_TRUE(C().Lock(1, 1, 2, &owner, true));
  EXPECT_EQ(server.Calls(),
            (Calls{"op 1/1 2", "open 1/1 as 7 B", "op 1/1 2", "lock 1/1 slot=2 owner=4 acquire"}));
  EXPECT_EQ(Content(1, 1), "Job/Opened=2:i1");  // emptied, then pushed again by the open
}

TEST_F(ClientTest, FolderVariablesArriveWithTheSystemTicket) {
  ASSERT_TRUE(Connect());
  Arrive(0, 0);
  const int32_t on = 3;
  ASSERT_TRUE(server.PushValue(0, 0, "System/UseFolderVariables", TICKET_VT_INT, &on));
  ASSERT_TRUE(server.PushValue(0, 0, "System/Folders/Preview", TICKET_VT_STRING, "/srv/preview"));
  // Non-null on purpose, so the null below must have been written by the operation.
  clFOLDER_VARIABLES* variables = reinterpret_cast<clFOLDER_VARIABLES*>(1);
  ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_GET_FOLDER_VARIABLES, &variables));
  EXPECT_EQ(variables, nullptr);
  Arrive(1, 1);  // the next new ticket makes them, and gets them
  ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_GET_FOLDER_VARIABLES, &variables));
  ASSERT_NE(variables, nullptr);

  RecordingSink sink;
  Subscribe(sink);
  sink.calls.clear();
  // The folder text /srv/preview, pushed above as System/Folders/Preview, is replaced by
  // $(PREVIEW), which leaves $(PREVIEW)/1.tif in the copy.
  ASSERT_TRUE(server.PushValue(1, 1, "Job/Preview", TICKET_VT_STRING, "/srv/preview/1.tif"));
  TICKET_MULTIPAR pushed[] = {Rec("Job/Thumb", TICKET_VT_STRING, "/srv/preview/t.tif"), {}};
  ASSERT_TRUE(server.PushValues(1, 1, pushed));
  // Stored in variable form; a single push tells the server's text, a multi
  // push the stored form.
  EXPECT_EQ(Content(1, 1), "Job/Preview=4:'$(PREVIEW)/1.tif' Job/Thumb=4:'$(PREVIEW)/t.tif'");
  EXPECT_EQ(sink.calls, (Calls{"set 1/1 Job/Preview='/srv/preview/1.tif'",
                               "multi 1/1 Job/Thumb='$(PREVIEW)/t.tif'"}));
  // The conversion leaves the caller's data alone: the pushed record still points at the server's
  // text, though its result byte is set.
  EXPECT_STREQ(static_cast<const char*>(pushed[0].value), "/srv/preview/t.tif");
  EXPECT_EQ(pushed[0].result, 1);

  // Sent values are expanded.
  server.ClearCalls();
  // The server must get plain paths, so the variable is replaced by its folder before sending, in
  // single and multi writes alike.
  ASSERT_TRUE(C().Set(1, 1, "Job/Out", TICKET_VT_STRING, "$(PREVIEW)/o.tif"));
  TICKET_MULTIPAR sent[] = {Rec("Job/Out", TICKET_VT_STRING, "$(PREVIEW)/p.tif"), {}};
  ASSERT_TRUE(table->pfnSetMultiParameter(C().context(), 1, 1, sent));
  EXPECT_EQ(server.Calls(), (Calls{"set 1/1 Job/Out='/srv/preview/o.tif'",
                                   "multi 1/1 Job/Out='/srv/preview/p.tif'"}));
  // The system ticket never has them.
  ASSERT_TRUE(server.PushValue(0, 0, "System/X", TICKET_VT_STRING, "/srv/preview/x"));
  EXPECT_NE(Content(0, 0).find("System/X=4:'/srv/preview/x'"), std::string::npos);
}

TEST_F(ClientTest, PushesFromFourThreadsWhileTheHostReadsAndWrites) {
  server.echoWrites = true;
  ASSERT_TRUE(Connect());
  for (int32_t id = 0; id < 4; ++id) Arrive(1, id);
  // Told from every pushing thread at once.
  std::atomic<int> heard{0};
  NOTIFICATION_INTERFACE counting{};
  counting.cbSize = sizeof counting;
  counting.context = &heard;
  // A lambda without captures turns into a plain function pointer, so the counter is reached
  // through the context. It is atomic because several threads call in.
  counting.pfnMSetParameter = [](void* c, int32_t, int32_t, const char*, TICKET_VTYPE, const void*,
                                 uint32_t) -> TICKET_BOOL {
    ++*static_cast<std::atomic<int>*>(c);
    return 1;
  };
  int32_t notification = NOTIFICATION_NEW;
  ASSERT_TRUE(C().SetNotification(&notification, &counting, kAll));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; !stop && i < 2000; ++i) {
        const int32_t value = i;
        // Thread t starts at ticket t and goes round all four, so no ticket belongs to one thread.
        server.PushValue(1, (t + i) % 4, "Job/Counter", TICKET_VT_INT, &value);
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    int32_t read = 0;
    // The answer is not checked, since no counter value may have arrived yet.
    C().Get(1, i % 4, "Job/Counter", TICKET_VT_INT, &read);
    C().SetInt(1, i % 4, "Job/Host", i);
    uint32_t count;
    C().Operation(1, i % 4, STICKET_OP_GET_COUNT, &count);
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  int32_t host = -1;
  // The last turn, i = 299, wrote to ticket 299 % 4 = 3. Its echo had to change the copy before
  // SetInt returned, so 299 is there without waiting.
  ASSERT_TRUE(C().Get(1, 299 % 4, "Job/Host", TICKET_VT_INT, &host));
  EXPECT_EQ(host, 299);
  // The 300 host writes come back as one push each, which alone reaches 300. The threads' own
  // pushes add to that, in a number that varies from run to run.
  EXPECT_GE(heard.load(), 300);
}

}  // namespace
