// The library's own binding as its listener serves it: every operation that
// needs a connection (there is none here), that only a job server serves, or
// that has no handler yet answers with a sender fault and the connection
// closes; the others answer. The request copy has its send and receive
// time-outs, under which a bare -1 would be answered with nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "link/connection/server_refusal.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "tests/support/raw_request.h"

namespace {

// Answered without a connection (command answers the caller's address
// whatever it announces).
const char* const kAnswered[] = {
    "register", "isalive", "login", "logout", "sendcommand2", "echo", "getinfo", "command",
};

// Refused: every one needs a connection, or is not served here.
const char* const kOperations[] = {
    "setmultipar-bs",
    "s-op-clear",
    "s-op-set-partial",
    "s-op-del-notif",
    "m-op-create-notif",
    "m-op-create",
    "m-op-createnext",
    "m-op-delete",
    "m-op-create-clear",
    "m-op-generic-int",
    "lock",
    "clientconnect2",
    "clientconnect2a",
    "clientconnect2b",
    "clientopenclose",
    "getfile",
    "putfile",
    "sendjob",
    "sendcommand",
};

std::string Request(const std::string& op, bool keepAlive = true) {
  return testsupport::XmlPost(
      testsupport::SoapEnvelope("<nsquenlar:" + op + "/>", "nsquenlar"),
      std::string("Connection: ") + (keepAlive ? "keep-alive" : "close") + "\r\n");
}

// Serves one connection that carries `request`; what the peer read, and
// whether the runtime closed the connection when it was done.
std::string ServeOne(const std::string& request, bool* closed) {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(write(sv[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
  svc::SoapPtr listener = svc::NewListener();
  svc::SoapPtr ctx = svc::CopyForRequest(listener.get());
  ctx->socket = sv[0];
  soap_serve(ctx.get());
  *closed = !soap_valid_socket(ctx->socket);
  ctx.reset();  // closes the served end unless the runtime did already
  std::string answer;
  for (;;) {
    pollfd p{sv[1], POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = read(sv[1], buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(sv[1]);
  return answer;
}

TEST(LibraryServe, EveryOperationWithoutItsConnectionIsRefusedWithSenderFault) {
  ASSERT_EQ(std::size(kOperations) + std::size(kAnswered), 27u);
  for (const char* op : kOperations) {
    SCOPED_TRACE(op);
    bool closed = false;
    std::string answer = ServeOne(Request(op), &closed);
    EXPECT_EQ(answer.rfind("HTTP/1.1 500 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: application/dime"), std::string::npos);
    EXPECT_NE(answer.find("<faultcode>SOAP-ENV:Client</faultcode>"), std::string::npos);
    EXPECT_NE(answer.find(std::string("<faultstring>") + kRequestRefusedText + "</faultstring>"),
              std::string::npos);
    EXPECT_TRUE(closed) << "the connection closes after a fault, keep-alive or not";
  }
}

TEST(LibraryServe, OperationsThatNeedNoConnectionAreAnswered) {
  for (const char* op : kAnswered) {
    SCOPED_TRACE(op);
    bool closed = false;
    std::string answer = ServeOne(Request(op, false), &closed);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u) << answer;
    EXPECT_EQ(answer.find("<faultstring>"), std::string::npos) << answer;
  }
}

TEST(LibraryServe, UnknownOperationIsAnsweredByTheRuntime) {
  bool closed = false;
  std::string answer = ServeOne(Request("nosuchop"), &closed);
  EXPECT_EQ(answer.rfind("HTTP/1.1 500 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Method 'nsquenlar:nosuchop' not implemented"), std::string::npos);
  EXPECT_TRUE(closed);
}

TEST(LibraryServe, RefusalSetsTheFault) {
  svc::SoapPtr ctx = svc::NewListener();
  EXPECT_EQ(RefuseRequest(ctx.get()), SOAP_FAULT);
  EXPECT_STREQ(*soap_faultcode(ctx.get()), "SOAP-ENV:Client");
  EXPECT_STREQ(*soap_faultstring(ctx.get()), kRequestRefusedText);
}

}  // namespace
