// The connection rule of the listener's ticket handlers: a request names its
// connection by cRemoteEndpoint, which must be exactly the URL of a valid
// entry that its register made registered, and the request must come from
// the host in that URL. Every handler that keeps the rule is run against
// unknown endpoints, against the right endpoint from another loopback
// address, against a peer-made entry that is not registered, and then as the
// server would send it. A refusal is the sender fault "Request refused" with
// the handler's "no connection" line at level 0, and changes nothing: the
// client copy keeps its values and the host hears nothing.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/connection/connect_list.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/trace_capture.h"

namespace {

using handlertest::Caller;
using handlertest::kJob;
using handlertest::kMessage;
using handlertest::Reply;
using handlertest::Session;

// Ticket (3, 1) is open with kMessage "before"; (3, 2) is not open.
constexpr int32_t kOpen = 1;
constexpr int32_t kClosed = 2;

char kJobKeys[] = "Job/*";
char* kJobKeyItems[] = {kJobKeys};
char kProcessKeys[] = "Process/*";
char* kProcessKeyItems[] = {kProcessKeys};

SOAP_STRING_ARRAY Keys(char** items, int count) {
  SOAP_STRING_ARRAY keys;
  keys.__ptr = items;
  keys.__size = count;
  return keys;
}

// Whether the host may write kMessage into the open copy: the client copy
// sends it (the suite's server takes it) unless its key table forbids it.
bool HostMayWriteMessage(const Session& s) {
  MTICKET_INTERFACE* t = s.tickets();
  return t && t->pfnSetParameter(t->context, kJob, kOpen, kMessage, TICKET_VT_STRING, "host",
                                 TICKET_INDEX_SINGLE);
}

struct Handler {
  const char* name;      // the operation's element name
  const char* function;  // the server function, as its trace lines name it
  std::function<int(soap* ctx, const char* url, char* endpoint, int& result)> call;
  // Whether the served request's effect shows; NULL when it has none to see.
  std::function<bool(const Session&)> changed;
  std::optional<int> servedResult;  // the served request's result, where it is known
  bool servedFaults = false;        // lock: even a served request is a fault
};

// Test names and messages show the operation only.
void PrintTo(const Handler& handler, std::ostream* out) { *out << handler.name; }

std::string SticketAfter() { return handlertest::Stream().Text(kMessage, "after").bytes(); }

const std::vector<Handler>& Handlers() {
  static const std::vector<Handler> handlers = {
      {"setmultipar_bs", "nsquenlar__setmultipar_bs",
       [](soap* c, const char* url, char* ep, int& result) {
         static const std::string data = SticketAfter();
         xsd__base64Binary block;
         block.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
         block.__size = static_cast<int>(data.size());
         return soap_call_nsquenlar__setmultipar_bs(c, url, "", ep, kJob, kOpen, &block, result);
       },
       [](const Session& s) { return s.Text(kJob, kOpen, kMessage) == "after"; }, 1},
      {"s_op_clear", "nsquenlar__s_op_clear",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__s_op_clear(c, url, "", ep, kJob, kOpen, result);
       },
       [](const Session& s) { return !s.Text(kJob, kOpen, kMessage); }, std::nullopt},
      {"s_op_set_partial", "nsquenlar__s_op_set_partial",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__s_op_set_partial(c, url, "", ep, kJob, kOpen,
                                                      Keys(kJobKeyItems, 1), result);
       },
       [](const Session& s) { return !HostMayWriteMessage(s); }, std::nullopt},
      {"s_op_del_notif", "nsquenlar__s_op_del_notif",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__s_op_del_notif(c, url, "", ep, kJob, kOpen, 5, result);
       },
       nullptr, 6},
      {"m_op_create_notif", "nsquenlar__m_op_create_notif",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__m_op_create_notif(c, url, "", ep, kJob, kOpen, 5, result);
       },
       nullptr, 5},
      {"m_op_create", "nsquenlar__m_op_create",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__m_op_create(c, url, "", ep, kJob, kClosed,
                                                 Keys(kProcessKeyItems, 1), result);
       },
       nullptr, std::nullopt},
      // Its no-connection line spells the operation "create_next".
      {"m_op_createnext", "nsquenlar__m_op_create_next",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__m_op_createnext(c, url, "", ep, kJob, TICKET_NEXT, result);
       },
       nullptr, -1},
      {"m_op_delete", "nsquenlar__m_op_delete",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__m_op_delete(c, url, "", ep, kJob, kOpen, true, result);
       },
       [](const Session& s) { return !s.Exists(kJob, kOpen); }, std::nullopt},
      {"m_op_create_clear", "nsquenlar__m_op_create_clear",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__m_op_create_clear(c, url, "", ep, kJob, kClosed,
                                                       Keys(nullptr, 0), result);
       },
       [](const Session& s) { return s.Exists(kJob, kClosed); }, std::nullopt},
      {"m_op_generic_int", "nsquenlar__m_op_generic_int",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__m_op_generic_int(c, url, "", ep, kJob, kOpen,
                                                      MTICKET_OP_DELETE, 1, result);
       },
       [](const Session& s) { return !s.Exists(kJob, kOpen); }, std::nullopt},
      {"lock", "nsquenlar__lock",
       [](soap* c, const char* url, char* ep, int& result) {
         xsd__sLockResult lock;
         lock.bSuccess = false;
         lock.iOwner = 0;
         const int status =
             soap_call_nsquenlar__lock(c, url, "", ep, kJob, kOpen, 0, 77, true, lock);
         result = lock.bSuccess;
         return status;
       },
       nullptr, std::nullopt, true},
      {"clientopenclose", "nsquenlar__clientopenclose",
       [](soap* c, const char* url, char* ep, int& result) {
         return soap_call_nsquenlar__clientopenclose(c, url, "", ep, kJob, kClosed, 9, true,
                                                     Keys(nullptr, 0), result);
       },
       nullptr, 0},
  };
  return handlers;
}

