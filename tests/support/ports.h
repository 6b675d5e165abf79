// Loopback ports with a known answer, for tests of connects and binds.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// A port on 127.0.0.1 bound by this process but not listening, held for the
// object's life: connects to it are refused at once, and no other socket can
// take the port meanwhile.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  // False when no port could be bound; port() is then 0.
  bool ok() const { return port_ != 0; }
  uint32_t port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string url() const;

 protected:
  int fd_;
  uint32_t port_ = 0;
};

// A port on 127.0.0.1 that listens but never accepts, its queue already
// full: a further connect gets no answer at all and waits for its time-out.
class StalledPort : public ClosedPort {
 public:
  StalledPort();
  ~StalledPort();

 private:
  int filler_ = -1;  // the connect that fills the queue
};

// The first of `count` consecutive ports that can all be bound now on every
// local address, or 0 when there is none. It looks in 20000..31999, below the
// ephemeral range (so that no port the system hands out lands there), from a
// place chosen by the process id so that parallel test processes rarely
// meet; nothing holds the ports afterwards.
uint32_t FreeBasePort(uint32_t count);

}  // namespace testsupport
