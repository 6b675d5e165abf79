// The push path with everything at once, for ThreadSanitizer: two servers'
// connections (two job server processes, two logins, two listeners) take
// pushes, in-process calls and the job servers' own call-backs, while host
// threads read the same tickets through the container table and the host's
// callbacks run on the request threads.
//
// Each ticket has one pusher that counts up, so every reader must see its
// value never go down, and each push must reach the host once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"

namespace {

using handlertest::Caller;
using handlertest::kJob;
using handlertest::kPercent;
using handlertest::Reply;
using handlertest::Session;
using handlertest::Stream;

constexpr int32_t kInProcess = 1;   // the ticket that in-process calls push into
constexpr int32_t kCalledBack = 2;  // the ticket that the job server pushes into
constexpr int kInProcessPushes = 60;
constexpr int kCallBacks = 15;
constexpr int kReadersPerSession = 2;

struct Peer {
  std::unique_ptr<js::JobServerProcess> server;
  Session session;
};

// Pushes 1..count into `id`, one request each; the number that answered 1.
int PushInProcess(const Session& s, int32_t id, int count) {
  const Caller caller(s.listenerUrl());
  int taken = 0;
  for (int i = 1; i <= count; ++i) {
    const std::string data = Stream().Int(kPercent, i).bytes();
    const Reply reply = caller.SetMultipar(s.serverUrl().c_str(), kJob, id, &data, i % 2 == 0);
    taken += reply.status == SOAP_OK && reply.result == 1;
  }
  return taken;
}

int PushByCallBack(js::JobServerProcess& server, const Session& s, int32_t id, int count) {
  int taken = 0;
  for (int i = 1; i <= count; ++i) {
    js::Json args = js::Json::MakeObject();
    args.Set("cRemoteEndpoint", s.serverUrl());
    args.Set("iTicketType", kJob);
    args.Set("iTicketId", id);
    args.Set("data", handlertest::Block(Stream().Int(kPercent, i).bytes(), true));
    const Reply reply = handlertest::CallBack(server, "setmultipar-bs", s.listenerUrl(), args);
    taken += reply.status == SOAP_OK && reply.result == 1;
  }
  return taken;
}

TEST(PushRaceTest, TwoConnectionsTakePushesWhileTheHostReads) {
  Peer peers[2];
  for (Peer& peer : peers) {
    peer.server = std::make_unique<js::JobServerProcess>(handlertest::LoginScript());
    ASSERT_TRUE(testsupport::Started(*peer.server));
    ASSERT_NO_FATAL_FAILURE(peer.session.Open(*peer.server));
    for (const int32_t id : {kInProcess, kCalledBack}) {
      ASSERT_TRUE(peer.session.OpenTicket(kJob, id));
      ASSERT_TRUE(peer.session.Store(kJob, id, kPercent, 0));
    }
    peer.session.calls().Clear();
  }
  ASSERT_NE(peers[0].session.id(), peers[1].session.id());

  std::atomic<bool> done{false};
  std::atomic<int> wentDown{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (Peer& peer : peers)
    for (int r = 0; r < kReadersPerSession; ++r)
      readers.emplace_back([&, s = &peer.session] {
        int32_t last[2] = {0, 0};
        while (!done) {
          for (int k = 0; k < 2; ++k) {
            const std::optional<int32_t> v =
                s->Int(kJob, k == 0 ? kInProcess : kCalledBack, kPercent);
            if (!v) continue;
            if (*v < last[k]) ++wentDown;
            last[k] = *v;
            ++reads;
          }
        }
      });

  int taken[2][2] = {};
  std::vector<std::thread> pushers;
  for (int p = 0; p < 2; ++p) {
    pushers.emplace_back(
        [&, p] { taken[p][0] = PushInProcess(peers[p].session, kInProcess, kInProcessPushes); });
    pushers.emplace_back([&, p] {
      taken[p][1] = PushByCallBack(*peers[p].server, peers[p].session, kCalledBack, kCallBacks);
    });
  }
  for (std::thread& t : pushers) t.join();
  done = true;
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(wentDown.load(), 0) << "a reader saw a value go down";
  EXPECT_GT(reads.load(), 0);
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE("connection " + std::to_string(p));
    const Session& s = peers[p].session;
    EXPECT_EQ(taken[p][0], kInProcessPushes);
    EXPECT_EQ(taken[p][1], kCallBacks);
    EXPECT_EQ(s.Int(kJob, kInProcess, kPercent), kInProcessPushes);
    EXPECT_EQ(s.Int(kJob, kCalledBack, kPercent), kCallBacks);
    int perTicket[2] = {0, 0};
    for (const handlertest::HostCalls::Value& v : peers[p].session.calls().values()) {
      EXPECT_EQ(v.connectId, s.id()) << "only its own connection's pushes";
      if (v.event == GUINOTIFICATION_SETPARAMETER && v.text == kPercent)
        ++perTicket[v.ticketId == kInProcess ? 0 : 1];
    }
    EXPECT_EQ(perTicket[0], kInProcessPushes);
    EXPECT_EQ(perTicket[1], kCallBacks);
  }
}

}  // namespace