// Level-0 lines of `function` that say it found no connection.
size_t NoConnectionLines(const std::vector<tracecap::Line>& lines, const std::string& function) {
  size_t n = 0;
  for (const tracecap::Line& line : lines)
    n += line.level == 0 && line.text.find(function) != std::string::npos &&
         line.text.find("no connection") != std::string::npos;
  return n;
}

class ConnectionRuleTest : public testsupport::JobServerTest<ConnectionRuleTest>,
                           public testing::WithParamInterface<Handler> {
 public:
  static std::vector<std::string> Script() {
    std::vector<std::string> script = handlertest::LoginScript();
    // Host writes reach the server, which takes them (and pushes nothing back).
    script.push_back(R"({"op":"setmultipar-bs","answer":{"result":1}})");
    return script;
  }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(session_.Open(server()));
    ASSERT_TRUE(session_.OpenTicket(kJob, kOpen));
    ASSERT_TRUE(session_.Store(kJob, kOpen, kMessage, "before"));
    ASSERT_FALSE(session_.Exists(kJob, kClosed));
    session_.calls().Clear();
  }

  Reply Send(const std::string& from, const char* endpoint) {
    std::string text = endpoint ? endpoint : "";
    return Caller(session_.listenerUrl(), from).Run([&](soap* c, const char* url, int& result) {
      return GetParam().call(c, url, endpoint ? text.data() : nullptr, result);
    });
  }

  // Sends the request and expects the refusal, which changes nothing.
  void ExpectRefused(const std::string& from, const char* endpoint) {
    const size_t mark = tracecap::Mark();
    const Reply reply = Send(from, endpoint);
    EXPECT_TRUE(reply.Refused()) << reply;
    EXPECT_GE(NoConnectionLines(tracecap::Since(mark), GetParam().function), 1u);
    EXPECT_EQ(session_.Text(kJob, kOpen, kMessage), "before");
    EXPECT_TRUE(session_.Exists(kJob, kOpen));
    EXPECT_FALSE(session_.Exists(kJob, kClosed));
    if (GetParam().changed) {
      EXPECT_FALSE(GetParam().changed(session_));
    }
    EXPECT_TRUE(session_.calls().values().empty()) << "the host hears nothing";
    EXPECT_TRUE(session_.calls().records().empty());
    EXPECT_NE(session_.entry(), nullptr) << "the connection stays";
  }

  Session session_;
};

TEST_P(ConnectionRuleTest, OnlyTheRegisteredServerHostIsServed) {
  const std::string url = session_.serverUrl();
  const std::string port = url.substr(url.rfind(':') + 1);
  struct Case {
    const char* label;
    const char* from;
    std::string endpoint;
    bool none;  // no cRemoteEndpoint element at all
  };
  const Case refusals[] = {
      {"an unknown port", "127.0.0.1", "http://127.0.0.1:1", false},
      {"a trailing slash", "127.0.0.1", url + "/", false},
      {"the host by name", "127.0.0.1", "http://localhost:" + port, false},
      {"an empty endpoint", "127.0.0.1", "", false},
      {"no endpoint", "127.0.0.1", "", true},
      {"another host", "127.0.0.2", url, false},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.label);
    ExpectRefused(c.from, c.none ? nullptr : c.endpoint.c_str());
  }

  const size_t mark = tracecap::Mark();
  const Reply served = Send("127.0.0.1", url.c_str());
  const std::vector<tracecap::Line> lines = tracecap::Since(mark);
  EXPECT_EQ(NoConnectionLines(lines, GetParam().function), 0u);
  if (GetParam().servedFaults) {
    EXPECT_TRUE(served.Refused()) << served;
  } else {
    EXPECT_EQ(served.status, SOAP_OK) << served;
  }
  if (GetParam().servedResult) {
    EXPECT_EQ(served.result, *GetParam().servedResult);
  }
  if (GetParam().changed) {
    EXPECT_TRUE(GetParam().changed(session_)) << "the request took effect";
  }
}

TEST_P(ConnectionRuleTest, APeerMadeEntryIsNotRegisteredAndRefused) {
  testsupport::ClosedPort peer;
  ASSERT_TRUE(peer.ok());
  const Reply made = Caller(session_.listenerUrl()).Register(static_cast<int32_t>(peer.port()), 1);
  ASSERT_EQ(made.status, SOAP_OK) << made;
  std::shared_ptr<sConnectEntry> entry =
      clConnectList::getInstance()->findEndpoint(peer.url().c_str());
  ASSERT_NE(entry, nullptr) << "the register made " << peer.url();
  ASSERT_EQ(entry->bValid.load(), 0u);
  session_.calls().Clear();
  ExpectRefused("127.0.0.1", peer.url().c_str());
  EXPECT_EQ(entry->bValid.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Handlers, ConnectionRuleTest, testing::ValuesIn(Handlers()),
                         [](const testing::TestParamInfo<Handler>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
