// The library's unload and the asynchronous destroy, in processes and
// objects of their own: a host that exits while logged in is logged out,
// and an object destroyed on a thread of its own lets its port go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/coding.h"
#include "link/entry/entry_functions.h"
#include "link/server/listener.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class UnloadTest : public testsupport::JobServerTest<UnloadTest> {
 public:
  static std::vector<std::string> Script() { return js::LoginRules({.userId = 77}); }
};

// Probes a port on the loopback address by connecting and closing again at once; no data is sent.
// A refused connection gives false, which is how the second test sees that the listener has gone.
bool Accepts(uint32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return ok;
}

// Runs the host that exits logged in (a fatal failure when it did not log
// in); `from` is the number of the server's records before it started.
void RunHostThatExitsLoggedIn(const js::JobServerProcess& server, size_t& from) {
  from = server.Records().size();
  const std::string port = std::to_string(server.port());
  std::vector<char*> argv = {const_cast<char*>(TICKETLINK_EXIT_HOST),
                             const_cast<char*>(TICKETLINK_LIBRARY), const_cast<char*>(port.c_str()),
                             nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, TICKETLINK_EXIT_HOST, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the host logged in";
}

TEST_F(UnloadTest, AHostThatExitsLoggedInIsLoggedOut) {
  size_t from = 0;
  ASSERT_NO_FATAL_FAILURE(RunHostThatExitsLoggedIn(server(), from));
  bool loggedOut = false;
  for (const js::Json& record : server().WaitForRecords(from + 1)) {
    if (record.Find("op")->AsString() == "logout" &&
        record.Find("request")->Find("iUserid")->AsInt() == 77)
      loggedOut = true;
  }
  EXPECT_TRUE(loggedOut) << "the unload logs the connection out";
}

TEST_F(UnloadTest, TheUnloadDisconnectsTheTicketsBeforeItLogsOut) {
  size_t from = 0;
  ASSERT_NO_FATAL_FAILURE(RunHostThatExitsLoggedIn(server(), from));
  // What the host's session sent after its tickets connected, as ComLogout
  // sends it: the disconnect, then the logout.
  std::vector<std::string> ending;
  bool connected = false;
  const std::vector<js::Json> records = server().Records();
  for (size_t i = from; i < records.size(); ++i) {
    const js::Json& record = records[i];
    std::string op = record.Find("op")->AsString();
    if (op == "clientconnect2b" && !record.Find("request")->Find("bTestOnly")->AsBool()) {
      connected = true;
      continue;
    }
    if (!connected) continue;
    if (op == "clientconnect2")
      op += record.Find("request")->Find("bContainerSpecified")->AsBool() ? " connect"
                                                                          : " disconnect";
    ending.push_back(op);
  }
  ASSERT_TRUE(connected) << "the host's tickets were connected";
  EXPECT_EQ(ending, (std::vector<std::string>{"clientconnect2 disconnect", "logout"}));
}

TEST(DestroyAsync, ReturnsAtOnceClearsTheObjectAndLetsThePortGo) {
  const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
  ASSERT_NE(base, 0u);
  sConnectBlock block;
  std::memset(&block, 0, sizeof block);
  ASSERT_EQ(entry::CreateOnBasePort(&block, base, false), 0);
  // Without this check the closing test below could pass on a port that was never open.
  ASSERT_TRUE(Accepts(base));
  // One starting time serves both limits: the call itself must be back within 500 ms, while the
  // port has 3 s from the same moment to close.
  const auto start = Clock::now();
  EXPECT_EQ(entry::ComDestroyAsync(&block), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "returns at once";
  EXPECT_EQ(block.pComObject, 0u);
  bool closed = false;
  // The destroy goes on after the call returns, so the port is probed every 50 ms until it
  // refuses. The loop ends early on success, and a port that stays open leaves closed false.
  while (!closed && Clock::now() - start < std::chrono::seconds(3)) {
    closed = !Accepts(base);
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(closed) << "the port closes within 3 s";
  // The first call set pComObject to 0, so this one finds no object to delete and still reports 0,
  // as does a null block.
  EXPECT_EQ(entry::ComDestroyAsync(&block), 0) << "a cleared block deletes nothing";
  EXPECT_EQ(entry::ComDestroyAsync(nullptr), 0);
}

}  // namespace
