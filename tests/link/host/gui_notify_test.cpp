// The host notification table with recording host callbacks: one value
// callback per changed value with the key path as text, one record callback
// per change, operations as create and delete events, unset callbacks
// skipped, and a server push reaching the host through a client container.
#include "link/host/gui_notify.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/connection/connect_list.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/com_interface.h"

namespace {

// What one value callback was given. The text is copied, so it can be checked after the call has
// returned.
struct ValueCall {
  int32_t event, kind, connectId, id, type, vtype;
  std::string text;
};
// What one record callback was given. The three vectors run in parallel, one element per record,
// and the flag tells a null table from one that is merely empty, as both leave the vectors empty.
struct RecordCall {
  int32_t event, connectId, id, type;
  bool null;
  std::vector<std::string> keys;
  std::vector<int32_t> vtypes;
  std::vector<std::string> strings;  // string values, "" for others
};

// Both callbacks write here. Values and records go into separate vectors, so the order list is
// what shows how the two kinds of call followed each other.
struct Recorder {
  std::mutex lock;
  std::vector<ValueCall> values;
  std::vector<RecordCall> records;
  std::vector<char> order;  // 'v' or 'r', in call order
};

void OnValue(void* user, int32_t event, int32_t kind, int32_t connectId, int32_t id, int32_t type,
             int32_t vtype, const char* text) {
  // The user pointer is the one registered along with the callback, here the fixture's recorder.
  auto* r = static_cast<Recorder*>(user);
  std::lock_guard<std::mutex> guard(r->lock);
  // A null text is stored as "(null)", so that a test expecting an empty text does not pass on a
  // null pointer.
  r->values.push_back({event, kind, connectId, id, type, vtype, text ? text : "(null)"});
  r->order.push_back('v');
}

void OnRecords(void* user, int32_t event, int32_t connectId, int32_t id, int32_t type,
               const TICKET_MULTIPAR* records) {
  auto* r = static_cast<Recorder*>(user);
  std::lock_guard<std::mutex> guard(r->lock);
  RecordCall call{event, connectId, id, type, records == nullptr, {}, {}, {}};
  // Stops at once on a null table, otherwise at the record with the null key. Keys and strings are
  // copied, so nothing recorded points into the caller's table.
  for (const TICKET_MULTIPAR* m = records; m && m->key; ++m) {
    call.keys.push_back(m->key);
    call.vtypes.push_back(static_cast<int32_t>(m->type));
    // Only string values are read as text; an integer such as Job/Copies is recorded as "" to keep
    // the vectors in step.
    call.strings.push_back(
        m->type == TICKET_VT_STRING && m->value ? static_cast<const char*>(m->value) : "");
  }
  r->records.push_back(std::move(call));
  r->order.push_back('r');
}

class GuiNotifyTest : public ::testing::Test {
 protected:
  // Registers an entry in the process-wide connection list without a SOAP object behind it. The
  // table is made from the connection id alone, so the entry has to be in the list, with its id,
  // first.
  void SetUp() override {
    entry_ = clConnectList::getInstance()->push_back(
        std::make_shared<sConnectEntry>("http://127.0.0.1:1", std::weak_ptr<clSOAP>(), nullptr));
    ASSERT_TRUE(entry_);
    table_ = MakeGuiNotify(entry_->iConnectID);
  }
  // The list outlives the test, so the entry is made invalid there before it is released; later
  // tests then cannot reach it or the recorder through its id.
  void TearDown() override {
    clConnectList::getInstance()->setInvalid(entry_.get(), "test end");
    entry_->release();
  }
  // Registers the value form and the record form with the same recorder. Tests that need one form
  // alone set it themselves.
  void SetBoth() {
    entry_->setGUINotification(&rec_, OnValue);
    entry_->setGUI2Notification(&rec_, OnRecords);
  }

