// The SOAP client's calls against the test job server in a child process:
// echo, is-alive, login, logout and register through pooled contexts, the
// kept-alive connection they share, failure counting, refused and stalled
// connects, fault lines, the unload's logouts, and traces free of passwords.
#include "link/client/cl_soap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/connection/connect_list.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/trace_capture.h"

namespace {

using js::Json;
using Clock = std::chrono::steady_clock;

constexpr int32_t kLoopback = 0x7F000001;  // 127.0.0.1 as echo answers it
constexpr const char* kPassword = "pa55-word";
constexpr const char* kLocalEndpoint = "http://127.0.0.1:50006";

using testsupport::ClosedPort;
using testsupport::StalledPort;

class ClSoapTest : public testsupport::JobServerTest<ClSoapTest> {
 public:
  static std::vector<std::string> Script() {
    return js::LoginRules(
        {.userName = "operator", .password = kPassword},
        {
            R"({"op":"login","match":{"Login":{"cUserName":"faulty"}},"fault":{"code":"receiver","string":"login refused"}})",
            R"({"op":"logout","match":{"iUserid":99},"fault":{"code":"sender","string":"not logged in","detail":"user 99"}})",
            R"({"op":"logout","match":{"iUserid":98},"answer":{"result":5}})",
            R"({"op":"register","match":{"cpName":"refuse"},"answer":{"result":1}})",
        });
  }

 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only returns from that function; without this wrapper the
    // code below would go on with no server.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    soap_ = std::make_shared<clSOAP>();
    ASSERT_NE(soap_->ClientTemplate(), nullptr);
    url_ = server().url();
    // The baseline for NewRecords: requests recorded before this point are not counted as the
    // test's own.
    records_before_ = server().Records().size();
  }

  // An entry for the job server with a pool of its own (not in any list).
  std::shared_ptr<sConnectEntry> MakeEntry(const std::string& url = "") {
    // The pool is made with 2, and every entry gets a new one, so its created and pooled counts
    // start at zero.
    auto entry = std::make_shared<sConnectEntry>(url.empty() ? url_ : url, soap_,
                                                 std::make_shared<CSoapPoolWithCaching>(2));
    entry->setLocalEndpoint(kLocalEndpoint);
    return entry;
  }
  static CSoapPoolWithCaching& PoolOf(sConnectEntry& entry) {
    // The cast is unchecked and relies on the entry holding a CSoapPoolWithCaching, as MakeEntry
    // arranges. The reference is good only while the entry keeps its pool; releaseAll takes the
    // pool away.
    return static_cast<CSoapPoolWithCaching&>(*entry.soapPool());
  }

  // The requests recorded since the test began.
  std::vector<Json> NewRecords(size_t atLeast = 0) const {
    std::vector<Json> all = server().WaitForRecords(records_before_ + atLeast);
    return std::vector<Json>(all.begin() + static_cast<std::ptrdiff_t>(records_before_), all.end());
  }

  // The request points into user_ and password_, so a second call changes the text under an
  // earlier request: use one at a time. The 7 and 1 differ from every scripted answer, which lets
  // a test see whether Login wrote the answer back or left the request alone.
  xsd__sLogin LoginRequest(const char* user, const char* password) {
    user_ = user;
    password_ = password;
    xsd__sLogin request;
    request.cUserName = user_.data();
    request.cUserPassword = password_.data();
    request.iUserID = 7;
    request.iAccessLevel = 1;
    request.iMajorVersion = 5;
    return request;
  }

  std::shared_ptr<clSOAP> soap_;
  std::string url_;
  size_t records_before_ = 0;
  std::string user_, password_;
};

