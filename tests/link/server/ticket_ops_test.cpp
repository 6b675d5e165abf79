// The ticket operations that the server pushes into a registered
// connection's client container: each is handed to the container's server
// side as its operation code with its option, and the answer is what the
// container made of it. m-op-generic-int passes on only the container
// operations that are safe with an int option; lock has no slot to go to,
// clientopenclose nothing to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

using handlertest::Caller;
using handlertest::CountAt;
using handlertest::HostCalls;
using handlertest::kJob;
using handlertest::kMessage;
using handlertest::kPercent;
using handlertest::kQuiet;
using handlertest::Reply;

// Each test plays the server side of a live link: it calls a ticket operation on the listener of a
// logged-in session, then checks the SOAP status, the operation's own answer and the state of the
// client's ticket copy. The fixture opens one ticket with two known values and empties the record
// of host calls, so what a test finds there is its own doing. Pushes go through one helper that
// names the session's server as the caller. A refused operation usually still ends in SOAP_OK,
// which is why the tests look at status, answer, copy, trace and host notifications separately.
constexpr int32_t kOpen = 1;    // open: kPercent 10, kMessage "kept"
constexpr int32_t kClosed = 2;  // not open
constexpr int32_t kOther = 3;   // not open

// Writable arrays rather than literals, because the SOAP string arrays below are filled from char*
// items and a string literal does not convert to that.
char kJobKeys[] = "Job/*";
char kProcessKeys[] = "Process/*";

class TicketOpsTest : public testsupport::JobServerTest<TicketOpsTest> {
 public:
  // Adds an answer of 1 for setmultipar-bs to the login script. HostMayWrite depends on it: with
  // the server accepting what it is sent, a refused write can be put down to the key table.
  static std::vector<std::string> Script() {
    std::vector<std::string> script = handlertest::LoginScript();
    script.push_back(R"({"op":"setmultipar-bs","answer":{"result":1}})");
    return script;
  }

 protected:
  void SetUp() override {
    // A fatal failure in a called function only returns from that function, so each helper is
    // wrapped to stop SetUp as well. Without that, the session would be opened against a server
    // that did not start.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(session_.Open(server()));
    ASSERT_TRUE(session_.OpenTicket(kJob, kOpen));
    ASSERT_TRUE(session_.Store(kJob, kOpen, kPercent, 10));
    ASSERT_TRUE(session_.Store(kJob, kOpen, kMessage, "kept"));
    // Last on purpose: whatever opening and storing recorded is dropped, so tests can expect an
    // empty list or an exact count.
    session_.calls().Clear();
  }

  // Calls from the connection's server host, naming the connection.
  Reply Push(const std::function<int(soap*, const char*, char*, int&)>& call) {
    // A named copy, since the stub wants a mutable char* for the endpoint. The lambda holds it by
    // reference, so it has to live until Run returns. The request goes to listenerUrl, while
    // serverUrl is only the name the caller gives itself.
    std::string endpoint = session_.serverUrl();
    return Caller(session_.listenerUrl()).Run([&](soap* c, const char* url, int& result) {
      return call(c, url, endpoint.data(), result);
    });
  }

  Reply GenericInt(int32_t id, int32_t operation, int32_t option) {
    return Push([&](soap* c, const char* url, char* ep, int& result) {
      return soap_call_nsquenlar__m_op_generic_int(c, url, "", ep, kJob, id, operation, option,
                                                   result);
    });
  }

  // Whether the host may write `key` into copy (3, id): its key table allows
  // it, and the suite's server takes what is sent.
  bool HostMayWrite(int32_t id, const char* key) {
    // This is a real write through the host's interface, not a query: where the key table allows
    // it, the copy's value for the key becomes 1. Do not probe a key whose earlier value is
    // checked later.
    MTICKET_INTERFACE* t = session_.tickets();
    const int32_t value = 1;
    return t->pfnSetParameter(t->context, kJob, id, key, TICKET_VT_INT, &value,
                              TICKET_INDEX_SINGLE);
  }

  // GoogleTest builds a new fixture object for each test, so the ticket opened in SetUp and any
  // changes to it do not carry over to the next test.
  handlertest::Session session_;
};