  std::shared_ptr<sConnectEntry> entry_;
  NOTIFICATION_INTERFACE table_{};
  NOTIFICATION_INTERFACE fakeServer_{};  // outlives the container, which TearDown releases
  Recorder rec_;
};

TEST_F(GuiNotifyTest, TheTableHasTheThreeSinkSlotsAndTheConnectionId) {
  EXPECT_EQ(table_.cbSize, 400u);
  EXPECT_EQ(table_.nVersion, 2u);
  // The context is the connection id itself, not a pointer to an object, so it must not be
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<intptr_t>(table_.context), entry_->iConnectID);
  EXPECT_EQ(table_.bClient, 0);
  // The three slots that carry changes are filled; the locking and connecting ones checked below
  // stay null.
  EXPECT_TRUE(table_.pfnMSetParameter && table_.pfnMSetMultiParameter && table_.pfnMOperation);
  EXPECT_EQ(table_.pfnMLock, nullptr);
  EXPECT_EQ(table_.pfnMClientConnect, nullptr);
  EXPECT_EQ(table_.pfnMClientOpenClose, nullptr);
  EXPECT_EQ(table_.pfnMClientConnect2, nullptr);
}

TEST_F(GuiNotifyTest, ThreeChangedValuesGiveThreeValueCallsThenOneRecordCall) {
  SetBoth();
  // Integer values are passed by address, so this variable has to live as long as the table is
  // used. The last member of each record is its result, which starts at 0.
  int32_t copies = 2;
  TICKET_MULTIPAR records[] = {
      {"Job/Name", TICKET_VT_STRING, const_cast<char*>("a"), TICKET_INDEX_SINGLE, 0},
      {"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
      {"Output/Prn/Media", TICKET_VT_STRING, const_cast<char*>("A4"), 0, 0},
      {nullptr, 0, nullptr, 0, 0}};
  // The slot takes the type before the id, here 3 and 12, while the callbacks receive the id
  // before the type.
  EXPECT_TRUE(table_.pfnMSetMultiParameter(table_.context, 3, 12, records));
  // The value calls all come before the single record call; they are not interleaved with it.
  ASSERT_EQ(rec_.order, (std::vector<char>{'v', 'v', 'v', 'r'}));
  const char* keys[] = {"Job/Name", "Job/Copies", "Output/Prn/Media"};
  const int32_t vtypes[] = {TICKET_VT_STRING, TICKET_VT_INT, TICKET_VT_STRING};
  for (int i = 0; i < 3; ++i) {
    const ValueCall& v = rec_.values[static_cast<size_t>(i)];
    EXPECT_EQ(v.event, GUINOTIFICATION_SETPARAMETER);
    // A changed value is reported as kind 2, while the create and delete events further down come
    // as kind 3.
    EXPECT_EQ(v.kind, 2);
    EXPECT_EQ(v.connectId, entry_->iConnectID);
    EXPECT_EQ(v.id, 12);
    EXPECT_EQ(v.type, 3);
    EXPECT_EQ(v.vtype, vtypes[i]);
    EXPECT_EQ(v.text, keys[i]);
    // The caller's own table is written to: each record's result goes from 0 to 1.
    EXPECT_EQ(records[i].result, 1);
  }
  const RecordCall& r = rec_.records[0];
  EXPECT_EQ(r.event, GUINOTIFICATION_SETPARAMETER);
  EXPECT_EQ(r.connectId, entry_->iConnectID);
  EXPECT_EQ(r.id, 12);
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.keys, (std::vector<std::string>{"Job/Name", "Job/Copies", "Output/Prn/Media"}));
  // The middle string is empty because the recorder keeps no text for the integer.
  EXPECT_EQ(r.strings, (std::vector<std::string>{"a", "", "A4"}));
}

TEST_F(GuiNotifyTest, OneChangedValueGivesOneCallOfEachForm) {
  SetBoth();
  // A single value takes the same two paths: the record callback gets it as a table with one
  // entry, followed by the terminating null key.
  EXPECT_TRUE(table_.pfnMSetParameter(table_.context, 1, 2, "Job/Status", TICKET_VT_STRING, "done",
                                      TICKET_INDEX_SINGLE));
  ASSERT_EQ(rec_.order, (std::vector<char>{'v', 'r'}));
  EXPECT_EQ(rec_.values[0].text, "Job/Status");
  EXPECT_EQ(rec_.values[0].vtype, TICKET_VT_STRING);
  EXPECT_EQ(rec_.records[0].keys, std::vector<std::string>{"Job/Status"});
  EXPECT_EQ(rec_.records[0].strings, std::vector<std::string>{"done"});
}