TEST_F(ClSoapTest, EveryEchoFormAnswersTheCallersAddress) {
  soap_->SetOwnAddress("127.0.0.1", static_cast<uint32_t>(server().port()));
  EXPECT_EQ(soap_->OwnURL(), url_);
  std::shared_ptr<sConnectEntry> entry = MakeEntry();
  ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  struct Case {
    const char* name;
    int32_t got;
    int32_t want;
  } cases[] = {
      {"fresh copy", soap_->Echo(url_.c_str()), kLoopback},
      {"entry's pool", soap_->Echo(entry.get(), url_.c_str()), kLoopback},
      {"fresh copy to the own URL", soap_->Echo(), kLoopback},
      {"fresh copy, nobody listening", soap_->Echo(closed.url().c_str()), 0},
      {"entry's pool, nobody listening", soap_->Echo(entry.get(), closed.url().c_str()), 0},
      {"no URL", soap_->Echo(static_cast<const char*>(nullptr)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(entry->numFail(), 0u) << "the pool's echo counts nothing";
  EXPECT_EQ(PoolOf(*entry).created(), 1u);
  EXPECT_EQ(PoolOf(*entry).pooled(), 0u)
      << "the failed echo took the pooled context, and it was freed";

  std::vector<Json> records = NewRecords(3);
  // Only the first three rows reach the server; the other calls have no listener or no URL.
  ASSERT_EQ(records.size(), 3u);
  for (const Json& record : records) EXPECT_EQ(record.Find("op")->AsString(), "echo");
}

TEST_F(ClSoapTest, IsAliveAnswersTheApplicationTypeOnOneCallConnections) {
  EXPECT_EQ(soap_->IsAlive(url_.c_str(), 1), 2);
  EXPECT_EQ(soap_->IsAlive(url_.c_str(), 1), 2);
  std::vector<Json> records = NewRecords(2);
  ASSERT_EQ(records.size(), 2u);
  // The server numbers its connections, so two different numbers mean that the second call did not
  // reuse the first one's.
  EXPECT_NE(records[0].Find("connection")->AsInt(), records[1].Find("connection")->AsInt())
      << "an is-alive call never holds its connection";
  std::vector<tracecap::Line> lines = tracecap::All();
  // At least, not exactly, two: All() is not limited by a mark and may hold lines from other
  // tests.
  EXPECT_GE(tracecap::Count(lines, 4000, "clSOAP::IsAlive() done 0, 2"), 2u);
}

TEST_F(ClSoapTest, LoginSendsTheRequestAndTakesTheAnsweredUser) {
  struct Case {
    const char* user;
    const char* password;
    int32_t result;
    int32_t access;  // the request's afterwards
  } cases[] = {
      {"operator", kPassword, 42, 3},
      {"operator", "wrong", 0, 0},  // no rule matches: the server answers zeros
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    std::shared_ptr<sConnectEntry> entry = MakeEntry();
    xsd__sLogin request = LoginRequest(c.user, c.password);
    const size_t before = server().Records().size();
    EXPECT_EQ(soap_->Login(entry.get(), &request, 10), c.result);
    // An answered login overwrites the request in any case: with the wrong password the 7 and 1
    // become 0 and 0.
    EXPECT_EQ(request.iUserID, c.result);
    EXPECT_EQ(request.iAccessLevel, c.access);
    // A rejected password is still a call that worked, so it does not count against the
    // connection.
    EXPECT_EQ(entry->numFail(), 0u);

    std::vector<Json> records = server().WaitForRecords(before + 1);
    ASSERT_EQ(records.size(), before + 1);
    const Json& sent = *records.back().Find("request");
    EXPECT_EQ(sent.Find("cRemoteEndpoint")->AsString(), kLocalEndpoint);
    EXPECT_EQ(sent.Find("Login")->Find("cUserName")->AsString(), c.user);
    // The 7 set by LoginRequest travels in iUserID, and the same field then takes the answered
    // user number.
    EXPECT_EQ(sent.Find("Login")->Find("iUserID")->AsInt(), 7)
        << "the product code goes out as it was";
    EXPECT_EQ(sent.Find("Login")->Find("iMajorVersion")->AsInt(), 5);
  }
}

TEST_F(ClSoapTest, AFailedLoginAnswersZeroAndLeavesTheRequest) {
  ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  struct Case {
    const char* name;
    std::string url;
    const char* user;
  } cases[] = {
      {"fault", url_, "faulty"},
      {"refused connect", closed.url(), "operator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<sConnectEntry> entry = MakeEntry(c.url);
    xsd__sLogin request = LoginRequest(c.user, kPassword);
    EXPECT_EQ(soap_->Login(entry.get(), &request, 10), 0);
    // The kept 7 and 1 and the failure count of 1 tell this zero from that of a rejected password,
    // which overwrites both fields and counts nothing.
    EXPECT_EQ(request.iUserID, 7);
    EXPECT_EQ(request.iAccessLevel, 1);
    EXPECT_EQ(entry->numFail(), 1u);
    EXPECT_EQ(PoolOf(*entry).pooled(), 0u) << "a failed context is never pooled";
  }
}

TEST_F(ClSoapTest, TheCallsOfOneConnectionShareOneKeptConnection) {
  std::shared_ptr<sConnectEntry> entry = MakeEntry();
  const size_t mark = tracecap::Mark();
  xsd__sLogin request = LoginRequest("operator", kPassword);
  ASSERT_EQ(soap_->Login(entry.get(), &request, 10), 42);
  // Login fills the request, while Logout sends the entry's iUserID, so the test carries the
  // number over.
  entry->iUserID = 42;
  EXPECT_EQ(soap_->Echo(entry.get(), url_.c_str()), kLoopback);
  EXPECT_EQ(soap_->Register(entry.get(), "", "127.0.0.1", 50006, 1), 0);
  EXPECT_EQ(soap_->Logout(entry.get()), 0);

  std::vector<Json> records = NewRecords(4);
  ASSERT_EQ(records.size(), 4u);
  const char* ops[] = {"login", "echo", "register", "logout"};
  std::set<int64_t> connections;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Find("op")->AsString(), ops[i]);
    connections.insert(records[i].Find("connection")->AsInt());
  }
  // A set drops duplicates, so size 1 means that all four records carry the same connection
  // number.
  EXPECT_EQ(connections.size(), 1u) << "one TCP connection for the four calls";
  EXPECT_EQ(records[3].Find("request")->Find("iUserid")->AsInt(), 42);
  EXPECT_EQ(records[3].Find("request")->Find("cRemoteEndpoint")->AsString(), kLocalEndpoint);

  EXPECT_EQ(PoolOf(*entry).created(), 1u);
  EXPECT_EQ(PoolOf(*entry).pooled(), 1u);
  EXPECT_EQ(entry->numFail(), 0u);
  std::vector<tracecap::Line> lines = tracecap::Since(mark);
  EXPECT_EQ(tracecap::Count(lines, 4000, "SoapContainer::removeFirst created new soap object..."),
            1u);
  // Four calls took a context: login had to create it, and the other three found it in the pool.
  EXPECT_EQ(
      tracecap::Count(lines, 4000, "SoapContainer::removeFirst got soap object from pool...."), 3u);
}

TEST_F(ClSoapTest, EveryCallTracesItsStartAndItsStatus) {
  std::shared_ptr<sConnectEntry> entry = MakeEntry();
  // User 98 makes logout answer 5, and the name "refuse" makes register answer 1. With results
  // other than 0, the "done" line shows that its first number is the call's status and its second
  // the result, as in "done 0, 5".
  entry->iUserID = 98;
  const size_t mark = tracecap::Mark();
  xsd__sLogin request = LoginRequest("operator", kPassword);
  soap_->Login(entry.get(), &request, 10);
  soap_->Register(entry.get(), "refuse", "127.0.0.1", 50006, 1);
  soap_->Logout(entry.get());
  soap_->IsAlive(url_.c_str(), 1);
  soap_->Echo(url_.c_str());
  std::vector<tracecap::Line> lines = tracecap::Since(mark);
  struct Want {
    uint32_t level;
    std::string text;
  } wants[] = {
      {4000, "clSOAP::Login()"},    {3000, "clSOAP::Login() done 0, 42"},
      {4000, "clSOAP::Register()"}, {3000, "clSOAP::Register() done 0, 1"},
      {4000, "clSOAP::Logout()"},   {3000, "clSOAP::Logout() done 0, 5"},
      {4000, "clSOAP::IsAlive()"},  {4000, "clSOAP::IsAlive() done 0, 2"},
      {4000, "clSOAP::Echo()"},     {4000, "clSOAP::Echo() done 0, " + std::to_string(kLoopback)},
  };
  for (const Want& want : wants)
    EXPECT_EQ(tracecap::Count(lines, want.level, want.text), 1u) << want.text;
}

TEST_F(ClSoapTest, RegisterMarksTheEntryAndOnlyAnAcceptedOneGetsAContainer) {
  ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  struct Case {
    const char* name;
    std::string url;
    const char* cpName;
    bool answered;
    int32_t result;  // when answered
    bool container;
    uint32_t fails;
  } cases[] = {
      {"accepted", url_, "", true, 0, true, 0},
      {"refused with 1", url_, "refuse", true, 1, false, 1},
      {"refused connect", closed.url(), "", false, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<sConnectEntry> entry = MakeEntry(c.url);
    const size_t before = server().Records().size();
    // The result mixes two kinds of value: the server's answer when there is one, otherwise the
    // status of the failed call. Both are nonzero on refusal, so zero alone means accepted.
    const int32_t result = soap_->Register(entry.get(), c.cpName, "127.0.0.1", 50007, 1);
    if (c.answered) {
      EXPECT_EQ(result, c.result);
    } else {
      EXPECT_NE(result, 0) << "the call's status";
    }
    // The mark does not mean success. It is set after a refusal and after a failed connect as
    // well, so use the container to tell whether the registration was accepted.
    EXPECT_EQ(entry->bValid.load(), 1u) << "registered however it ended";
    EXPECT_EQ(entry->numFail(), c.fails);
    std::shared_ptr<MTICKET_INTERFACE> container = entry->ticketClient();
    EXPECT_EQ(container != nullptr, c.container);
    // With a container the host notification table is subscribed and has its id.
    if (c.container) {
      // Subscription ids start at 0, and -1 stands for none, so a test for nonzero would be wrong
      // here.
      EXPECT_GE(entry->iGUINotificationID.load(), 0);
    } else {
      EXPECT_EQ(entry->iGUINotificationID.load(), -1);
    }
    if (container) {
      EXPECT_EQ(container->bClient, 1);
      ASSERT_NE(entry->notificationInterface(), nullptr);
      // The entry and its container must share one notification table, not hold two equal ones.
      EXPECT_EQ(entry->notificationInterface().get(),
                container->pfnGetNotificationInterface(container->context));
    } else {
      EXPECT_EQ(entry->notificationInterface(), nullptr);
    }
    // A refused connect left no request on the server, so there is nothing to wait for or compare.
    if (!c.answered) continue;
    std::vector<Json> records = server().WaitForRecords(before + 1);
    ASSERT_EQ(records.size(), before + 1);
    const Json& sent = *records.back().Find("request");
    EXPECT_EQ(sent.Find("cpName")->AsString(), c.cpName);
    EXPECT_EQ(sent.Find("cpIpAddress")->AsString(), "127.0.0.1");
    EXPECT_EQ(sent.Find("iPort")->AsInt(), 50007);
    EXPECT_EQ(sent.Find("iFlag")->AsInt(), 1);
  }
}

TEST_F(ClSoapTest, AFaultAnswerCountsAsAFailureAndItsContextIsFreed) {
  std::shared_ptr<sConnectEntry> entry = MakeEntry();
  entry->iUserID = 99;
  // The entry goes through three logouts in turn: a fault, an answer of 5, then success. The first
  // two raise the failure count to 1 and 2 and lose their contexts; the third sets the count back
  // to 0 and pools its context. The count is therefore of failures in a row, not of a total.
  const int32_t result = soap_->Logout(entry.get());
  EXPECT_EQ(result, SOAP_CLI_FAULT) << "the call's status";
  EXPECT_EQ(entry->numFail(), 1u);
  EXPECT_EQ(PoolOf(*entry).pooled(), 0u);

  entry->iUserID = 98;  // answered 5: the call worked, the logout did not
  EXPECT_EQ(soap_->Logout(entry.get()), 5);
  EXPECT_EQ(entry->numFail(), 2u);
  EXPECT_EQ(PoolOf(*entry).pooled(), 0u);

  entry->iUserID = 42;
  EXPECT_EQ(soap_->Logout(entry.get()), 0);
  EXPECT_EQ(entry->numFail(), 0u);
  EXPECT_EQ(PoolOf(*entry).pooled(), 1u);
}

TEST_F(ClSoapTest, ARefusedConnectFailsFastAndSixOfThemInvalidateTheEntry) {
  ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  std::shared_ptr<sConnectEntry> entry = MakeEntry(closed.url());
  const auto start = Clock::now();
  // This call names a URL and no entry, so it adds nothing to the count that the loop checks.
  EXPECT_EQ(soap_->IsAlive(closed.url().c_str(), 5), 0);
  for (int i = 0; i < 6; ++i) {
    xsd__sLogin request = LoginRequest("operator", kPassword);
    EXPECT_EQ(soap_->Login(entry.get(), &request, 10), 0);
    // The first five failures leave the entry usable; the sixth, at i equal to 5, makes it
    // invalid.
    EXPECT_EQ(entry->isInvalid(), i == 5) << i;
  }
  // Seven calls with time-outs of 5 and 10 seconds end within 2 in total, which they could not if
  // even one waited its time out.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "a refusal waits for no time-out";
}

TEST_F(ClSoapTest, AConnectThatGetsNoAnswerEndsAtItsTimeOut) {
  StalledPort stalled;
  ASSERT_TRUE(stalled.ok());
  const auto start = Clock::now();
  EXPECT_EQ(soap_->IsAlive(stalled.url().c_str(), 1), 0);
  const auto took = Clock::now() - start;
  // The limit is one second; the lower bound sits at 900 ms so that timer rounding does not fail
  // the test, and the upper one leaves room for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(ClSoapTest, LogSoapFaultTracesWhatTheContextHolds) {
  ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  // Each call gets a context copied from the template, because the error stays in the context and
  // is what LogSoapFault reads afterwards. One shared context would hold only the last outcome.
  svc::SoapPtr faulted = svc::CopyForSingleCall(soap_->ClientTemplate());
  int result = 0;
  ASSERT_NE(soap_call_nsquenlar__logout(faulted.get(), url_.c_str(), "", nullptr, 99, result),
            SOAP_OK);
  svc::SoapPtr refused = svc::CopyForSingleCall(soap_->ClientTemplate());
  ASSERT_NE(soap_call_nsquenlar__echo(refused.get(), closed.url().c_str(), "", result), SOAP_OK);
  svc::SoapPtr clean = svc::CopyForSingleCall(soap_->ClientTemplate());

  size_t mark = tracecap::Mark();
  LogSoapFault(faulted.get(), "caller()");
  std::vector<tracecap::Line> lines = tracecap::Since(mark);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 0u);
  // The script's "sender" code comes back under its SOAP 1.1 name, Client, followed by the address
  // in parentheses and the fault string in quotes.
  EXPECT_EQ(lines[0].text,
            "caller() SOAP FAULT: SOAP-ENV:Client(" + url_ + ") -- \"not logged in\"");
  EXPECT_EQ(lines[1].level, 0u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix;
  // the detail's exact markup is left open.
  EXPECT_EQ(lines[1].text.rfind("caller() SOAP Detail: ", 0), 0u);
  EXPECT_NE(lines[1].text.find("user 99"), std::string::npos);

  mark = tracecap::Mark();
  LogSoapFault(refused.get(), "caller()");
  lines = tracecap::Since(mark);
  // No server answered here, so the test asks only for the fault line and accepts a detail line
  // after it.
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.rfind("caller() SOAP FAULT: SOAP-ENV:", 0), 0u)
      << "the code is filled from the error";

  mark = tracecap::Mark();
  LogSoapFault(clean.get(), "caller()");
  // A context without an error and a null context both write nothing, so a caller need not check
  // first.
  LogSoapFault(nullptr, "caller()");
  EXPECT_TRUE(tracecap::Since(mark).empty());
}

TEST_F(ClSoapTest, NoPasswordInAnyTraceLine) {
  ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  const size_t mark = tracecap::Mark();
  // The three users cover an accepted login, a fault and an answer of zeros; the closed port below
  // adds a call that never reaches a server. Every path that could trace the request is thus taken
  // with the same password.
  const char* users[] = {"operator", "faulty", "nobody"};
  for (const char* user : users) {
    std::shared_ptr<sConnectEntry> entry = MakeEntry();
    xsd__sLogin request = LoginRequest(user, kPassword);
    soap_->Login(entry.get(), &request, 10);
  }
  std::shared_ptr<sConnectEntry> unreachable = MakeEntry(closed.url());
  xsd__sLogin request = LoginRequest("operator", kPassword);
  soap_->Login(unreachable.get(), &request, 10);

  std::vector<tracecap::Line> lines = tracecap::Since(mark);
  // Three users and the unreachable entry make 4. Without this count the two checks below would
  // also pass if nothing had been traced at all.
  EXPECT_EQ(tracecap::Count(lines, 4000, "clSOAP::Login()"), 4u) << "the logins were traced";
  EXPECT_EQ(tracecap::CountContaining(lines, kPassword), 0u);
  EXPECT_EQ(tracecap::CountContaining(tracecap::All(), kPassword), 0u);
}

TEST_F(ClSoapTest, ReleaseAllLogsOutWhatIsLoggedInThroughALiveOwner) {
  clConnectList list;
  struct Case {
    const char* name;
    uint32_t user;
    const char* cpName;  // registered with this name; NULL: not registered
    bool ownerGone;
    bool loggedOut;
  } cases[] = {
      {"registered", 11, "", false, true},
      {"registration refused", 12, "refuse", false, true},
      {"not registered", 13, nullptr, false, false},
      {"owner destroyed", 14, "", true, false},
  };
  // Holds the entries beyond releaseAll, which empties the list, so that their state can still be
  // checked.
  std::vector<std::shared_ptr<sConnectEntry>> entries;
  for (const Case& c : cases) {
    // With ownerGone the new clSOAP lives only in this variable and dies at the end of the round;
    // the entry must not keep it alive. The other rows use soap_, which the fixture holds
    // throughout.
    std::shared_ptr<clSOAP> owner = c.ownerGone ? std::make_shared<clSOAP>() : soap_;
    auto entry =
        std::make_shared<sConnectEntry>(url_, owner, std::make_shared<CSoapPoolWithCaching>(1));
    entry->iUserID = c.user;
    if (c.cpName) owner->Register(entry.get(), c.cpName, "127.0.0.1", 50006, 1);
    list.push_back(entry);
    entries.push_back(entry);
  }
  const size_t before = server().Records().size();
  list.releaseAll(clSOAP::LogoutThroughOwner);
  EXPECT_EQ(list.size(), 0u);

  // Registrations were recorded before the baseline, so the two logouts, for 11 and 12, are what
  // is awaited.
  std::vector<Json> records = server().WaitForRecords(before + 2);
  std::set<int64_t> loggedOut;
  for (size_t i = before; i < records.size(); ++i) {
    if (records[i].Find("op")->AsString() == "logout")
      loggedOut.insert(records[i].Find("request")->Find("iUserid")->AsInt());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(loggedOut.count(cases[i].user), cases[i].loggedOut ? 1u : 0u);
    // Every entry is stripped, including those for which no logout was sent.
    EXPECT_EQ(entries[i]->ticketClient(), nullptr);
    EXPECT_EQ(entries[i]->bValid.load(), 0u);
    EXPECT_EQ(entries[i]->soapPool(), nullptr);
  }
}

TEST_F(ClSoapTest, EachCallSetsItsOwnConnectTimeOut) {
  std::shared_ptr<sConnectEntry> entry = MakeEntry();
  CSoapPoolWithCaching& pool = PoolOf(*entry);
  // Borrows the context to read its time-out and puts it back. Without the put, the next call
  // would have to create a new context, and the comparison would no longer be about the same one.
  auto pooledTimeOut = [&pool, this] {
    svc::SoapPtr ctx;
    if (!pool.get(soap_->ClientTemplate(), ctx)) return -1;
    const int timeout = ctx->connect_timeout;
    pool.put(std::move(ctx));
    return timeout;
  };
  xsd__sLogin request = LoginRequest("operator", kPassword);
  ASSERT_EQ(soap_->Login(entry.get(), &request, 10), 42);
  EXPECT_EQ(pooledTimeOut(), 10) << "the login's context keeps its setting in the pool";
  entry->iUserID = 42;
  ASSERT_EQ(soap_->Logout(entry.get()), 0);
  EXPECT_EQ(pooledTimeOut(), 5) << "the next call on it sets its own";
  // Still one context, so both 10 and 5 were read from the same object and the pool did not hand
  // out a fresh one.
  EXPECT_EQ(pool.created(), 1u);
}

TEST(ClSoapOwnAddress, SetOwnAddressKeepsHostPortAndURL) {
  clSOAP engine;
  EXPECT_EQ(engine.OwnURL(), "");
  EXPECT_EQ(engine.Echo(), 0) << "no own URL, no call";
  engine.SetOwnAddress("127.0.0.1", 50007);
  EXPECT_EQ(engine.OwnHost(), "127.0.0.1");
  EXPECT_EQ(engine.OwnPort(), 50007u);
  EXPECT_EQ(engine.OwnURL(), "http://127.0.0.1:50007");
  // Setting the address prepares the listener's context but does not start listening.
  EXPECT_EQ(engine.bListenerRunning.load(), 0u);
  ASSERT_NE(engine.Listener(), nullptr);
  EXPECT_TRUE(engine.Listener()->imode & SOAP_IO_KEEPALIVE);
  EXPECT_TRUE(engine.Listener()->omode & SOAP_ENC_DIME);
  ASSERT_NE(engine.ClientTemplate(), nullptr);
  // Keep-alive is on for the listener and off in the client template, which single-call copies are
  // made from; DIME is on in both.
  EXPECT_FALSE(engine.ClientTemplate()->omode & SOAP_IO_KEEPALIVE);
  EXPECT_TRUE(engine.ClientTemplate()->omode & SOAP_ENC_DIME);
}

TEST(ClSoapHelpers, GetIpAddress) {
  // The address has 9 characters, so 70 spaces make 79 and 71 make 80. The limit applies to the
  // text as passed, spaces included: 79 characters still resolve, 80 are rejected although the
  // address is the same.
  const std::string padded79 = "127.0.0.1" + std::string(70, ' ');
  const std::string padded80 = "127.0.0.1" + std::string(71, ' ');
  struct Case {
    const char* name;
    const char* host;
    const char* want;  // NULL: not resolved
  } cases[] = {
      {"dotted", "10.1.2.3", "10.1.2.3"},
      {"short dotted form", "127.1", "127.0.0.1"},
      {"name", "localhost", "127.0.0.1"},
      {"unknown name", "no-such-host.invalid", nullptr},
      {"79 characters", padded79.c_str(), "127.0.0.1"},
      {"80 characters", padded80.c_str(), nullptr},
      {"NULL", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = GetIpAddress(c.host);
    if (c.want) {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got, c.want) << c.name;
    } else {
      EXPECT_EQ(got, nullptr) << c.name;
    }
  }
  const size_t mark = tracecap::Mark();
  GetIpAddress("10.9.8.7");
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 3000, "GetIpAddress(10.9.8.7)"), 1u);
}

