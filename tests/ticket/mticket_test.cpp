// The container core, exercised through a local container whose types all
// live in memory, called through its tables at their byte offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_container.h"
#include "recording_sink.h"
#include "ticket/folder_variables.h"
#include "ticket/mticket_local.h"
#include "ticket/ticket_factory.h"

namespace {

using testing_store::HostContainer;
using testing_store::HostTicket;
using testing_store::RecordingSink;
using testing_store::TraceLines;
using testing_store::U64At;
using testing_store::WordAt;
using Calls = std::vector<std::string>;

// Each test starts with an empty container that has no folder, so tickets come only from the
// test's own calls. Tests register recording sinks and compare the exact calls these receive, in
// order.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = MTICKET_LOCAL::Create(nullptr, nullptr);  // no folder, every type in memory
    ASSERT_NE(table, nullptr);
    // This addresses the container itself, so it succeeds although no ticket 0/0 exists yet.
    ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_SET_TRACE, &trace.record));
  }
  void TearDown() override { TICKET_Release(&table); }
  HostContainer C() { return HostContainer(table); }

  // A notification for sink with the given default types and keys.
  int32_t Notify(RecordingSink& sink, TICKET_TYPE_LIST types, const char* const* keys = nullptr) {
    // NOTIFICATION_NEW asks for a new notification, and the call writes the id it was given back
    // through the pointer.
    int32_t id = NOTIFICATION_NEW;
    EXPECT_TRUE(C().SetNotification(&id, &sink.table, types, keys));
    return id;
  }

  MTICKET_INTERFACE* table = nullptr;
  TraceLines trace;
};

TEST_F(ContainerTest, TableLayouts) {
  EXPECT_EQ(U64At(table, 0), 632u);
  EXPECT_EQ(WordAt<uint32_t>(table, 8), 3u);
  EXPECT_EQ(WordAt<uint8_t>(table, 24), 0);  // bClient
  // Byte offsets of the entries a local container fills. Every other 8-byte slot from 32 to 624
  // must be null, so a member added, moved or newly filled shows up here by its offset.
  const size_t filled[] = {32,  40,  48,  56,  224, 232, 240, 248, 256,
                           424, 432, 440, 456, 464, 472, 488, 496};
  for (size_t offset = 32; offset < 632; offset += 8) {
    const bool expected =
        std::find(std::begin(filled), std::end(filled), offset) != std::end(filled);
    EXPECT_EQ(U64At(table, offset) != 0, expected) << offset;
  }
  NOTIFICATION_INTERFACE* server = C().ServerSide();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(U64At(server, 0), 400u);
  EXPECT_EQ(WordAt<uint32_t>(server, 8), 2u);
  // Both tables carry the same context pointer, which is why a change through one is seen through
  // the other, as the end of this test checks.
  EXPECT_EQ(WordAt<void*>(server, 16), WordAt<void*>(table, 16));
  const size_t server_filled[] = {32, 40, 48, 56, 224, 232, 240};
  for (size_t offset = 24; offset < 400; offset += 8) {
    const bool expected = std::find(std::begin(server_filled), std::end(server_filled), offset) !=
                          std::end(server_filled);
    EXPECT_EQ(U64At(server, offset) != 0, expected) << offset;
  }
  // The server side drives the same tickets.
  ASSERT_TRUE(C().Create(2, 3));
  const int32_t v = 5;
  ASSERT_TRUE(
      server->pfnMSetParameter(server->context, 2, 3, "A", TICKET_VT_INT, &v, TICKET_INDEX_SINGLE));
  int32_t read = 0;
  ASSERT_TRUE(C().Get(2, 3, "A", TICKET_VT_INT, &read));
  EXPECT_EQ(read, 5);
}