TEST_F(GuiNotifyTest, UnsetCallbacksAreSkipped) {
  TICKET_MULTIPAR records[] = {
      {"Job/Name", TICKET_VT_STRING, const_cast<char*>("a"), TICKET_INDEX_SINGLE, 0},
      {nullptr, 0, nullptr, 0, 0}};
  // Having no callback is not a failure: the calls still return true, so the sender does not take
  // a host that is not listening for a lost one.
  EXPECT_TRUE(table_.pfnMSetMultiParameter(table_.context, 1, 2, records));
  EXPECT_TRUE(table_.pfnMSetParameter(table_.context, 1, 2, "a", TICKET_VT_STRING, "x",
                                      TICKET_INDEX_SINGLE));
  EXPECT_TRUE(table_.pfnMOperation(table_.context, 1, 2, MTICKET_OP_DELETE, nullptr));

  entry_->setGUI2Notification(&rec_, OnRecords);
  EXPECT_TRUE(table_.pfnMSetMultiParameter(table_.context, 1, 2, records));
  EXPECT_EQ(rec_.order, std::vector<char>{'r'});
  // Two calls have used this table by now, one with no callback and one with the record form
  // alone, and neither has marked the record.
  EXPECT_EQ(records[0].result, 0) << "result bytes go with the value form";

  // A null function switches the record form off even though the user pointer is still given. The
  // order list then grows by a 'v' alone.
  entry_->setGUI2Notification(&rec_, nullptr);
  entry_->setGUINotification(&rec_, OnValue);
  EXPECT_TRUE(table_.pfnMSetParameter(table_.context, 1, 2, "a", TICKET_VT_STRING, "x",
                                      TICKET_INDEX_SINGLE));
  EXPECT_EQ(rec_.order, (std::vector<char>{'r', 'v'}));
}

// Four operations are sent and all return true, but only the delete and the create notice reach
// the host, each as a value call followed by a record call. That is why the order list has four
// letters and not eight.
TEST_F(GuiNotifyTest, DeleteAndCreateNoticesAreOperationEventsOthersNothing) {
  SetBoth();
  EXPECT_TRUE(table_.pfnMOperation(table_.context, 4, 9, MTICKET_OP_DELETE, nullptr));
  EXPECT_TRUE(table_.pfnMOperation(table_.context, 4, 10, MTICKET_OP_CREATE_NOTIF, nullptr));
  EXPECT_TRUE(table_.pfnMOperation(table_.context, 4, 11, 107, nullptr));
  EXPECT_TRUE(table_.pfnMOperation(table_.context, 4, 11, STICKET_OP_CLEAR, nullptr));
  ASSERT_EQ(rec_.order, (std::vector<char>{'v', 'r', 'v', 'r'}));
  EXPECT_EQ(rec_.values[0].event, GUINOTIFICATION_DELETE);
  EXPECT_EQ(rec_.values[1].event, GUINOTIFICATION_CREATE);
  // An operation has no key and no value, so the text is empty and the value type 0; the ids 9 and
  // 10 tell the two events apart.
  for (const ValueCall& v : rec_.values) {
    EXPECT_EQ(v.kind, 3);
    EXPECT_EQ(v.vtype, 0);
    EXPECT_EQ(v.text, "");
    EXPECT_EQ(v.type, 4);
  }
  EXPECT_EQ(rec_.values[0].id, 9);
  EXPECT_EQ(rec_.records[0].event, GUINOTIFICATION_DELETE);
  EXPECT_EQ(rec_.records[1].event, GUINOTIFICATION_CREATE);
  // The record form gets a null table for an operation, so a host callback must check the pointer
  // before it walks the records.
  EXPECT_TRUE(rec_.records[0].null);
  EXPECT_TRUE(rec_.records[1].null);
  EXPECT_EQ(rec_.records[1].id, 10);
}

