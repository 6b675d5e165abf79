// The callback listener against real peers: the bind of the first free port,
// keep-alive serving on one request thread, concurrent connections, peers
// that send garbage or break off, the stop with connections still open, and
// a new listener on the same port right after a stop.
//
// Every test binds from a base port that it finds free below the ephemeral
// range, far from the production range 50006..50026.
#include "link/server/listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/jobserver/job_server_process.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/raw_request.h"
#include "tests/support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// A listening IPv4 socket on every local address, or none (fd -1).
class PortBlocker {
 public:
  explicit PortBlocker(uint32_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 1) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~PortBlocker() {
    if (fd_ >= 0) close(fd_);
  }
  PortBlocker(const PortBlocker&) = delete;
  PortBlocker& operator=(const PortBlocker&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A connected loopback socket, closed with the object.
class RawPeer {
 public:
  explicit RawPeer(uint32_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
  }
  ~RawPeer() { Close(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool Ok() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int LocalPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    return getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 ? ntohs(addr.sin_port)
                                                                           : 0;
  }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads until `done` holds for what came so far, the peer closes, or the
  // time-out passes; what came.
  template <class Done>
  std::string ReadUntil(Done done, seconds timeout = seconds(5)) {
    const auto deadline = Clock::now() + timeout;
    while (!done(received_) && !closed_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) break;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<size_t>(n));
    }
    return received_;
  }
  // Whether the listener closed the connection (within the time-out).
  bool ClosedByPeer(seconds timeout = seconds(5)) {
    ReadUntil([](const std::string&) { return false; }, timeout);
    return closed_;
  }

 private:
  int fd_;
  std::string received_;
  bool closed_ = false;
};

// A HEAD request: answered with 200 and no body, keep-alive untouched.
constexpr const char* kHead = "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// One HTTP request whose body is an envelope with `body` in the service
// namespace (prefix "q").
using testsupport::PlainRequest;

// The object that served contexts name as their `user`; tells when it goes,
// which is when the last thread that could reach it has let go.
class Owner final : public IListenerOwner {
 public:
  struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    bool gone = false;
    // A request thread sets `gone` under the lock, so reads take it too.
    bool Gone() {
      std::lock_guard<std::mutex> hold(lock);
      return gone;
    }
    bool WaitGone(seconds timeout) {
      std::unique_lock<std::mutex> hold(lock);
      return changed.wait_for(hold, timeout, [this] { return gone; });
    }
  };
  explicit Owner(std::shared_ptr<Watch> watch) : watch_(std::move(watch)) {}
  ~Owner() override {
    std::lock_guard<std::mutex> hold(watch_->lock);
    watch_->gone = true;
    watch_->changed.notify_all();
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  uint32_t GetApplicationType() const override { return 2; }
  clFOLDER_VARIABLES* FolderVariables() const override { return nullptr; }
  std::shared_ptr<sConnectEntry> RegisterPeer(const std::string&, uint32_t) override {
    return nullptr;
  }

 private:
  std::shared_ptr<Watch> watch_;
};

// Whether `text` at `at` holds a decimal number; moves `at` past it.
bool SkipNumber(const std::string& text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at > start;
}

// Whether `text` at `at` holds `word`; moves `at` past it.
bool SkipWord(const std::string& text, size_t& at, const std::string& word) {
  if (text.compare(at, word.size(), word) != 0) return false;
  at += word.size();
  return true;
}

// The accept trace lines of connections from the loopback port `peerPort`:
// "SOAP Thread <n> accepts socket <s> connection from IP 127.0.0.1:<port>".
size_t AcceptLines(const std::vector<tracecap::Line>& lines, int peerPort) {
  const std::string tail = " connection from IP 127.0.0.1:" + std::to_string(peerPort);
  size_t count = 0;
  for (const tracecap::Line& line : lines) {
    size_t at = 0;
    const std::string& t = line.text;
    count += line.level == 4000 && SkipWord(t, at, "SOAP Thread ") && SkipNumber(t, at) &&
             SkipWord(t, at, " accepts socket ") && SkipNumber(t, at) && SkipWord(t, at, tail) &&
             at == t.size();
  }
  return count;
}

// A kept-alive client of the listener in this process.
class Client {
 public:
  explicit Client(const std::string& url)
      : template_(svc::NewClientTemplate()),
        ctx_(svc::CopyForKeptCall(template_.get())),
        url_(url) {}
  // A clientconnect2b, which the listener always refuses (only job servers
  // serve it): true when the refusal came back, that is when the request
  // was served.
  bool Served() {
    xsd__sConnectResultB result;
    const int status =
        soap_call_nsquenlar__clientconnect2b(ctx_.get(), url_.c_str(), "", nullptr, true, result);
    const char* text = soap_fault_string(ctx_.get());
    return status == SOAP_CLI_FAULT && text && std::string(text) == "Request refused";
  }

