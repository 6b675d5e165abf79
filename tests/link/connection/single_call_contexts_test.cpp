// The kept one-call contexts: a kept context makes the same one-shot call as
// a fresh copy (a connection of its own, closed afterwards, its own
// time-outs), only a clean one is kept, and no more than the limit.
#include "link/connection/single_call_contexts.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/client/soap_call.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"

namespace {

// Each test builds its own SingleCallContexts and drives it mostly through SoapCall::Fresh, so its
// counters start at zero. Reuse shows as created() standing still while calls go on, and a
// returned context shows in kept(). The server's echo records give the view from the other end:
// which connection carried each call.
class SingleCallContextsTest : public testsupport::JobServerTest<SingleCallContextsTest> {
 public:
  static std::vector<std::string> Script() { return {}; }

 protected:
  // An echo through a fresh call of `contexts`; its status, the answer in
  // `result`.
  static int Echo(SingleCallContexts& contexts, const std::string& url, int& result) {
    // Cleared first, so a call that fails before an answer arrives cannot leave the previous
    // call's value to be taken for its own.
    result = 0;
    return SoapCall::Fresh(contexts, url.c_str()).Run([&](soap* ctx, const char* to, char*) {
      return soap_call_nsquenlar__echo(ctx, to, "", result);
    });
  }