TEST_F(GuiNotifyTest, WithoutAConnectionNothingIsCalled) {
  SetBoth();
  // A table can be made for an id with no connection behind it; the failure shows only when a slot
  // is called.
  NOTIFICATION_INTERFACE other = MakeGuiNotify(entry_->iConnectID + 100);
  EXPECT_FALSE(
      other.pfnMSetParameter(other.context, 1, 2, "a", TICKET_VT_STRING, "x", TICKET_INDEX_SINGLE));
  EXPECT_FALSE(other.pfnMOperation(other.context, 1, 2, MTICKET_OP_DELETE, nullptr));
  // The fixture still holds the entry, so the object exists, but the existing table stops working
  // as soon as the entry is invalid: the connection is looked up at each call, not once when the
  // table is made.
  clConnectList::getInstance()->setInvalid(entry_.get(), "gone");
  EXPECT_FALSE(table_.pfnMSetMultiParameter(table_.context, 1, 2, nullptr));
  EXPECT_TRUE(rec_.order.empty());
}

TEST_F(GuiNotifyTest, AServerPushReachesTheHostThroughTheClientContainer) {
  SetBoth();
  // The entry takes the new container over; the test goes on with the plain pointer it gets back
  // from the entry.
  entry_->setTicketClient(MticketFactory()->pfnCreateClient());
  MTICKET_INTERFACE* c = entry_->ticketClient().get();
  ASSERT_NE(c, nullptr);
  const int32_t types[] = {-3, -1};
  // A server that accepts every connect, so that the container opens copies.
  NOTIFICATION_INTERFACE& server = fakeServer_;
  server.cbSize = sizeof server;
  server.nVersion = NOTIFICATION_INTERFACE_VERSION;
  // Lambdas without captures convert to the plain function pointers the table needs. This one also
  // has to hand out an id, here 1, besides returning true.
  server.pfnMClientConnect2 = [](void*, int32_t* id, NOTIFICATION_INTERFACE*, TICKET_TYPE_LIST,
                                 const char* const*) -> TICKET_BOOL {
    *id = 1;
    return 1;
  };
  server.pfnMClientConnect = [](void*, int32_t*, NOTIFICATION_INTERFACE*, TICKET_BOOL,
                                const char* const*) -> TICKET_BOOL { return 1; };
  // The container is connected to the server first; only then is the host's table added as a
  // receiver, with NOTIFICATION_NEW asking for a new registration.
  ASSERT_TRUE(c->pfnConnect2(c->context, &server, types, nullptr));
  int32_t nid = NOTIFICATION_NEW;
  ASSERT_TRUE(c->pfnSetNotification(c->context, &nid, &table_, types, nullptr));
  // This is the opposite end from table_: a push from the server enters here, passes through the
  // container and leaves through the host table to the recorder.
  std::shared_ptr<NOTIFICATION_INTERFACE> serverSide = entry_->notificationInterface();
  ASSERT_TRUE(serverSide);
  // Creates ticket 2 of type 1, so that the value pushed next has a ticket in the container to go
  // into.
  ASSERT_TRUE(
      serverSide->pfnMOperation(serverSide->context, 1, 2, MTICKET_OP_CREATE_CLEAR, nullptr));
  TICKET_MULTIPAR records[] = {
      {"Job/Status", TICKET_VT_STRING, const_cast<char*>("printing"), TICKET_INDEX_SINGLE, 0},
      {nullptr, 0, nullptr, 0, 0}};
  ASSERT_TRUE(serverSide->pfnMSetMultiParameter(serverSide->context, 1, 2, records));
  // The create before the push may have caused calls of its own, so only the last one is examined.
  // The check is fatal because back() on an empty vector is undefined.
  ASSERT_FALSE(rec_.values.empty());
  EXPECT_EQ(rec_.values.back().text, "Job/Status");
  EXPECT_EQ(rec_.values.back().id, 2);
  ASSERT_FALSE(rec_.records.empty());
  EXPECT_EQ(rec_.records.back().strings, std::vector<std::string>{"printing"});
}

}  // namespace
