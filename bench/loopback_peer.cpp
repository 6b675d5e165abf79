#include "bench/loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "bench/bench_ratio.h"

namespace bench {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// The peer's accept loop, until `stop` reads as closed.
void Serve(int listener, int stop, const std::function<void(int)>& serve, bool threaded) {
  for (;;) {
    pollfd p[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;  // the parent closed its end
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (threaded) {
      std::thread(serve, fd).detach();
    } else {
      serve(fd);
    }
  }
}

}  // namespace

LoopbackPeer::LoopbackPeer(const char* name, std::function<void(int fd)> serve, bool threaded) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("the %s cannot listen: %s", name, std::strerror(errno));
  port_ = ntohs(addr.sin_port);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("no pipe for the %s", name);
  pid_ = fork();
  if (pid_ < 0) Fail("cannot fork the %s", name);
  if (pid_ == 0) {
    close(fds[1]);
    Serve(listener, fds[0], serve, threaded);
    _exit(0);
  }
  close(fds[0]);
  close(listener);
  stop_ = fds[1];
}

LoopbackPeer::~LoopbackPeer() {
  close(stop_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

int ConnectLoopback(int port, const char* to) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = Loopback(port);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    Fail("cannot connect to the %s: %s", to, std::strerror(errno));
  return fd;
}

}  // namespace bench
