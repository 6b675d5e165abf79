// The test building blocks keep the promises the other tests rely on: a
// temporary folder goes with all below it, a closed port refuses, a stalled
// port never answers, and a free base port's range can be bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/ports.h"
#include "tests/support/raw_request.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Starts a non-blocking connect to 127.0.0.1:port and waits up to
// `wait_ms` for it to end: 0 once connected, the error it ended with, or
// ETIMEDOUT while it still waits.
int ConnectOutcome(uint32_t port, int wait_ms) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  int outcome = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    outcome = errno;
    if (outcome == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, wait_ms) == 1) {
        socklen_t len = sizeof outcome;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &len);
      } else {
        outcome = ETIMEDOUT;
      }
    }
  }
  close(fd);
  return outcome;
}

TEST(TempFolder, GoesWithEverythingBelowIt) {
  std::string path;
  {
    testsupport::TempFolder folder("tl_support");
    path = folder.path();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(fs::path(path).filename().string().rfind("tl_support-", 0), 0u) << path;
    EXPECT_EQ(folder.File("a.txt"), path + "/a.txt");
    fs::create_directories(folder.File("sub/deeper"));
    testsupport::WriteFile(folder.File("sub/deeper/b.bin"), std::string("x\0y\r\n", 5));
    EXPECT_EQ(testsupport::ReadFile(folder.File("sub/deeper/b.bin")), std::string("x\0y\r\n", 5));
    EXPECT_TRUE(testsupport::FileExists(folder.File("sub/deeper/b.bin")));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempFolder, EachOneIsNew) {
  testsupport::TempFolder first, second;
  EXPECT_NE(first.path(), second.path());
}

TEST(TempFolder, WriteReplacesTheWholeFile) {
  testsupport::TempFolder folder;
  const std::string file = folder.File("f");
  testsupport::WriteFile(file, "a longer text");
  testsupport::WriteFile(file, "short");
  EXPECT_EQ(testsupport::ReadFile(file), "short");
  EXPECT_EQ(testsupport::ReadFile(folder.File("missing")), "");
  EXPECT_FALSE(testsupport::FileExists(folder.File("missing")));
}

TEST(ClosedPort, RefusesConnectsAtOnce) {
  testsupport::ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  EXPECT_NE(closed.port(), 0u);
  EXPECT_EQ(closed.url(), "http://127.0.0.1:" + std::to_string(closed.port()));
  EXPECT_EQ(ConnectOutcome(closed.port(), 2000), ECONNREFUSED);
}

TEST(StalledPort, LeavesAConnectWaiting) {
  testsupport::StalledPort stalled;
  ASSERT_TRUE(stalled.ok());
  EXPECT_EQ(stalled.url(), "http://127.0.0.1:" + std::to_string(stalled.port()));
  EXPECT_EQ(ConnectOutcome(stalled.port(), 300), ETIMEDOUT);
}

TEST(FreeBasePort, TheWholeRangeCanBeBound) {
  constexpr uint32_t kCount = 21;
  const uint32_t base = testsupport::FreeBasePort(kCount);
  ASSERT_NE(base, 0u);
  EXPECT_GE(base, 20000u);
  EXPECT_LE(base + kCount, 32000u);
  int fds[kCount];
  for (uint32_t i = 0; i < kCount; ++i) {
    fds[i] = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(base + i));
    EXPECT_EQ(bind(fds[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << base + i;
  }
  // While one port of it is taken, that range is not handed out again.
  EXPECT_NE(testsupport::FreeBasePort(kCount), base);
  for (int fd : fds) close(fd);
  EXPECT_EQ(testsupport::FreeBasePort(0), 0u);
}

}  // namespace

TEST(RawRequest, APostsLengthIsItsBodysAndItsHeadersComeBeforeTheAction) {
  const std::string body = testsupport::SoapEnvelope("<q:echo/>");
  EXPECT_EQ(body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:q=\"http://ticket-link\"><SOAP-ENV:Body><q:echo/></SOAP-ENV:Body>"
            "</SOAP-ENV:Envelope>");
  const std::string request = testsupport::XmlPost(body, "Connection: close\r\n");
  const size_t end = request.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(request.substr(end + 4), body);
  EXPECT_EQ(request.substr(0, end + 4),
            "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\nSOAPAction: \"\"\r\n\r\n");
  EXPECT_EQ(testsupport::PlainRequest("<q:echo/>"), testsupport::XmlPost(body));
  EXPECT_NE(testsupport::SoapEnvelope("<n:echo/>", "n").find("xmlns:n=\"http://ticket-link\""),
            std::string::npos);
}

TEST(RawRequest, DimeFieldsAreBigEndianAndPaddedToFourBytes) {
  using namespace std::string_literals;
  EXPECT_EQ(testsupport::DimeOption(0x0102, "abc"), "\x01\x02\x00\x03"s + "abc");
  const std::string head = testsupport::DimeRecordHead(
      testsupport::kDimeBegin, testsupport::kDimeMediaType, "opts1", "id", "t/x", 0x01020304);
  EXPECT_EQ(head, "\x0c\x10\x00\x05\x00\x02\x00\x03\x01\x02\x03\x04"s + "opts1\0\0\0"s + "id\0\0"s +
                      "t/x\0"s);
  std::string data = "12345";
  testsupport::DimePad(data, data.size());
  EXPECT_EQ(data, "12345\0\0\0"s);
  testsupport::DimePad(data, data.size());
  EXPECT_EQ(data.size(), 8u) << "a multiple of four gets no padding";
}