 private:
  svc::SoapPtr template_;
  svc::SoapPtr ctx_;
  std::string url_;
};

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = testsupport::FreeBasePort(kListenerPortCount);
    ASSERT_NE(base_, 0u) << "no free range of 21 ports";
    watch_ = std::make_shared<Owner::Watch>();
  }

  // Binds a new listener from the base port and starts its thread.
  void Start() {
    soap_ = std::make_shared<clSOAP>();
    port_ = soap_->Bind(base_);
    ASSERT_GT(port_, 0);
    soap_->SetOwnAddress("127.0.0.1", static_cast<uint32_t>(port_));
    owner_ = std::make_shared<Owner>(watch_);
    ASSERT_TRUE(StartListeningThread(soap_, owner_));
    EXPECT_EQ(soap_->bListenerRunning.load(), 1u);
  }
  std::string Url() const { return soap_->OwnURL(); }

  // Stops the listener, lets go of it and its owner, and waits until every
  // thread that held the owner has ended.
  void StopAndRelease() {
    StopListeningThread(*soap_);
    soap_.reset();
    owner_.reset();
    EXPECT_TRUE(watch_->WaitGone(seconds(10)))
        << "a request or listening thread still holds the owner";
  }

  uint32_t base_ = 0;
  int32_t port_ = 0;
  std::shared_ptr<Owner::Watch> watch_;
  std::shared_ptr<clSOAP> soap_;
  std::shared_ptr<Owner> owner_;
};

TEST_F(ListenerTest, BindTakesTheFirstFreePortOnEveryIPv4Address) {
  PortBlocker first(base_), second(base_ + 1);
  ASSERT_TRUE(first.ok() && second.ok());
  clSOAP soap;
  const size_t mark = tracecap::Mark();
  testing::internal::CaptureStderr();
  const int32_t port = soap.Bind(base_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(port, static_cast<int32_t>(base_ + 2));
  const SOAP_SOCKET master = soap.Listener()->master;
  ASSERT_TRUE(soap_valid_socket(master));
  EXPECT_EQ(err, "Socket connection successful: " + std::to_string(master) + "\n")
      << "the socket, not the port";
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 4000,
                            "Socket connection successful: " + std::to_string(master)),
            1u);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(master, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(addr.sin_family, AF_INET);
  EXPECT_EQ(addr.sin_addr.s_addr, htonl(INADDR_ANY));
  EXPECT_EQ(ntohs(addr.sin_port), base_ + 2);
  RawPeer peer(base_ + 2);
  EXPECT_TRUE(peer.Ok()) << "the bound port listens";
}

