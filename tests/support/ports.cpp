/*
 * Puts loopback sockets into a known state by stopping the usual bind, listen, accept sequence
 * early. A closed port stops after bind, a stalled one after listen with its queue filled, and
 * both report a failed set-up as port 0. The base port search instead tries out binds and keeps
 * none.
 */
#include "tests/support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

sockaddr_in Address(uint32_t host, uint32_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(host);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// Whether a listener could take `port` on every local address right now.
bool CanListen(uint32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr = Address(INADDR_ANY, port);
  const bool ok =
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
  close(fd);
  return ok;
}

}  // namespace

ClosedPort::ClosedPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  if (fd_ < 0) return;
  // Port 0: the system picks a free one.
  sockaddr_in addr = Address(INADDR_LOOPBACK, 0);
  socklen_t len = sizeof addr;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) close(fd_);
}

std::string ClosedPort::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The base constructor has already bound fd_, so listening on it is all that changes the port from
// refusing to queueing.
StalledPort::StalledPort() {
  // A backlog of 0 still admits one connection; the filler takes it.
  if (!ok() || listen(fd_, 0) != 0) {
    port_ = 0;
    return;
  }
  filler_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Address(INADDR_LOOPBACK, port_);
  // This blocking connect returns without an accept, because the kernel completes the handshake
  // for a queued connection.
  if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    port_ = 0;
  }
}

StalledPort::~StalledPort() {
  if (filler_ >= 0) close(filler_);
}

uint32_t FreeBasePort(uint32_t count) {
  constexpr uint32_t kFirst = 20000, kLast = 32000;
  // The upper limit also keeps slots at 1 or more, so the remainder below never divides by zero.
  if (count == 0 || count > kLast - kFirst) return 0;
  const uint32_t slots = (kLast - kFirst) / count;
  const uint32_t start = static_cast<uint32_t>(getpid()) * 7919u;
  for (uint32_t i = 0; i < slots; ++i) {
    // For count 21 there are 12000 / 21 = 571 slots; process id 100 starts at slot 791900 % 571 =
    // 494, which is port 30374.
    const uint32_t base = kFirst + ((start + i) % slots) * count;
    bool free = true;
    for (uint32_t p = base; p < base + count && free; ++p) free = CanListen(p);
    if (free) return base;
  }
  return 0;
}

}  // namespace testsupport