TEST(ClSoapHelpers, IsSameHostComparesWithoutThePort) {
  struct Case {
    const char* callback;
    const char* server;
    bool same;
  } cases[] = {
      {"http://10.0.0.1:50006", "http://10.0.0.1:8080", true},
      {"http://10.0.0.1:50006", "http://10.0.0.2:50006", false},
      {"http://10.0.0.1:50006", "http://LocalHost:8080", true},
      {"http://10.0.0.1:50006", "http://127.0.0.1:1", true},
      {"http://10.0.0.1:50006", "http://127.0.0.2:1", false},
      {"http://10.0.0.1:50006", "http://10.0.0.1", false},  // cut at the scheme's colon
      {"no-colon", "no-colon", true},
      {nullptr, "http://127.0.0.1:1", false},
      {"http://10.0.0.1:1", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameHost(c.callback, c.server), c.same)
        << (c.callback ? c.callback : "NULL") << " / " << (c.server ? c.server : "NULL");
  }
}

TEST(ClSoapHelpers, FormatEndpoint) {
  EXPECT_EQ(FormatEndpoint("10.0.0.1", 50006), "http://10.0.0.1:50006");
  // Port 0 is written out like any other; the function does not drop it.
  EXPECT_EQ(FormatEndpoint("host", 0), "http://host:0");
}

}  // namespace