  // The connection numbers of the server's echo records from `first` on.
  static std::vector<int64_t> EchoConnections(size_t first, size_t count) {
    // Waits for the records up to first + count, then keeps the echoes only. The list can be
    // shorter than count when other operations were recorded, so the caller checks its size before
    // using it.
    std::vector<js::Json> records = server().WaitForRecords(first + count);
    std::vector<int64_t> connections;
    for (size_t i = first; i < records.size(); ++i) {
      const js::Json* op = records[i].Find("op");
      if (op && op->AsString() == "echo")
        connections.push_back(records[i].Find("connection")->AsInt());
    }
    return connections;
  }
};

TEST_F(SingleCallContextsTest, AKeptContextMakesEachCallOnAConnectionOfItsOwnAndClosesIt) {
  SingleCallContexts contexts(svc::NewClientTemplate());
  ASSERT_NE(contexts.tmpl(), nullptr);
  // The server may already hold records, so this count is the index of the first one that the
  // calls below add.
  const size_t before = server().Records().size();
  constexpr int kCalls = 3;
  for (int i = 0; i < kCalls; ++i) {
    int result = 0;
    ASSERT_EQ(Echo(contexts, server().url(), result), SOAP_OK) << "call " << i;
    // The address as a number with the first byte highest: 127 * 2^24 + 1 = 0x7f000001.
    EXPECT_EQ(result, 0x7f000001) << "the server saw 127.0.0.1";
    EXPECT_EQ(contexts.kept(), 1u);
  }
  EXPECT_EQ(contexts.created(), 1u) << "one copy served every call";

  const std::vector<int64_t> connections = EchoConnections(before, kCalls);
  ASSERT_EQ(connections.size(), static_cast<size_t>(kCalls));
  // A set drops repeats, so its size is 3 only if all three numbers differ; connections 4, 4, 5
  // would give 2.
  EXPECT_EQ(std::set<int64_t>(connections.begin(), connections.end()).size(),
            static_cast<size_t>(kCalls))
      << "every call connected anew";

  svc::SoapPtr kept = contexts.take();
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(soap_valid_socket(kept->socket)) << "its connection was closed";
  EXPECT_EQ(kept->keep_alive, 0);
  EXPECT_STREQ(kept->host, "") << "nothing of the last peer stays";
  // Port and path are compared with the template's because a reset context must look like a new
  // copy, whatever defaults the template carries.
  EXPECT_EQ(kept->port, contexts.tmpl()->port);
  EXPECT_STREQ(kept->path, contexts.tmpl()->path);
  // With MSG_NOSIGNAL a send to a peer that has closed gives an error instead of a SIGPIPE, which
  // would by default end the process.
  EXPECT_EQ(kept->socket_flags, MSG_NOSIGNAL);
  EXPECT_NE(kept->omode & SOAP_ENC_DIME, 0);
  // Keep-alive must be off in both modes, or gSOAP could hold the socket open after the call; the
  // DIME flag has to survive the reset.
  EXPECT_EQ(kept->omode & SOAP_IO_KEEPALIVE, 0);
  EXPECT_EQ(kept->imode & SOAP_IO_KEEPALIVE, 0);
}

TEST_F(SingleCallContextsTest, AFailedCallsContextIsFreedAndTheNextCallGetsANewCopy) {
  SingleCallContexts contexts(svc::NewClientTemplate());
  testsupport::ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  int result = 0;
  // Nothing listens on the port, so the connect fails and leaves its error in the context.
  EXPECT_NE(Echo(contexts, closed.url(), result), SOAP_OK);
  EXPECT_EQ(contexts.kept(), 0u) << "a context with an error is not kept";
  EXPECT_EQ(contexts.created(), 1u);
  ASSERT_EQ(Echo(contexts, server().url(), result), SOAP_OK);
  EXPECT_EQ(result, 0x7f000001);
  // The failed call left nothing to reuse, so this call had to make the second copy, which is kept
  // because it succeeded.
  EXPECT_EQ(contexts.created(), 2u);
  EXPECT_EQ(contexts.kept(), 1u);
}

TEST_F(SingleCallContextsTest, AKeptContextGetsTheTimeOutsOfItsOwnCall) {
  SingleCallContexts contexts(svc::NewClientTemplate());
  struct Seen {
    // The exchange limit starts at -1 because 0 is a value the first call really sets; a callback
    // that never ran would then not pass for it.
    int connect = 0, send = 0, recv = 0, exchange = -1;
  };
  // The callback sends nothing: it copies the time-outs out of the context and returns SOAP_OK, so
  // the context stays without an error and is kept for the second call.
  auto look = [](Seen& seen) {
    return [&seen](soap* ctx, const char*, char*) {
      seen = {ctx->connect_timeout, ctx->send_timeout, ctx->recv_timeout, ctx->transfer_timeout};
      return SOAP_OK;
    };
  };
  Seen first, second;
  SoapCall::Fresh(contexts, "http://127.0.0.1:9")
      .ConnectTimeout(1)
      .ExchangeLimit(0)
      .Run(look(first));
  ASSERT_EQ(contexts.kept(), 1u);
  // This call sets no time-outs. Values left over from the first would show as a connect time-out
  // of 1 and an exchange limit of 0 instead of the defaults.
  SoapCall::Fresh(contexts, "http://127.0.0.1:9").Run(look(second));
  EXPECT_EQ(contexts.created(), 1u) << "the second call ran on the kept context";
  EXPECT_EQ(first.connect, 1);
  EXPECT_EQ(first.exchange, 0);
  EXPECT_EQ(second.connect, svc::kConnectTimeout);
  EXPECT_EQ(second.send, svc::kIoTimeout);
  EXPECT_EQ(second.recv, svc::kIoTimeout);
  EXPECT_EQ(second.exchange, svc::kIoTimeout) << "the 60 s limit of the whole exchange holds";
}

TEST_F(SingleCallContextsTest, NoMoreThanTheLimitIsKeptAndNoTemplateGivesNoContext) {
  SingleCallContexts contexts(svc::NewClientTemplate());
  std::vector<svc::SoapPtr> taken;
  // All contexts are held at the same time, so no take can be served by an earlier one and each
  // must make a copy. Giving them all back then offers two more than the limit.
  for (size_t i = 0; i < SingleCallContexts::kKept + 2; ++i) {
    taken.push_back(contexts.take(2));
    ASSERT_NE(taken.back(), nullptr);
    EXPECT_EQ(taken.back()->connect_timeout, 2);
  }
  EXPECT_EQ(contexts.created(), SingleCallContexts::kKept + 2);
  for (svc::SoapPtr& ctx : taken) contexts.give(std::move(ctx));
  EXPECT_EQ(contexts.kept(), SingleCallContexts::kKept);

  SingleCallContexts none(nullptr);
  EXPECT_EQ(none.take(), nullptr);
  SoapCall call = SoapCall::Fresh(none, server().url().c_str());
  bool ran = false;
  // Without a context Run returns kNoContext and must not enter the callback, which would
  // otherwise work on a null soap pointer.
  EXPECT_EQ(call.Run([&](soap*, const char*, char*) {
    ran = true;
    return SOAP_OK;
  }),
            kNoContext);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(call.HadContext());
}

TEST_F(SingleCallContextsTest, ThreadsShareTheKeptContextsWithoutMixingThemUp) {
  SingleCallContexts contexts(svc::NewClientTemplate());
  constexpr int kThreads = 4;
  constexpr int kCalls = 15;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        int result = 0;
        // Each thread has its own result, so a wrong address here would mean that calls got into
        // each other's context. Failures are only counted, and checked once after the join.
        if (Echo(contexts, server().url(), result) != SOAP_OK || result != 0x7f000001) ++failed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  // At most four calls run at once, so four copies are enough for all 60; a fifth would mean a
  // returned context was not reused.
  EXPECT_LE(contexts.created(), static_cast<uint32_t>(kThreads));
  EXPECT_LE(contexts.kept(), SingleCallContexts::kKept);
}

}  // namespace