TEST_F(TicketOpsTest, GenericIntPassesOnOnlyTheOperationsThatTakeAnInt) {
  // The answer alone cannot tell a blocked operation from one the container turned down, as both
  // give 0. `passed` therefore decides whether an "illegal op" trace line is expected.
  struct Row {
    int32_t operation;
    bool passed;
    int expected;  // the answer; for passed operations what the container answers
  };
  const Row rows[] = {
      {MTICKET_OP_EXISTS, true, 0},           // not taken from a server
      {MTICKET_OP_CREATE_NEXT, true, 0},      // not taken from a server
      {MTICKET_OP_DELETE, true, 1},           // the copy goes
      {MTICKET_OP_CLOSE, true, 0},            // not taken from a server
      {MTICKET_OP_CREATE_NOTIF, true, 0},     // never accepted
      {MTICKET_OP_ADD_OPEN_COUNT, true, 0},   // not taken from a server
      {MTICKET_OP_COLLECT_GARBAGE, true, 1},  // the type's idle mutexes
      {MTICKET_OP_GET_TICKET, false, 0},      // would write a pointer into the int
      {MTICKET_OP_CREATE, false, 0},          // takes a key table
      {MTICKET_OP_CREATE_CLEAR, false, 0},    // takes a key table
      {MTICKET_OP_GET_FOLDER_VARIABLES, false, 0},
      {MTICKET_OP_GET_FACTORY, false, 0},
      {MTICKET_OP_SET_TRACE, false, 0},
      {99, false, 0},
      {MTICKET_OP_SET_ID_MODE, false, 0},
  };
  // Incremented before use, so the 15 rows take ids 11 to 25 and their closed partners 111 to 125.
  // The two ranges do not meet, and kOpen stays out of it.
  int32_t id = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE("operation " + std::to_string(row.operation));
    ++id;
    // Every row has an open ticket of its own, which only a delete removes,
    // and a closed one, which only a create-clear would open.
    ASSERT_TRUE(session_.OpenTicket(kJob, id));
    // The id doubles as the stored value, so the check after the pushes also shows that this very
    // ticket kept its own content.
    ASSERT_TRUE(session_.Store(kJob, id, kPercent, id));
    session_.calls().Clear();
    const int32_t option = 0;
    // Taken before both pushes, so the lines hold the traces of both. The id in `args` separates
    // them: for the first row "(3 11 " does not match the closed ticket's "(3 111 ".
    const size_t mark = tracecap::Mark();
    const Reply open = GenericInt(id, row.operation, option);
    const Reply closed = GenericInt(id + 100, row.operation, option);
    EXPECT_EQ(open.status, SOAP_OK) << open;
    EXPECT_EQ(open.result, row.expected);
    EXPECT_EQ(closed.status, SOAP_OK) << closed;
    EXPECT_FALSE(session_.Exists(kJob, id + 100)) << "nothing opened it";
    if (row.operation == MTICKET_OP_DELETE) {
      EXPECT_FALSE(session_.Exists(kJob, id));
    } else {
      EXPECT_EQ(session_.Int(kJob, id, kPercent), id) << "neither closed nor cleared";
    }

    const std::vector<tracecap::Line> lines = tracecap::Since(mark);
    const std::string args = "(" + std::to_string(kJob) + " " + std::to_string(id) + " " +
                             std::to_string(row.operation) + " " + std::to_string(option) + ")";
    EXPECT_EQ(tracecap::Count(lines, 0, "nsquenlar__m_op_generic_int" + args + " -- illegal op"),
              row.passed ? 0u : 1u);
    // The closing line is expected for blocked operations too. It goes with the answer: the delete
    // row, id 13, ends in "=1 done" and is looked up under 4000, while a row answering 0 is looked
    // up under 0.
    EXPECT_EQ(tracecap::Count(lines, row.expected ? 4000 : 0,
                              "nsquenlar__m_op_generic_int" + args + "=" +
                                  std::to_string(row.expected) + " done"),
              1u);
    const std::vector<HostCalls::Value> values = session_.calls().values();
    if (row.operation == MTICKET_OP_DELETE) {
      // One entry for two pushes: deleting the closed partner tells the host nothing. The check is
      // fatal because values[0] is read next.
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0].event, GUINOTIFICATION_DELETE);
      EXPECT_EQ(values[0].ticketId, id);
    } else {
      EXPECT_EQ(values.size(), 0u) << "the host hears nothing";
    }
  }
}

TEST_F(TicketOpsTest, GenericIntHandsOnTheOptionsAddress) {
  // Opened a second time by the host: only a forced delete closes the copy,
  // and a delete's option is its force byte.
  MTICKET_INTERFACE* t = session_.tickets();
  ASSERT_TRUE(t->pfnOperation(t->context, kJob, kOpen, MTICKET_OP_CREATE, nullptr));
  const Reply soft = GenericInt(kOpen, MTICKET_OP_DELETE, 0);
  EXPECT_EQ(soft.status, SOAP_OK) << soft;
  EXPECT_EQ(soft.result, 0);
  EXPECT_TRUE(session_.Exists(kJob, kOpen));
  // Opened twice again before the forced delete. A copy opened once goes even with option 0, as
  // the delete row of the table test shows, so without this step the forced delete would prove
  // nothing.
  ASSERT_TRUE(t->pfnOperation(t->context, kJob, kOpen, MTICKET_OP_CREATE, nullptr));
  // The option travels as an int but is read as a byte at its address. On a little-endian machine
  // 1 is stored as 01 00 00 00, so that first byte is 1.
  const Reply forced = GenericInt(kOpen, MTICKET_OP_DELETE, 1);
  EXPECT_EQ(forced.status, SOAP_OK) << forced;
  EXPECT_EQ(forced.result, 1);
  EXPECT_FALSE(session_.Exists(kJob, kOpen));
}

