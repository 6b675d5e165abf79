// The call runner: where a call's context comes from decides what it counts
// towards its connection's failures, and every context it hands a call is
// prepared the same way.
#include "link/client/soap_call.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/connection/soap_pool.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"

namespace {

// The scripted server answers an echo with 7, while Echo stores 0 before it calls, so a test can
// tell a real answer from a call that never got one. Entry supplies the connection whose failure
// count and pool the tests read, and template_ is what each context is made from.
class SoapCallTest : public testsupport::JobServerTest<SoapCallTest> {
 public:
  static std::vector<std::string> Script() { return {R"({"op":"echo","answer":{"result":7}})"}; }

 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp only leaves that function. Without this wrapper the code
    // below would run on with a server that did not start.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    template_ = svc::NewClientTemplate();
    ASSERT_NE(template_, nullptr);
  }

  // Each call replaces pool_, so pool_ belongs to the entry made last. A test with two entries can
  // check only the second one's pool.
  std::shared_ptr<sConnectEntry> Entry(const std::string& url) {
    pool_ = std::make_shared<CSoapPoolWithCaching>(2);
    auto entry = std::make_shared<sConnectEntry>(url, std::weak_ptr<clSOAP>(), pool_);
    entry->setLocalEndpoint("http://127.0.0.1:50006");
    return entry;
  }

  // An echo through `call`; what it answered in `result`.
  static int Echo(SoapCall call, int& result) {
    // Cleared first so that an answer left by an earlier call cannot pass for this one's.
    result = 0;
    return call.Run([&](soap* ctx, const char* url, char*) {
      return soap_call_nsquenlar__echo(ctx, url, "", result);
    });
  }

  svc::SoapPtr template_;
  std::shared_ptr<CSoapPoolWithCaching> pool_;
};

// Two counted calls to a closed port bring the count to 2. An uncounted and a fresh call to the
// same port then fail as well, and the count must stay at 2.
TEST_F(SoapCallTest, OnlyCountedCallsCountAndASuccessResetsTheCount) {
  testsupport::ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  auto refused = Entry(closed.url());
  int result;
  EXPECT_NE(Echo(SoapCall::Counted(*refused, template_.get()), result), SOAP_OK);
  EXPECT_NE(Echo(SoapCall::Counted(*refused, template_.get()), result), SOAP_OK);
  EXPECT_EQ(refused->numFail(), 2u);
  EXPECT_NE(Echo(SoapCall::Uncounted(*refused, template_.get(), closed.url().c_str()), result),
            SOAP_OK);
  EXPECT_NE(Echo(SoapCall::Fresh(template_.get(), closed.url().c_str()), result), SOAP_OK);
  EXPECT_EQ(refused->numFail(), 2u) << "uncounted and fresh calls leave the count";

  auto served = Entry(server().url());
  // Marks the entry as failing first, so the 0 expected below has to come from the successful call
  // and not from a new entry's starting value.
  served->setFail(true);
  ASSERT_EQ(Echo(SoapCall::Counted(*served, template_.get()), result), SOAP_OK);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(served->numFail(), 0u);
  EXPECT_EQ(pool_->pooled(), 1u) << "a successful counted call pools its context";
}

TEST_F(SoapCallTest, TheCallDecidesWhatCountsAsSuccess) {
  auto entry = Entry(server().url());
  int result = 0;
  // The second callable judges the call after it has run. The echo stores 7, so `result == 0` is
  // false: Run still returns SOAP_OK, but the entry gets a failure and the context stays out of
  // the pool.
  const int status =
      SoapCall::Counted(*entry, template_.get())
          .Run([&](soap* ctx, const char* url,
                   char*) { return soap_call_nsquenlar__echo(ctx, url, "", result); },
               [&](int) { return result == 0; });
  EXPECT_EQ(status, SOAP_OK);
  EXPECT_EQ(entry->numFail(), 1u) << "an answer the call refuses counts as a failure";
  EXPECT_EQ(pool_->pooled(), 0u) << "and its context is not pooled";
}

