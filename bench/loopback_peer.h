// A plain TCP peer on loopback for the benchmarks' baselines: a process of
// its own, forked before the benchmark starts a thread (the fork copies only
// the calling thread), that accepts connections on a port of 127.0.0.1 and
// hands each to `serve`. It ends when this object goes.
#pragma once

#include <sys/types.h>

#include <functional>

namespace bench {

class LoopbackPeer {
 public:
  // `serve` gets each accepted connection and closes it; with `threaded`,
  // each runs on a thread of its own, otherwise one after another. `name`
  // says whose failure it is when the peer cannot start.
  LoopbackPeer(const char* name, std::function<void(int fd)> serve, bool threaded);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
  int stop_ = -1;  // closing it ends the peer
};

// A socket connected to 127.0.0.1:`port`; ends the run when it cannot be.
int ConnectLoopback(int port, const char* to);

}  // namespace bench