TEST_F(ListenerTest, BindWithEveryPortTakenAnswersNoPort) {
  std::vector<std::unique_ptr<PortBlocker>> blockers;
  for (uint32_t p = base_; p < base_ + kListenerPortCount; ++p) {
    blockers.push_back(std::make_unique<PortBlocker>(p));
    ASSERT_TRUE(blockers.back()->ok()) << p;
  }
  auto soap = std::make_shared<clSOAP>();
  const size_t mark = tracecap::Mark();
  testing::internal::CaptureStderr();
  const int32_t port = soap->Bind(base_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(port, COM_ERROR_NO_PORT);
  const std::string last = std::to_string(base_ + kListenerPortCount - 1);
  EXPECT_EQ(err, "Socket connection to port " + last + " failed\n");
  const std::vector<tracecap::Line> lines = tracecap::Since(mark);
  EXPECT_EQ(tracecap::Count(lines, 0, "Socket connection to port " + last + " failed"), 1u);
  EXPECT_EQ(tracecap::CountContaining(lines, "Socket connection"), 1u)
      << "earlier failures are not reported";
  EXPECT_FALSE(StartListeningThread(soap, nullptr)) << "nothing to listen on";
  EXPECT_EQ(soap->bListenerRunning.load(), 0u);
  StopListeningThread(*soap);  // nothing runs: returns at once
}

TEST_F(ListenerTest, KeepAliveServesRequestsInOrderOnOneRequestThread) {
  Start();
  const size_t mark = tracecap::Mark();
  // HEAD requests are answered without ending keep-alive, each one using up
  // one more of the connection's budget; then a SOAP request on the same
  // connection is dispatched (and refused, which closes it).
  RawPeer raw(static_cast<uint32_t>(port_));
  ASSERT_TRUE(raw.Ok());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(raw.Send(kHead));
    const std::string budget = "max=" + std::to_string(100 - i);
    const std::string got = raw.ReadUntil(
        [&](const std::string& text) { return text.find(budget) != std::string::npos; });
    EXPECT_NE(got.find(budget), std::string::npos) << i << got;
  }
  ASSERT_TRUE(
      raw.Send(PlainRequest("<q:clientconnect2b><unexpected>1</unexpected></q:clientconnect2b>")));
  EXPECT_TRUE(raw.ClosedByPeer()) << "a fault ends keep-alive";
  const std::string all = raw.ReadUntil([](const std::string&) { return true; });
  EXPECT_EQ(Occurrences(all, "HTTP/1.1 200 OK"), 3u) << all;
  EXPECT_EQ(Occurrences(all, "HTTP/1.1 500 "), 1u) << all;
  EXPECT_NE(all.find("<faultstring>Request refused</faultstring>"), std::string::npos) << all;
  EXPECT_LT(all.find("max=100"), all.find("max=99"));
  EXPECT_LT(all.find("max=98"), all.find("HTTP/1.1 500 ")) << "answered in order";
  EXPECT_EQ(AcceptLines(tracecap::Since(mark), raw.LocalPort()), 1u)
      << "one accept, so one request thread";

  // A gSOAP client: each refusal closes its connection, the next call makes
  // a new one.
  Client client(Url());
  ASSERT_TRUE(client.Served());
  ASSERT_TRUE(client.Served());
  EXPECT_EQ(tracecap::CountContaining(tracecap::Since(mark), " accepts socket "), 3u);
  StopAndRelease();
}

TEST_F(ListenerTest, JobServerCallsReachTheListener) {
  Start();
  js::JobServerProcess server;
  ASSERT_TRUE(testsupport::Started(server));
  auto call = [&](const std::string& op, const std::string& extra = "") {
    return server.Command(
        *js::Json::Parse(R"({"call":")" + op + R"(","url":")" + Url() + "\"" + extra + "}"));
  };
  // Answered (with the result, when there is one), or refused with a fault.
  const struct {
    const char* op;
    bool refused;
    int64_t result;
  } cases[] = {
      {"isalive", false, 2},   {"echo", false, 0x7F000001},  {"logout", false, 0},
      {"s-op-clear", true, 0}, {"clientconnect2b", true, 0}, {"getinfo", false, -1},
  };
  for (const auto& c : cases) {
    std::optional<js::Json> got = call(c.op);
    ASSERT_TRUE(got) << c.op;
    if (c.refused) {
      EXPECT_EQ(got->Find("status")->AsInt(), SOAP_CLI_FAULT) << c.op;
      ASSERT_TRUE(got->Find("fault")) << c.op;
      EXPECT_EQ(got->Find("fault")->Find("string")->AsString(), "Request refused") << c.op;
      continue;
    }
    EXPECT_EQ(got->Find("status")->AsInt(), 0) << c.op;
    if (c.result >= 0) {
      EXPECT_EQ(got->Find("answer")->Find("result")->AsInt(), c.result) << c.op;
    }
  }
  std::optional<js::Json> oneWay = call("clientconnect2a", R"(,"read_reply":true)");
  ASSERT_TRUE(oneWay);
  EXPECT_EQ(oneWay->Find("status")->AsInt(), 0);
  EXPECT_EQ(oneWay->Find("reply_status")->AsInt(), SOAP_CLI_FAULT)
      << "a fault, not an empty answer";
  EXPECT_EQ(server.Finish(), 0);
  StopAndRelease();
}