TEST_F(ContainerTest, IdAllocation) {
  // The gaps at 2 to 4 are not filled: the next id is 5 + 1 = 6.
  for (int32_t id : {0, 1, 5}) ASSERT_TRUE(C().Create(4, id));
  EXPECT_EQ(C().CreateNext(4), 6);  // highest + 1
  // Zero switches from "highest + 1" to a running counter. The delete of 7 tells them apart: the
  // highest id left is 6, which would give 7 again, but the counter gives 8.
  uint8_t counter_mode = 0;
  ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_SET_ID_MODE, &counter_mode));
  EXPECT_EQ(C().CreateNext(4), 7);
  ASSERT_TRUE(C().Delete(4, 7));
  EXPECT_EQ(C().CreateNext(4), 8);  // the counter does not go back
  ASSERT_TRUE(C().Create(4, 20));
  EXPECT_EQ(C().CreateNext(4), 21);  // opening a higher id raises the counter
  EXPECT_EQ(C().CreateNext(4), 22);
  // Type numbers end at 49, so 60 is refused with -1 in place of an id.
  EXPECT_EQ(C().CreateNext(60), -1);
  // Without an option there is nowhere to return the new id, so the call fails.
  EXPECT_FALSE(C().Operation(4, TICKET_NEXT, MTICKET_OP_CREATE_NEXT, nullptr));
}

TEST_F(ContainerTest, IdsWrapAroundToTheSmallestFreeOne) {
  // With the highest possible id taken, "highest + 1" is out of range and the search turns to the
  // gaps: first 3, then 5, because 4 is in use.
  for (int32_t id : {0, 1, 2, 4, TICKET_MAX_ID}) ASSERT_TRUE(C().Create(6, id));
  EXPECT_EQ(C().CreateNext(6), 3);
  EXPECT_EQ(C().CreateNext(6), 5);
  ASSERT_TRUE(C().Delete(6, TICKET_MAX_ID));
  EXPECT_EQ(C().CreateNext(6), 6);  // wrapped for good
  EXPECT_FALSE(C().Create(6, TICKET_MAX_ID + 1));
}

TEST_F(ContainerTest, OpenCounts) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(C().Create(1, 5));
  EXPECT_FALSE(C().Delete(1, 5));
  EXPECT_FALSE(C().Delete(1, 5));
  EXPECT_TRUE(C().Exists(1, 5));
  EXPECT_TRUE(C().Delete(1, 5));
  EXPECT_FALSE(C().Exists(1, 5));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(C().Create(1, 6));
  // The third argument forces the deletion, so one call is enough despite an open count of 3.
  EXPECT_TRUE(C().Delete(1, 6, true));
  EXPECT_FALSE(C().Exists(1, 6));

  ASSERT_TRUE(C().Create(1, 7));
  // Each old value shows what the step before it left. From 1, +2 gives 3, +5000 stops at 1000, 0
  // only reads, -2000 stops at 1 and -1 reaches 0. From 0 the count does not rise again: after +5
  // it is still 0.
  struct Step {
    int32_t delta;
    bool result;
    int32_t old;
  } steps[] = {{2, true, 1},  {5000, true, 3}, {0, true, 1000}, {-2000, true, 1000},
               {-1, true, 1}, {5, true, 0},    {-1, true, 0}};
  for (const Step& s : steps) {
    // The option carries the change in and the previous count out, so it must be set anew for each
    // step.
    int32_t option = s.delta;
    EXPECT_EQ(C().Operation(1, 7, MTICKET_OP_ADD_OPEN_COUNT, &option), s.result) << s.delta;
    EXPECT_EQ(option, s.old) << s.delta;
  }
  int32_t option = 1;
  EXPECT_FALSE(C().Operation(1, 99, MTICKET_OP_ADD_OPEN_COUNT, &option));
  // For a missing ticket the option is still overwritten, with 0.
  EXPECT_EQ(option, 0);
  EXPECT_FALSE(C().Operation(1, 7, MTICKET_OP_ADD_OPEN_COUNT, nullptr));
}

TEST_F(ContainerTest, DefaultTypeLists) {
  // A list that starts with TICKET_ALL means all types except those that follow; -1 ends it.
  const int32_t all_but_4[] = {TICKET_ALL, 4, -1};
  // No -1 is needed here: 60 is no valid type and ends the list, so the 9 behind it is never read
  // and sink b hears of types 4 and 7 only.
  const int32_t some[] = {4, 7, 60, 9};
  RecordingSink a, b;
  Notify(a, all_but_4);
  Notify(b, some);
  for (int32_t type : {3, 4, 7, 9}) ASSERT_TRUE(C().Create(type, 1));
  // Picks the subscription calls (operation 105) and cuts out the type between "op " and the
  // slash: "op 3/1 105" gives "3".
  auto subscribed = [](const RecordingSink& sink) {
    std::vector<std::string> types;
    for (const std::string& call : sink.calls)
      if (call.rfind("op ", 0) == 0 && call.find(" 105") != std::string::npos)
        types.push_back(call.substr(3, call.find('/') - 3));
    return types;
  };
  EXPECT_EQ(subscribed(a), (std::vector<std::string>{"3", "7", "9"}));
  EXPECT_EQ(subscribed(b), (std::vector<std::string>{"4", "7"}));
}