TEST_F(TicketOpsTest, CreateNextIsRefusedByTheClientContainer) {
  const size_t mark = tracecap::Mark();
  const Reply reply = Push([](soap* c, const char* url, char* ep, int& result) {
    return soap_call_nsquenlar__m_op_createnext(c, url, "", ep, kJob, TICKET_NEXT, result);
  });
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, -1);
  const std::vector<tracecap::Line> lines = tracecap::Since(mark);
  // The 3 is kJob. The closing line begins with this same text, so a count of 1 for each relies on
  // Count comparing more than the beginning of a line.
  const std::string call = "nsquenlar__m_op_createnext(3 " + std::to_string(TICKET_NEXT) + ")";
  EXPECT_EQ(tracecap::Count(lines, 4000, call), 1u);
  EXPECT_EQ(tracecap::Count(lines, 4000, call + ",NewTicketID=-1 done"), 1u);
  EXPECT_TRUE(session_.calls().values().empty());
}

TEST_F(TicketOpsTest, ClearAndSetPartialChangeTheCopy) {
  const Reply cleared = Push([](soap* c, const char* url, char* ep, int& result) {
    return soap_call_nsquenlar__s_op_clear(c, url, "", ep, kJob, kOpen, result);
  });
  EXPECT_EQ(cleared.status, SOAP_OK) << cleared;
  EXPECT_FALSE(session_.Int(kJob, kOpen, kPercent));
  EXPECT_FALSE(session_.Text(kJob, kOpen, kMessage));
  EXPECT_TRUE(session_.Exists(kJob, kOpen)) << "cleared, not closed";

  // Sets the baseline: kPercent is writable before the push, so the later refusal comes from the
  // new key table and not from the clear.
  ASSERT_TRUE(HostMayWrite(kOpen, kPercent)) << "every key, before";
  char* items[] = {kJobKeys};
  SOAP_STRING_ARRAY keys;
  // The array only points at the local items, so both must outlive the Push that sends them.
  keys.__ptr = items;
  keys.__size = 1;
  const Reply partial = Push([&](soap* c, const char* url, char* ep, int& result) {
    return soap_call_nsquenlar__s_op_set_partial(c, url, "", ep, kJob, kOpen, keys, result);
  });
  EXPECT_EQ(partial.status, SOAP_OK) << partial;
  EXPECT_TRUE(HostMayWrite(kOpen, kQuiet));
  EXPECT_FALSE(HostMayWrite(kOpen, kPercent)) << "only the pushed key table";
}

TEST_F(TicketOpsTest, DelNotifAndCreateNotifAnswerTheHopCount) {
  struct Row {
    const char* label;
    bool create;
    int32_t id;
    int expected;
  };
  // Every row sends a hop count of 5. The open copy adds its own hop and gives 5 + 1 = 6; the
  // other two hand the 5 back unchanged.
  const Row rows[] = {
      {"del-notif of an open copy counts one hop", false, kOpen, 6},
      {"del-notif of a closed ticket counts none", false, kClosed, 5},
      {"create-notif is not taken from a server", true, kOpen, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Reply reply = Push([&](soap* c, const char* url, char* ep, int& result) {
      return row.create
                 ? soap_call_nsquenlar__m_op_create_notif(c, url, "", ep, kJob, row.id, 5, result)
                 : soap_call_nsquenlar__s_op_del_notif(c, url, "", ep, kJob, row.id, 5, result);
    });
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, row.expected);
    // Checked after each row, also the one aimed at kClosed, because the rows share one fixture
    // and a closed kOpen would spoil those that follow.
    EXPECT_TRUE(session_.Exists(kJob, kOpen)) << "only a notice";
    EXPECT_EQ(session_.Int(kJob, kOpen, kPercent), 10);
  }
}