TEST_F(ListenerTest, ConnectionsAreServedAtTheSameTime) {
  Start();
  const size_t mark = tracecap::Mark();
  // A peer that is half way through its request holds its request thread.
  RawPeer slow(static_cast<uint32_t>(port_));
  ASSERT_TRUE(slow.Ok());
  const std::string request = PlainRequest("<q:clientconnect2b/>");
  ASSERT_TRUE(slow.Send(request.substr(0, request.size() / 2)));

  // Two kept connections, used in turn: neither waits for the other.
  RawPeer a(static_cast<uint32_t>(port_)), b(static_cast<uint32_t>(port_));
  ASSERT_TRUE(a.Ok() && b.Ok());
  const auto before = Clock::now();
  for (int i = 0; i < 3; ++i) {
    const std::string budget = "max=" + std::to_string(100 - i);
    auto has = [&](const std::string& text) { return text.find(budget) != std::string::npos; };
    ASSERT_TRUE(a.Send(kHead));
    ASSERT_TRUE(b.Send(kHead));
    EXPECT_TRUE(has(b.ReadUntil(has))) << i;
    EXPECT_TRUE(has(a.ReadUntil(has))) << i;
  }
  EXPECT_LT(Clock::now() - before, seconds(5));
  Client c(Url());
  EXPECT_TRUE(c.Served());
  const std::vector<tracecap::Line> lines = tracecap::Since(mark);
  EXPECT_EQ(AcceptLines(lines, slow.LocalPort()), 1u);
  EXPECT_EQ(AcceptLines(lines, a.LocalPort()), 1u);
  EXPECT_EQ(AcceptLines(lines, b.LocalPort()), 1u);

  // The slow peer's request is still being read and gets its answer.
  ASSERT_TRUE(slow.Send(request.substr(request.size() / 2)));
  EXPECT_TRUE(slow.ClosedByPeer());
  const std::string answer = slow.ReadUntil([](const std::string&) { return true; });
  EXPECT_NE(answer.find("<faultstring>Request refused</faultstring>"), std::string::npos) << answer;
  a.Close();
  b.Close();
  StopAndRelease();
}

TEST_F(ListenerTest, GarbageAndBrokenRequestsHarmNothing) {
  Start();
  {
    // Not even HTTP: its request thread reads on until the peer goes.
    RawPeer garbage(static_cast<uint32_t>(port_));
    ASSERT_TRUE(garbage.Ok());
    ASSERT_TRUE(garbage.Send("\x01\x02 this is not HTTP \xff\xfe\r\n\r\n"));
  }
  {
    // HTTP whose body is no envelope: a fault, and the connection closes.
    RawPeer garbage(static_cast<uint32_t>(port_));
    ASSERT_TRUE(garbage.Ok());
    const std::string body = "<<&\x01 not XML >>";
    ASSERT_TRUE(garbage.Send(testsupport::PostHead("text/xml", body.size()) + body));
    EXPECT_TRUE(garbage.ClosedByPeer()) << "the listener gives up on it";
    const std::string answer = garbage.ReadUntil([](const std::string&) { return true; });
    EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  }
  {
    RawPeer unknown(static_cast<uint32_t>(port_));
    ASSERT_TRUE(unknown.Ok());
    ASSERT_TRUE(unknown.Send(PlainRequest("<q:nosuch/>") + kHead));
    EXPECT_TRUE(unknown.ClosedByPeer());
    const std::string answer = unknown.ReadUntil([](const std::string&) { return true; });
    EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos)
        << "nothing is served after the fault";
  }
  {
    // Closes in the middle of the envelope, and in the middle of the header.
    RawPeer broken(static_cast<uint32_t>(port_));
    ASSERT_TRUE(broken.Ok());
    const std::string request = PlainRequest("<q:clientconnect2b/>");
    ASSERT_TRUE(broken.Send(request.substr(0, request.size() - 20)));
    RawPeer header(static_cast<uint32_t>(port_));
    ASSERT_TRUE(header.Ok());
    ASSERT_TRUE(header.Send("POST / HTTP/1.1\r\nContent-Le"));
    // Both request threads are reading when their peers go.
    Client probe(Url());
    ASSERT_TRUE(probe.Served());
  }
  RawPeer silent(static_cast<uint32_t>(port_));  // connects, sends nothing, leaves
  ASSERT_TRUE(silent.Ok());
  silent.Close();

  Client after(Url());
  EXPECT_TRUE(after.Served()) << "the listener still serves";
  // Every request thread ends: none is stuck on a broken connection.
  StopAndRelease();
}