TEST_F(ContainerTest, WhatSinksSeeWhenTicketsComeAndGo) {
  RecordingSink sink;
  const char* keys[] = {"Job/*", nullptr};
  const int32_t all[] = {TICKET_ALL, -1};
  Notify(sink, all, keys);
  ASSERT_TRUE(C().Create(2, 8));
  ASSERT_TRUE(C().SetInt(2, 8, "Job/Copies", 2));
  ASSERT_TRUE(C().SetInt(2, 8, "Other", 1));
  ASSERT_TRUE(C().Delete(2, 8));
  // A threshold of 1 lets a single collection take the mutex of the ticket just deleted.
  uint32_t threshold = 1;
  ASSERT_TRUE(C().Operation(2, TICKET_ALL, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  // The order matters: a sink is subscribed (105) before it hears of the creation (108), and
  // unsubscribed (106) only after the deletion has been reported. The collection comes last,
  // addressed to all ids, which print as -3.
  EXPECT_EQ(sink.calls, (Calls{"op 2/8 105 Job/*", "op 2/8 108 hop=1", "set 2/8 Job/Copies=i2",
                               "op 2/8 7 hop=1", "op 2/8 2", "op 2/8 106", "op 2/-3 113"}));
  // A container operation refused by every container.
  EXPECT_FALSE(C().Operation(2, 8, MTICKET_OP_CREATE_NOTIF, &threshold));
}

TEST_F(ContainerTest, RemoteSinksHearOnlyForcedOperations) {
  RecordingSink local, remote;
  // Set before the sink is registered, so the container sees a remote sink from the start.
  remote.table.bRemoteSink = 1;
  const int32_t all[] = {TICKET_ALL, -1};
  Notify(local, all);
  Notify(remote, all);
  // A quiet create-next leaves remote sinks out entirely.
  const int32_t quiet = C().CreateNext(5, TICKET_NEXT_QUIET);
  ASSERT_GE(quiet, 0);
  EXPECT_EQ(local.calls.size(), 2u);  // subscribed, then told
  EXPECT_TRUE(remote.calls.empty());
  // The quiet create never subscribed the remote sink to this ticket, so later changes pass it by
  // as well.
  ASSERT_TRUE(C().SetInt(5, quiet, "A", 1));
  EXPECT_TRUE(remote.calls.empty());
  // A plain create includes them.
  const int32_t loud = C().CreateNext(5);
  // The list holds nothing of the quiet ticket, neither its creation nor its change.
  EXPECT_EQ(remote.calls, (Calls{"op 5/" + std::to_string(loud) + " 105",
                                 "op 5/" + std::to_string(loud) + " 108 hop=1"}));
}

TEST_F(ContainerTest, NotificationLifecycle) {
  RecordingSink sink;
  const int32_t first = Notify(sink, nullptr);
  EXPECT_EQ(first, 0);
  int32_t id = first;
  // A null sink with a valid id means removal. The id is then spent for good: it cannot be set
  // again, and the next notification gets 1.
  EXPECT_TRUE(C().SetNotification(&id, nullptr, nullptr));       // removed
  EXPECT_FALSE(C().SetNotification(&id, &sink.table, nullptr));  // and never back
  EXPECT_EQ(Notify(sink, nullptr), 1);                           // ids are not reused
  id = NOTIFICATION_NEW;
  // A new notification needs a sink. The refusal also overwrites the id with NOTIFICATION_NONE, so
  // a caller cannot go on using it.
  EXPECT_FALSE(C().SetNotification(&id, nullptr, nullptr));
  EXPECT_EQ(id, NOTIFICATION_NONE);
  id = -7;
  EXPECT_FALSE(C().SetNotification(&id, &sink.table, nullptr));
  // NOTIFICATION_ALL is accepted only for removal; giving it a sink is refused.
  id = NOTIFICATION_ALL;
  EXPECT_FALSE(C().SetNotification(&id, &sink.table, nullptr));
  EXPECT_TRUE(C().SetNotification(&id, nullptr, nullptr));
  // After removing all, an existing ticket's change reaches nobody.
  ASSERT_TRUE(C().Create(1, 1));
  ASSERT_TRUE(C().SetInt(1, 1, "A", 1));
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ContainerTest, DefaultsForLaterTickets) {
  ASSERT_TRUE(C().Create(3, 1));
  RecordingSink sink;
  const int32_t id = Notify(sink, nullptr);
  const char* keys[] = {"Job/*", nullptr};
  // TICKET_NEXT changes only the defaults of type 3, so ticket 3/1 stays without a subscription
  // and its change below is missing from the expected calls.
  ASSERT_TRUE(C().EnDis(3, TICKET_NEXT, id, true, keys));
  EXPECT_TRUE(sink.calls.empty());  // existing tickets untouched
  ASSERT_TRUE(C().Create(3, 2));
  ASSERT_TRUE(C().SetInt(3, 1, "Job/A", 1));
  ASSERT_TRUE(C().SetInt(3, 2, "Job/A", 1));
  ASSERT_TRUE(C().SetInt(3, 2, "Other", 1));
  EXPECT_EQ(sink.calls, (Calls{"op 3/2 105 Job/*", "op 3/2 108 hop=1", "set 3/2 Job/A=i1"}));

  // TICKET_ALL also subscribes the existing ones; disabling unsubscribes.
  sink.calls.clear();
  ASSERT_TRUE(C().EnDis(3, TICKET_ALL, id, true, nullptr));
  EXPECT_EQ(sink.calls.size(), 4u);  // two tickets: create-clear and values each
  sink.calls.clear();
  ASSERT_TRUE(C().EnDis(3, TICKET_ALL, id, false));
  ASSERT_TRUE(C().SetInt(3, 1, "Job/A", 2));
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_FALSE(C().EnDis(70, TICKET_NEXT, id, true));
  EXPECT_FALSE(C().EnDis(3, 9, id, true));  // no such ticket
}

TEST_F(ContainerTest, DefaultKeysAccumulate) {
  RecordingSink sink;
  const int32_t types[] = {2, -1};
  const char* job[] = {"Job/*", nullptr};
  int32_t id = Notify(sink, types, job);
  const char* cmm[] = {"CMM/*", nullptr};
  ASSERT_TRUE(C().SetNotification(&id, &sink.table, types, cmm));
  ASSERT_TRUE(C().Create(2, 1));
  EXPECT_EQ(sink.calls.at(0), "op 2/1 105 CMM/* Job/*");
  const char* remove_job[] = {"", "Job/*", nullptr};
  ASSERT_TRUE(C().SetNotification(&id, &sink.table, types, remove_job));
  sink.calls.clear();
  ASSERT_TRUE(C().Create(2, 2));
  EXPECT_EQ(sink.calls.at(0), "op 2/2 105 CMM/*");
  ASSERT_TRUE(C().SetNotification(&id, &sink.table, types, nullptr));  // emptied: all keys
  sink.calls.clear();
  ASSERT_TRUE(C().Create(2, 3));
  EXPECT_EQ(sink.calls.at(0), "op 2/3 105");
  // The ticket's own subscription with the type's default keys.
  sink.calls.clear();
  ASSERT_TRUE(C().EnableDefault(2, 1, id));
  EXPECT_EQ(sink.calls.at(0), "op 2/1 105");
  // No notification 99 exists; besides the refusal a trace line must name the ticket and the id.
  EXPECT_FALSE(C().EnableDefault(2, 1, 99));
  EXPECT_NE(std::find(trace.lines.begin(), trace.lines.end(),
                      "0:MTICKET::EnableDefaultNotification(2, 1, 99) invalid notificationID"),
            trace.lines.end());
}

TEST_F(ContainerTest, ClientConnectSubscribesTheSystemTicketWithAllKeys) {
  ASSERT_TRUE(C().Create(0, 0));
  ASSERT_TRUE(C().SetInt(0, 0, "System/A", 1));
  ASSERT_TRUE(C().Create(1, 1));
  NOTIFICATION_INTERFACE* server = C().ServerSide();
  RecordingSink sink;
  const int32_t types[] = {1, -1};
  const char* keys[] = {"Job/*", nullptr};
  int32_t id = NOTIFICATION_NEW;
  ASSERT_TRUE(server->pfnMClientConnect2(server->context, &id, &sink.table, types, keys));
  // Types in order: the system ticket with all keys, then type 1's tickets.
  EXPECT_EQ(sink.calls, (Calls{"op 0/0 105", "multi 0/0 System/A=i1", "op 1/1 105 Job/*"}));
}

TEST_F(ContainerTest, GarbageCollectionDeletesIdleMutexesOnly) {
  ASSERT_TRUE(C().Create(7, 1));
  ASSERT_TRUE(C().Create(7, 2));
  ASSERT_TRUE(C().Delete(7, 1));
  // A mutex must stay idle through two collections. That of 7/1 has age 1 after the first, so
  // nothing goes, and is deleted by the second; that of 7/2 stays while its ticket exists.
  uint32_t threshold = 2;
  ASSERT_TRUE(C().Operation(7, 0, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  auto deleted = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : trace.lines)
      if (line.find("deleting") != std::string::npos) lines.push_back(line);
    return lines;
  };
  EXPECT_TRUE(deleted().empty());
  ASSERT_TRUE(C().Operation(7, 0, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  EXPECT_EQ(deleted(), (std::vector<std::string>{"3000:TICKET_MUTEX_MAPS deleting Maps[7, 1]"}));
  // A mutex touched in between starts its age again.
  ASSERT_TRUE(C().Delete(7, 2));
  ASSERT_TRUE(C().Operation(7, 0, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  int32_t unused;
  // The read fails because the ticket is gone, but it still resets the age. The next collection
  // therefore brings it back to 1, not to 2, and only the one after that deletes the mutex.
  EXPECT_FALSE(C().Get(7, 2, "A", TICKET_VT_INT, &unused));  // takes the mutex of (7, 2) again
  ASSERT_TRUE(C().Operation(7, 0, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  EXPECT_EQ(deleted().size(), 1u);
  ASSERT_TRUE(C().Operation(7, 0, MTICKET_OP_COLLECT_GARBAGE, &threshold));
  EXPECT_EQ(deleted().size(), 2u);
  EXPECT_FALSE(C().Operation(7, 0, MTICKET_OP_COLLECT_GARBAGE, nullptr));
}

TEST_F(ContainerTest, BroadcastsAndQueries) {
  ASSERT_TRUE(C().Create(1, 1));
  ASSERT_TRUE(C().Create(2, 1));
  ASSERT_TRUE(C().SetInt(1, 1, "A", 1));
  EXPECT_TRUE(C().Operation(TICKET_ALL, TICKET_ALL, STICKET_OP_SAVE));
  uint32_t count = 0;
  // A save can go to all tickets at once, but a count has one answer and is refused for all. So is
  // a concrete id combined with all types, in the next check.
  EXPECT_FALSE(C().Operation(TICKET_ALL, TICKET_ALL, STICKET_OP_GET_COUNT, &count));
  EXPECT_FALSE(C().Operation(TICKET_ALL, 1, STICKET_OP_SAVE));
  EXPECT_TRUE(C().Operation(1, TICKET_ALL, STICKET_OP_CLEAR));
  EXPECT_TRUE(C().Operation(1, 1, STICKET_OP_GET_COUNT, &count));
  EXPECT_EQ(count, 0u);

  uint32_t owner = 5;
  // The two tickets are locked under different numbers, 3 and 4. Locking everything under 0 is
  // refused, while releasing everything with TICKET_LOCK_ALL frees both, whoever holds them.
  EXPECT_TRUE(C().Lock(1, 1, 3, &owner, true));
  EXPECT_TRUE(C().Lock(2, 1, 4, &owner, true));
  EXPECT_FALSE(C().Lock(TICKET_ALL, TICKET_ALL, 0, &owner, true));
  EXPECT_TRUE(C().Lock(TICKET_ALL, TICKET_ALL, TICKET_LOCK_ALL, &owner, false));
  EXPECT_EQ(owner, TICKET_LOCK_FREE);

  const STICKET_FACTORY* sfactory = nullptr;
  // Answered without looking up a ticket: 33/999 does not exist.
  EXPECT_TRUE(C().Operation(33, 999, STICKET_OP_GET_FACTORY, &sfactory));
  EXPECT_EQ(sfactory, SticketFactory());
  const MTICKET_FACTORY* mfactory = nullptr;
  EXPECT_TRUE(C().Operation(0, 0, MTICKET_OP_GET_FACTORY, &mfactory));
  EXPECT_EQ(mfactory, MticketFactory());
  STICKET_INTERFACE* ticket = C().Ticket(1, 1);
  ASSERT_NE(ticket, nullptr);
  TICKET_IDENTITY identity{};
  ASSERT_TRUE(HostTicket(ticket).Operation(STICKET_OP_GET_IDENTITY, &identity));
  // A ticket names the very table the host holds, not a copy or the server side.
  EXPECT_EQ(identity.pContainerInterface, table);
  EXPECT_EQ(identity.iTicketType, 1);
  EXPECT_FALSE(C().Operation(0, 0, 115));
  EXPECT_FALSE(C().Operation(0, 0, MTICKET_OP_CLOSE));
  // Asking for a ticket does not create it.
  EXPECT_EQ(C().Ticket(1, 2), nullptr);
}

TEST_F(ContainerTest, FolderVariablesFollowTheSystemTicketsReset) {
  auto variables = [&]() {
    // Starts as a pointer that is not null, so a null result proves that the operation wrote it.
    clFOLDER_VARIABLES* object = reinterpret_cast<clFOLDER_VARIABLES*>(1);
    EXPECT_TRUE(C().Operation(0, 0, MTICKET_OP_GET_FOLDER_VARIABLES, &object));
    return object;
  };
  EXPECT_EQ(variables(), nullptr);
  ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_CREATE_CLEAR));
  ASSERT_TRUE(C().SetInt(0, 0, "System/UseFolderVariables", 3));
  ASSERT_TRUE(C().Set(0, 0, "System/Folders/Preview", TICKET_VT_STRING, "/srv/preview/"));
  EXPECT_EQ(variables(), nullptr);  // pending until the next reset
  // The reset that takes up the pending folders is that of ticket 1/1; the system ticket itself is
  // not reset again.
  ASSERT_TRUE(C().Operation(1, 1, MTICKET_OP_CREATE_CLEAR));
  clFOLDER_VARIABLES* object = variables();
  ASSERT_NE(object, nullptr);
  // The folder was stored with a slash at its end and the path goes on with another, yet the
  // result has only one between "preview" and "12".
  EXPECT_EQ(object->ExpandPath("$(PREVIEW)/12/p1.tif", false), "/srv/preview/12/p1.tif");
  // New tickets carry the object; the system ticket never does.
  ASSERT_TRUE(C().Create(1, 2));
  clFOLDER_VARIABLES* carried = nullptr;
  ASSERT_TRUE(HostTicket(C().Ticket(1, 2)).Operation(STICKET_OP_GET_FOLDER_VARIABLES, &carried));
  EXPECT_EQ(carried, object);
  // carried still holds the object from the ticket before, so the null below shows that the system
  // ticket really answered.
  ASSERT_TRUE(HostTicket(C().Ticket(0, 0)).Operation(STICKET_OP_GET_FOLDER_VARIABLES, &carried));
  EXPECT_EQ(carried, nullptr);
}

TEST_F(ContainerTest, CreateThroughTheTable) {
  // Both entries are taken by byte offset but typed by their members, so a moved entry or a
  // changed signature shows up here.
  auto create = WordAt<decltype(table->pfnCreateTicket)>(table, 456);
  auto create_next = WordAt<decltype(table->pfnCreateNextTicket)>(table, 464);
  STICKET_INTERFACE* ticket = create(C().context(), 3, 4, nullptr);
  ASSERT_NE(ticket, nullptr);
  EXPECT_EQ(ticket, C().Ticket(3, 4));
  // Only an output: the -9 is ignored and replaced by 5, one above the ticket 3/4 just created.
  int32_t id = -9;
  STICKET_INTERFACE* next = create_next(C().context(), 3, &id);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(next, C().Ticket(3, 5));
  // 50 is the first type out of range. This and a null context both give a null ticket.
  EXPECT_EQ(create(C().context(), 50, 1, nullptr), nullptr);
  EXPECT_EQ(create(nullptr, 3, 4, nullptr), nullptr);
}

}  // namespace