TEST_F(SoapCallTest, NoContextMeansNoCallAndCountsOnlyWhenCounted) {
  auto entry = Entry(server().url());
  // All cases share one entry, so `fails` is the running total and not the case's own share. The
  // counted case raises it to 1 and the other two must leave it there, which makes the order of
  // the rows matter.
  struct Case {
    const char* name;
    SoapCall call;
    uint32_t fails;
  } cases[] = {
      {"counted", SoapCall::Counted(*entry, nullptr), 1},
      {"uncounted", SoapCall::Uncounted(*entry, nullptr, "http://127.0.0.1:1"), 1},
      {"fresh", SoapCall::Fresh(nullptr, "http://127.0.0.1:1"), 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ran = false;
    EXPECT_EQ(c.call.Run([&](soap*, const char*, char*) {
      ran = true;
      return SOAP_OK;
    }),
              kNoContext);
    // A null template yields no context, and Run must then return kNoContext without entering the
    // callable, which would otherwise be handed a null context.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(c.call.HadContext());
    EXPECT_EQ(entry->numFail(), c.fails);
  }
}

TEST_F(SoapCallTest, EveryContextIsPreparedForItsCall) {
  auto entry = Entry(server().url());
  // A pooled context whose previous call set other time-outs.
  svc::SoapPtr used = svc::CopyForKeptCall(template_.get(), 1);
  ASSERT_NE(used, nullptr);
  used->send_timeout = used->recv_timeout = 3;
  // This is the only context in the new pool when the first counted call below runs, so the
  // time-outs of 3 would show up in `pooled` if reuse did not set them again.
  pool_->put(std::move(used));
  struct Seen {
    int connect, send, recv, exchange;
    std::string url, local;
  };
  // Builds a callable that sends nothing and copies the settings out while the context is still in
  // hand. A null url or local is replaced by text, because a std::string must not be built from a
  // null pointer.
  auto look = [](Seen& seen) {
    return [&seen](soap* ctx, const char* url, char* local) {
      seen = {ctx->connect_timeout,  ctx->send_timeout,  ctx->recv_timeout,
              ctx->transfer_timeout, url ? url : "",     local ? local : "(null)"};
      return SOAP_OK;
    };
  };
  Seen pooled, longer, fresh, streamed;
  SoapCall::Counted(*entry, template_.get()).Run(look(pooled));
  SoapCall::Counted(*entry, template_.get()).ConnectTimeout(10).Run(look(longer));
  SoapCall::Fresh(template_.get(), "http://127.0.0.1:9").ConnectTimeout(-1).Run(look(fresh));
  SoapCall::Counted(*entry, template_.get()).ExchangeLimit(0).Run(look(streamed));
  EXPECT_EQ(pooled.exchange, svc::kIoTimeout) << "a call without a file ends in 60 s in all";
  EXPECT_EQ(streamed.exchange, 0) << "a streaming call keeps only the per-read limit";
  EXPECT_EQ(pooled.connect, svc::kConnectTimeout);
  EXPECT_EQ(pooled.send, svc::kIoTimeout);
  EXPECT_EQ(pooled.recv, svc::kIoTimeout);
  EXPECT_EQ(pooled.url, server().url());
  EXPECT_EQ(pooled.local, "http://127.0.0.1:50006");
  EXPECT_EQ(longer.connect, 10);
  EXPECT_EQ(fresh.connect, svc::kConnectTimeout) << "a timeout below 1 keeps the default";
  EXPECT_EQ(fresh.url, "http://127.0.0.1:9");
  // A fresh call is given no entry, so there is no local endpoint to pass on.
  EXPECT_EQ(fresh.local, "(null)");
}

// A peer that answers a request with an HTTP header and then one byte a
// second, for as long as the connection lasts.
class DrippingPeer {
 public:
  // Binds to port 0, lets the system choose a free port and reads it back with getsockname. The
  // socket already listens before the thread starts, so a client may connect before accept is
  // reached.
  DrippingPeer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // On failure port_ stays 0 and no thread exists, which is why the destructor asks joinable()
    // before it joins.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      const int peer = accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      char request[4096];
      (void)recv(peer, request, sizeof request, 0);
      // The header promises 100000 bytes and the loop sends at most 30, so the client can never
      // see a complete body.
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n";
      // MSG_NOSIGNAL turns a write to a closed connection into an error return. Otherwise SIGPIPE
      // would end the test program once the client hangs up.
      bool open = send(peer, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (int i = 0; open && i < 30 && !stop_; ++i) {
        open = send(peer, " ", 1, MSG_NOSIGNAL) == 1;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      close(peer);
    });
  }
  // The shutdown wakes a thread still blocked in accept, and stop_ ends the drip after at most one
  // more sleep of a second. The descriptor is closed only after the join, so the thread cannot use
  // a number that has been given to something else.
  ~DrippingPeer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// With a byte every second a per-read limit longer than that keeps starting anew, and only the
// limit of 2 on the whole exchange can end the call.
TEST_F(SoapCallTest, AnAnswerThatDripsEndsAtTheExchangeLimit) {
  DrippingPeer peer;
  int result = 0;
  const auto start = std::chrono::steady_clock::now();
  const int status =
      SoapCall::Fresh(template_.get(), peer.url().c_str()).ExchangeLimit(2).Run(
          [&](soap* ctx, const char* url, char*) {
            return soap_call_nsquenlar__echo(ctx, url, "", result);
          });
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_NE(status, SOAP_OK);
  EXPECT_LT(took, std::chrono::seconds(6)) << "the drip does not hold the call";
  // The lower bound shows that the call really waited on the drip and did not fail at once, for
  // example on a refused connection. The upper bound of 6 s lies far below the 30 s the peer could
  // go on.
  EXPECT_GE(took, std::chrono::milliseconds(1500));
}

}  // namespace
