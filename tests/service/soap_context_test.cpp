// The context set-up: modes and settings of the template, the listener and
// their copies, and what SO_REUSEADDR and MSG_NOSIGNAL are there for.
#include "service/soap_context.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kNeverSet = SOAP_XML_STRICT | SOAP_XML_NIL | SOAP_C_UTFSTRING;

// What every context and copy shares.
void ExpectCommon(const soap* ctx) {
  EXPECT_EQ(ctx->omode & SOAP_ENC_DIME, SOAP_ENC_DIME) << "DIME output";
  EXPECT_EQ(ctx->imode & kNeverSet, 0);
  EXPECT_EQ(ctx->omode & kNeverSet, 0);
  EXPECT_EQ(ctx->socket_flags, MSG_NOSIGNAL);
  EXPECT_EQ(ctx->namespaces, namespaces);
  // The runtime's defaults that the messages depend on.
  EXPECT_EQ(ctx->maxoccurs, 100000u);
  EXPECT_STREQ(ctx->dime_id_format, "cid:id%d");
  EXPECT_STREQ(ctx->lang, "en");
  EXPECT_EQ(ctx->version, 1) << "SOAP 1.1";
}

TEST(SoapContext, ClientTemplate) {
  svc::SoapPtr t = svc::NewClientTemplate();
  ASSERT_TRUE(t);
  ExpectCommon(t.get());
  EXPECT_EQ(t->imode, 0);
  EXPECT_EQ(t->omode, SOAP_ENC_DIME);
  EXPECT_EQ(t->bind_flags, 0);
  EXPECT_EQ(t->connect_timeout, 0);
  EXPECT_EQ(t->recv_timeout, 0);
  EXPECT_EQ(t->send_timeout, 0);
}

TEST(SoapContext, Listener) {
  svc::SoapPtr l = svc::NewListener();
  ASSERT_TRUE(l);
  ExpectCommon(l.get());
  EXPECT_EQ(l->imode, SOAP_IO_KEEPALIVE);
  EXPECT_EQ(l->omode, SOAP_IO_KEEPALIVE | SOAP_ENC_DIME);
  EXPECT_EQ(l->bind_flags, SO_REUSEADDR);
  EXPECT_EQ(l->accept_timeout, svc::kAcceptTimeout);
  EXPECT_EQ(l->recv_timeout, 0);
  EXPECT_EQ(l->send_timeout, 0);
}

// Each kind of copy, from each context it may be made of.
TEST(SoapContext, Copies) {
  svc::SoapPtr t = svc::NewClientTemplate();
  svc::SoapPtr l = svc::NewListener();
  ASSERT_TRUE(t && l);
  // A copy must not depend on what its source's last user changed.
  t->omode &= ~SOAP_ENC_DIME;
  t->socket_flags = 0;
  struct Case {
    const char* name;
    std::function<svc::SoapPtr()> make;
    int imode, omode, connect_timeout;
  } cases[] = {
      {"kept call", [&] { return svc::CopyForKeptCall(t.get()); }, SOAP_IO_KEEPALIVE,
       SOAP_IO_KEEPALIVE | SOAP_ENC_DIME, svc::kConnectTimeout},
      {"kept call, login time-out", [&] { return svc::CopyForKeptCall(t.get(), 10); },
       SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE | SOAP_ENC_DIME, 10},
      {"single call", [&] { return svc::CopyForSingleCall(t.get()); }, 0, SOAP_ENC_DIME,
       svc::kConnectTimeout},
      {"single call, 2 s", [&] { return svc::CopyForSingleCall(t.get(), 2); }, 0, SOAP_ENC_DIME, 2},
      {"single call from the listener", [&] { return svc::CopyForSingleCall(l.get()); }, 0,
       SOAP_ENC_DIME, svc::kConnectTimeout},
      {"request", [&] { return svc::CopyForRequest(l.get()); }, SOAP_IO_KEEPALIVE,
       SOAP_IO_KEEPALIVE | SOAP_ENC_DIME, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc::SoapPtr copy = c.make();
    ASSERT_TRUE(copy);
    ExpectCommon(copy.get());
    EXPECT_EQ(copy->imode, c.imode);
    EXPECT_EQ(copy->omode, c.omode);
    EXPECT_EQ(copy->connect_timeout, c.connect_timeout);
    EXPECT_EQ(copy->recv_timeout, svc::kIoTimeout);
    EXPECT_EQ(copy->send_timeout, svc::kIoTimeout);
  }
}

std::atomic<int> sigpipes{0};
void CountSigpipe(int) { ++sigpipes; }

// A write to a peer that has gone raises no SIGPIPE (which would end the
// host); a context without the flag does, as the control shows.
TEST(SoapContext, WriteToClosedPeerRaisesNoSignal) {
  struct sigaction counting {
  }, previous{};
  counting.sa_handler = CountSigpipe;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &counting, &previous), 0);
  auto write_to_closed_peer = [](soap* ctx) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    close(sv[1]);
    ctx->socket = sv[0];
    int status = ctx->fsend(ctx, "x", 1);
    ctx->socket = SOAP_INVALID_SOCKET;
    close(sv[0]);
    return status;
  };
  for (auto make : {svc::NewClientTemplate, svc::NewListener}) {
    svc::SoapPtr ctx = make();
    sigpipes = 0;
    EXPECT_NE(write_to_closed_peer(ctx.get()), SOAP_OK);
    EXPECT_EQ(sigpipes, 0);
    ctx->socket_flags = 0;
    EXPECT_NE(write_to_closed_peer(ctx.get()), SOAP_OK);
    EXPECT_EQ(sigpipes, 1) << "control: without MSG_NOSIGNAL the write raises SIGPIPE";
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

// Binds 127.0.0.1 on a free port outside 50006..50026 (the library's own).
int BindFreePort(soap* ctx) {
  std::vector<SOAP_SOCKET> held;
  int port = -1;
  for (int i = 0; i < 64 && port < 0; ++i) {
    if (!soap_valid_socket(soap_bind(ctx, "127.0.0.1", 0, 10))) break;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(ctx->master, reinterpret_cast<sockaddr*>(&addr), &len);
    int p = ntohs(addr.sin_port);
    if (p >= 50006 && p <= 50026) {
      held.push_back(ctx->master);
      ctx->master = SOAP_INVALID_SOCKET;
    } else {
      port = p;
    }
  }
  for (SOAP_SOCKET fd : held) close(fd);
  return port;
}

// A listener whose port has a connection in TIME_WAIT binds it again; one
// without SO_REUSEADDR does not.
TEST(SoapContext, ListenerRebindsPortInTimeWait) {
  int port;
  {
    svc::SoapPtr first = svc::NewListener();
    port = BindFreePort(first.get());
    ASSERT_GT(port, 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    SOAP_SOCKET accepted = soap_accept(first.get());
    ASSERT_TRUE(soap_valid_socket(accepted));
    // The server side closes first, so its end goes to TIME_WAIT.
    first->socket = SOAP_INVALID_SOCKET;
    close(accepted);
    pollfd p{client, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char byte;
    EXPECT_EQ(read(client, &byte, 1), 0);
    close(client);
  }
  svc::SoapPtr plain(soap_new());
  EXPECT_FALSE(soap_valid_socket(soap_bind(plain.get(), "127.0.0.1", port, 10)))
      << "control: the port is held by TIME_WAIT";
  svc::SoapPtr second = svc::NewListener();
  EXPECT_TRUE(soap_valid_socket(soap_bind(second.get(), "127.0.0.1", port, 10)));
}

}  // namespace
