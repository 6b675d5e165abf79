// What the listener holds for peers that send nothing useful: strangers share
// a bounded number of request threads, each for a bounded time, while the
// registered server is always served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/coding.h"
#include "link/entry/entry_functions.h"
#include "link/server/listener.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// A connection to the listener from a loopback address other than the
// job server's, that sends half a request line and then nothing.
class IdleStranger {
 public:
  IdleStranger(const char* from, uint32_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
          connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
          send(fd_, "POST / HTTP/1.1\r\n", 17, MSG_NOSIGNAL) == 17;
  }
  ~IdleStranger() { close(fd_); }
  IdleStranger(const IdleStranger&) = delete;
  IdleStranger& operator=(const IdleStranger&) = delete;

  bool ok() const { return ok_; }
  // Whether the listener has closed the connection (an end of input or a
  // reset), waiting at most `wait`.
  bool Closed(std::chrono::milliseconds wait) {
    if (closed_) return true;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buf[256];
    closed_ = recv(fd_, buf, sizeof buf, MSG_DONTWAIT) <= 0;
    return closed_;
  }

 private:
  int fd_;
  bool ok_ = false;
  bool closed_ = false;
};

void SetText(char* field, size_t size, const std::string& text) {
  StoreFieldText(field, size, text);
}

class ListenerLimitsTest : public testsupport::JobServerTest<ListenerLimitsTest> {
 public:
  static std::vector<std::string> Script() { return js::LoginRules(); }
};

TEST_F(ListenerLimitsTest, StrangersShareBoundedThreadsForABoundedTimeWhileTheServerIsServed) {
  const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
  ASSERT_NE(base, 0u);
  sConnectBlock block;
  std::memset(&block, 0, sizeof block);
  block.iBlockVersion = 1700;
  ASSERT_EQ(entry::CreateOnBasePort(&block, base, false), 0);
  SetText(block.cUserName, sizeof block.cUserName, "operator");
  SetText(block.cServerHost, sizeof block.cServerHost, "127.0.0.1");
  block.iServerPort = static_cast<uint32_t>(server().port());
  ASSERT_EQ(entry::ComLogin(&block), 0) << "the job server on 127.0.0.1 is registered";
  const std::string url(LoadFieldText(block.cLocalEndpoint));
  const uint32_t port = static_cast<uint32_t>(std::stoul(url.substr(url.rfind(':') + 1)));

  constexpr int kStrangers = 200;
  std::vector<std::unique_ptr<IdleStranger>> strangers;
  const auto firstByte = Clock::now();
  for (int i = 0; i < kStrangers; ++i) {
    strangers.push_back(std::make_unique<IdleStranger>("127.0.0.2", port));
    ASSERT_TRUE(strangers.back()->ok()) << i;
  }
  int closedAtOnce = 0;
  for (auto& s : strangers) closedAtOnce += s->Closed(std::chrono::milliseconds(1000)) ? 1 : 0;
  EXPECT_GE(closedAtOnce, kStrangers - 64) << "at most 64 strangers are held";
  EXPECT_LT(closedAtOnce, kStrangers) << "strangers within the limit are held, not refused";

  // The registered server is served meanwhile.
  const std::optional<js::Json> echo = server().Command(
      *js::Json::Parse(R"({"call":"echo","url":")" + url + R"("})"), std::chrono::seconds(5));
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->Find("status")->AsInt(), 0) << "the job server is served";

  // Every held one is closed within the limit of its first byte.
  bool all = false;
  while (!all && Clock::now() - firstByte < seconds(75)) {
    all = true;
    for (auto& s : strangers) all = s->Closed(std::chrono::milliseconds(10)) && all;
  }
  const auto lasted = Clock::now() - firstByte;
  EXPECT_TRUE(all) << "a stranger still held after 75 s";
  EXPECT_LT(lasted, seconds(svc::kIoTimeout + 5));

  const auto before = Clock::now();
  EXPECT_EQ(entry::ComLogout(static_cast<int64_t>(block.iConnectID)), 0);
  EXPECT_EQ(entry::ComDestroy(&block), 0);
  EXPECT_LT(Clock::now() - before, seconds(3)) << "destroy returns promptly";
}

}  // namespace