TEST_F(TicketOpsTest, DeleteHonoursItsForceByte) {
  // The host opens the copy a second time: only a forced delete closes it.
  MTICKET_INTERFACE* t = session_.tickets();
  ASSERT_TRUE(t->pfnOperation(t->context, kJob, kOpen, MTICKET_OP_CREATE, nullptr));
  auto remove = [&](bool force) {
    return Push([&](soap* c, const char* url, char* ep, int& result) {
      return soap_call_nsquenlar__m_op_delete(c, url, "", ep, kJob, kOpen, force, result);
    });
  };
  const Reply soft = remove(false);
  EXPECT_EQ(soft.status, SOAP_OK) << soft;
  EXPECT_EQ(soft.result, 0) << "still open once more";
  EXPECT_TRUE(session_.Exists(kJob, kOpen));
  EXPECT_TRUE(session_.calls().ValuesOf(GUINOTIFICATION_DELETE).empty());

  ASSERT_TRUE(t->pfnOperation(t->context, kJob, kOpen, MTICKET_OP_CREATE, nullptr));
  const Reply forced = remove(true);
  EXPECT_EQ(forced.status, SOAP_OK) << forced;
  EXPECT_EQ(forced.result, 1);
  EXPECT_FALSE(session_.Exists(kJob, kOpen));
  // The record was last emptied in SetUp, so the single entry covers the soft and the forced
  // delete together.
  const std::vector<HostCalls::Value> deleted = session_.calls().ValuesOf(GUINOTIFICATION_DELETE);
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].kind, 3);
  EXPECT_EQ(deleted[0].ticketId, kOpen);
  EXPECT_EQ(deleted[0].ticketType, kJob);
}

TEST_F(TicketOpsTest, CreateClearOpensOrClearsWithTheKeysAndCreateIsNotTaken) {
  char* items[] = {kProcessKeys};
  SOAP_STRING_ARRAY keys;
  keys.__ptr = items;
  keys.__size = 1;
  auto createClear = [&](int32_t id) {
    return Push([&](soap* c, const char* url, char* ep, int& result) {
      return soap_call_nsquenlar__m_op_create_clear(c, url, "", ep, kJob, id, keys, result);
    });
  };
  const Reply opened = createClear(kClosed);
  EXPECT_EQ(opened.status, SOAP_OK) << opened;
  EXPECT_EQ(opened.result, 1);
  ASSERT_TRUE(session_.Exists(kJob, kClosed));
  EXPECT_TRUE(HostMayWrite(kClosed, kPercent));
  EXPECT_FALSE(HostMayWrite(kClosed, kQuiet)) << "the pushed key table";

  // The same call as for kClosed, now on an open ticket: it answers 1 again, but the 10 stored in
  // SetUp is gone.
  const Reply cleared = createClear(kOpen);
  EXPECT_EQ(cleared.status, SOAP_OK) << cleared;
  EXPECT_EQ(cleared.result, 1);
  EXPECT_TRUE(session_.Exists(kJob, kOpen));
  EXPECT_FALSE(session_.Int(kJob, kOpen, kPercent)) << "cleared";

  // Uses a third id because create-clear has already opened kClosed, and an existing ticket could
  // not show that create opens nothing.
  const Reply created = Push([&](soap* c, const char* url, char* ep, int& result) {
    return soap_call_nsquenlar__m_op_create(c, url, "", ep, kJob, kOther, keys, result);
  });
  EXPECT_EQ(created.status, SOAP_OK) << created;
  EXPECT_EQ(created.result, 0) << "a client container opens only on create-clear";
  EXPECT_FALSE(session_.Exists(kJob, kOther));
}

TEST_F(TicketOpsTest, LockIsAFaultAndClientOpenCloseDoesNothing) {
  const size_t mark = tracecap::Mark();
  const Reply lock = Push([](soap* c, const char* url, char* ep, int& result) {
    // Lock answers with a structure instead of an int. The lambda starts it as unsuccessful and
    // passes bSuccess on as the result, so the call fits Push.
    xsd__sLockResult answer;
    answer.bSuccess = false;
    answer.iOwner = 0;
    const int status = soap_call_nsquenlar__lock(c, url, "", ep, kJob, kOpen, 0, 77, true, answer);
    result = answer.bSuccess;
    return status;
  });
  EXPECT_TRUE(lock.Refused()) << lock;
  EXPECT_EQ(tracecap::CountContaining(tracecap::Since(mark), "nsquenlar__lock(), no pfnMLock"), 1u);

  for (const bool enable : {true, false}) {
    SCOPED_TRACE(enable ? "open" : "close");
    const Reply reply = Push([&](soap* c, const char* url, char* ep, int& result) {
      SOAP_STRING_ARRAY none;
      none.__ptr = nullptr;
      none.__size = 0;
      // Each direction aims at the ticket it could change: enabling at the closed one, disabling
      // at the open one. Any effect would therefore show in the two Exists checks.
      return soap_call_nsquenlar__clientopenclose(c, url, "", ep, kJob, enable ? kClosed : kOpen, 9,
                                                  enable, none, result);
    });
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, 0);
    EXPECT_FALSE(session_.Exists(kJob, kClosed));
    EXPECT_TRUE(session_.Exists(kJob, kOpen));
  }
  // Covers the lock and both open-close calls, as nothing clears the record in between.
  EXPECT_TRUE(session_.calls().values().empty());
}

}  // namespace
