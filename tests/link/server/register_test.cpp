// register as a peer sends it to the listener: flag 1 and a port make a
// connection entry for the caller's own address (never the one it claims),
// which the library echoes and leaves unregistered, so that the ticket
// handlers refuse it; a valid entry of the same URL is never touched; ports
// outside 1..65535 and other flags make nothing; and at most 64 entries made
// this way exist, the oldest unregistered one going first.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "link/connection/connect_list.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/trace_capture.h"

namespace {

using handlertest::Caller;
using handlertest::Reply;

std::string LocalUrl(int64_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// The list is searched by the URL's text. The shared pointer keeps the entry alive for the test
// even if the list drops it meanwhile; null means that no entry has this URL.
std::shared_ptr<sConnectEntry> Find(const std::string& url) {
  return clConnectList::getInstance()->findEndpoint(url.c_str());
}

// The list is one for the whole process and also holds the session's own connection, so the tests
// compare this count with an earlier one, not with a fixed number.
size_t Entries() { return clConnectList::getInstance()->size(); }

// The echo requests that `server` has recorded.
size_t Echoes(const js::JobServerProcess& server) {
  size_t n = 0;
  // A record without an op counts as none: the first Find keeps AsString from being called through
  // a null pointer. Each match adds true, which is 1.
  for (const js::Json& record : server.Records())
    n += record.Find("op") && record.Find("op")->AsString() == "echo";
  return n;
}

class RegisterTest : public testsupport::JobServerTest<RegisterTest> {
 public:
  static std::vector<std::string> Script() { return handlertest::LoginScript(); }

 protected:
  void SetUp() override {
    // A fatal failure inside a called function returns from that function alone; the macro makes
    // SetUp return too, so no session is opened on a server that did not start.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(session_.Open(server()));
  }

  Reply Register(int32_t port, int32_t flag, const char* claimed = "127.0.0.1") {
    return Caller(session_.listenerUrl()).Register(port, flag, claimed);
  }

  // A ticket request naming `url` from 127.0.0.1.
  Reply Clear(const std::string& url) {
    // The call takes a char* that is not const, so it gets a copy, which lives until Run returns.
    std::string endpoint = url;
    return Caller(session_.listenerUrl()).Run([&](soap* c, const char* to, int& result) {
      return soap_call_nsquenlar__s_op_clear(c, to, "", endpoint.data(), 3, 1, result);
    });
  }

  handlertest::Session session_;
};

TEST_F(RegisterTest, FlagOneMakesAnUnregisteredEntryForTheCallerAndEchoesIt) {
  js::JobServerProcess peer;
  ASSERT_TRUE(testsupport::Started(peer));
  const size_t before = Entries();

  // Other flags do nothing, however often.
  for (const int32_t flag : {0, 2, -1}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    const size_t mark = tracecap::Mark();
    const Reply reply = Register(peer.port(), flag);
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 4000,
                              "nsquenlar__register(" + std::to_string(flag) + ")"),
              1u);
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Find(peer.url()), nullptr);
  }

  // The claimed address is not where the entry points.
  const size_t mark = tracecap::Mark();
  const Reply reply = Register(peer.port(), 1, "127.0.0.3");
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 4000, "nsquenlar__register(1)"), 1u);
  EXPECT_EQ(Entries(), before + 1);
  EXPECT_EQ(Find("http://127.0.0.3:" + std::to_string(peer.port())), nullptr);
  std::shared_ptr<sConnectEntry> made = Find(peer.url());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->cRemoteEndpoint, peer.url());
  EXPECT_EQ(made->bValid.load(), 0u) << "not registered";

  // The echo reaches the peer, and the entry learns its callback URL.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The reply does not wait for the echo, so both effects are polled for, up to five seconds.
  // Running out of time is no failure here; the two checks after the loop report which effect did
  // not come.
  while ((Echoes(peer) == 0 || made->localEndpoint().empty()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Echoes(peer), 1u) << "one echo, none for the other flags";
  EXPECT_EQ(made->localEndpoint(), session_.listenerUrl());

  // The ticket handlers refuse it.
  EXPECT_TRUE(Clear(peer.url()).Refused());
  EXPECT_EQ(made->bValid.load(), 0u);
  EXPECT_EQ(peer.Finish(), 0);
}