TEST_F(ListenerTest, StopEndsTheListeningThreadWhileRequestThreadsFinishTheirConnections) {
  Start();
  RawPeer kept(static_cast<uint32_t>(port_));
  ASSERT_TRUE(kept.Ok());
  ASSERT_TRUE(kept.Send(kHead));
  auto answered = [](size_t n) {
    return [n](const std::string& text) { return Occurrences(text, "HTTP/1.1 200 OK") >= n; };
  };
  ASSERT_EQ(Occurrences(kept.ReadUntil(answered(1)), "HTTP/1.1 200 OK"), 1u);
  RawPeer idle(static_cast<uint32_t>(port_));
  ASSERT_TRUE(idle.Ok());
  // The idle peer's connection is accepted before the stop.
  Client probe(Url());
  ASSERT_TRUE(probe.Served());

  const size_t mark = tracecap::Mark();
  testing::internal::CaptureStderr();
  const auto before = Clock::now();
  StopListeningThread(*soap_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LT(Clock::now() - before, seconds(4)) << "the wake-up echo makes the stop immediate";
  EXPECT_EQ(soap_->bListenerRunning.load(), 0u);
  EXPECT_EQ(soap_->bStopListener.load(), 1u);
  EXPECT_TRUE(err == "shutdown request1" || err == "shutdown request2") << err;
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 4000, err), 1u);
  RawPeer late(static_cast<uint32_t>(port_));
  EXPECT_FALSE(late.Ok()) << "the listening socket is closed";
  EXPECT_FALSE(StartListeningThread(soap_, owner_)) << "nothing restarts a stopped listener";

  // Let go of everything: the open connections keep the owner alive.
  soap_.reset();
  owner_.reset();
  EXPECT_FALSE(watch_->Gone());
  ASSERT_TRUE(kept.Send(kHead));
  EXPECT_EQ(Occurrences(kept.ReadUntil(answered(2)), "HTTP/1.1 200 OK"), 2u)
      << "a kept connection is still served";
  EXPECT_FALSE(watch_->Gone());
  kept.Close();
  idle.Close();
  EXPECT_TRUE(watch_->WaitGone(seconds(10))) << "the request threads end with their connections";
}

TEST_F(ListenerTest, NewListenerGetsTheSamePortRightAfterAStop) {
  js::JobServerProcess server;
  ASSERT_TRUE(testsupport::Started(server));
  auto served = [&] {
    std::optional<js::Json> reply =
        server.Command(*js::Json::Parse(R"({"call":"clientconnect2b","url":")" + Url() + R"("})"));
    return reply && reply->Find("status")->AsInt() == SOAP_CLI_FAULT;
  };
  Start();
  const int32_t first = port_;
  EXPECT_EQ(first, static_cast<int32_t>(base_));
  // The listener closes each connection after its fault first, leaving it
  // in TIME_WAIT on the listener's port.
  ASSERT_TRUE(served());
  ASSERT_TRUE(served());
  StopAndRelease();

  watch_ = std::make_shared<Owner::Watch>();
  Start();
  EXPECT_EQ(port_, first);
  EXPECT_TRUE(served());
  EXPECT_EQ(server.Finish(), 0);
  StopAndRelease();
}

TEST_F(ListenerTest, OneListeningThreadPerListener) {
  auto unbound = std::make_shared<clSOAP>();
  EXPECT_FALSE(StartListeningThread(unbound, nullptr));
  EXPECT_EQ(unbound->bListenerRunning.load(), 0u);
  Start();
  EXPECT_FALSE(StartListeningThread(soap_, owner_)) << "already running";
  EXPECT_EQ(soap_->bListenerRunning.load(), 1u);
  StopAndRelease();
}

}  // namespace