TEST_F(RegisterTest, ARegisterForTheLiveConnectionChangesNothing) {
  // Holding the entry itself lets the later lookup compare pointers: a new entry with the same URL
  // and state would still fail the test.
  std::shared_ptr<sConnectEntry> live = session_.entry();
  ASSERT_NE(live, nullptr);
  const std::string local = live->localEndpoint();
  const size_t before = Entries();
  const Reply reply = Register(server().port(), 1);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Find(session_.serverUrl()), live) << "the same entry";
  EXPECT_FALSE(live->isInvalid());
  EXPECT_EQ(live->bValid.load(), 1u);
  EXPECT_EQ(live->localEndpoint(), local);
  EXPECT_NE(live->ticketClient(), nullptr);
  // Still served.
  const Reply cleared = Clear(session_.serverUrl());
  EXPECT_EQ(cleared.status, SOAP_OK) << cleared;
}

TEST_F(RegisterTest, PortsOutside1To65535AreIgnored) {
  struct Row {
    int32_t port;
    bool made;
  };
  // The rows take both sides of each limit. Cut to 16 bits, 70000 would become 4464, and -1 and
  // INT_MAX would become 65535, so a range check made after such a cut would let them add an
  // entry.
  const Row rows[] = {{0, false},       {-1, false},      {65536, false}, {70000, false},
                      {INT_MIN, false}, {INT_MAX, false}, {1, true},      {65535, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("port " + std::to_string(row.port));
    const size_t before = Entries();
    const Reply reply = Register(row.port, 1);
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, 0);
    // The reply is the same for every row, so the list alone shows whether the port was accepted.
    EXPECT_EQ(Entries(), before + (row.made ? 1 : 0));
    EXPECT_EQ(Find(LocalUrl(row.port)) != nullptr, row.made);
  }
}

TEST_F(RegisterTest, The65thPeerMadeEntryErasesTheOldestUnregisteredOne) {
  constexpr uint32_t kCount = 66;
  const uint32_t base = testsupport::FreeBasePort(kCount);
  ASSERT_NE(base, 0u);
  auto url = [&](uint32_t i) { return LocalUrl(base + i); };
  for (uint32_t i = 0; i < 64; ++i) {
    const Reply reply = Register(static_cast<int32_t>(base + i), 1);
    ASSERT_EQ(reply.status, SOAP_OK) << i << " " << reply;
    ASSERT_NE(Find(url(i)), nullptr) << i;
  }
  // Checked again once all are in: the loop above sees each entry just after its own register, not
  // whether a later one pushed it out.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_NE(Find(url(i)), nullptr) << "all 64 stay, " << i;
  const size_t full = Entries();

  for (uint32_t next = 64; next < kCount; ++next) {
    SCOPED_TRACE("register " + std::to_string(next + 1));
    ASSERT_EQ(Register(static_cast<int32_t>(base + next), 1).status, SOAP_OK);
    EXPECT_EQ(Entries(), full);
    EXPECT_NE(Find(url(next)), nullptr);
    // With next = 64 entry 0 is gone and 1 to 64 stay; with next = 65 entries 0 and 1 are gone.
    // next is at least 64, so the unsigned subtraction cannot wrap.
    for (uint32_t i = 0; i < next; ++i)
      EXPECT_EQ(Find(url(i)) != nullptr, i > next - 64) << "entry " << i;
  }
  // This connection was opened in SetUp, before the peer-made entries, so going by age alone would
  // have erased it first.
  std::shared_ptr<sConnectEntry> live = Find(session_.serverUrl());
  ASSERT_NE(live, nullptr) << "a registered connection is never the one that goes";
  EXPECT_EQ(live->bValid.load(), 1u);
}

TEST_F(RegisterTest, APeerMadeEntryDoesNotKeepTheHostFromLoggingInToThatServer) {
  js::JobServerProcess peer(handlertest::LoginScript());
  ASSERT_TRUE(testsupport::Started(peer));
  // The peer registers before the host logs in to it.
  const Reply reply = Register(peer.port(), 1);
  ASSERT_EQ(reply.status, SOAP_OK) << reply;
  std::shared_ptr<sConnectEntry> made = Find(peer.url());
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->bValid.load(), 0u);

  handlertest::Session second;
  ASSERT_NO_FATAL_FAILURE(second.Open(peer)) << "an unregistered entry is no connection";
  std::shared_ptr<sConnectEntry> live = Find(peer.url());
  ASSERT_NE(live, nullptr);
  // It does not matter here whether the login took over the earlier entry or put in another; the
  // lookup must return the one that the session holds.
  EXPECT_EQ(live, second.entry()) << "the login's entry is the one found";
  EXPECT_EQ(live->bValid.load(), 1u);
}

}  // namespace
