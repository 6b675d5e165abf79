// A logged-in connection for the benchmarks that talk to the test job server:
// a server of its own, the entry table filled, an object created on a
// listener base port, and a login to the server through the table, as a host
// makes one. Its end logs out, destroys the object, then ends the server.
//
//   bench::Session session(bench::ListenerBasePort(), {"--discard-attachments"});
//   session.Rule(R"({"op":"sendcommand",...})");
//   session.table().ComGetFile(session.id(), local, remote);
//   for (const js::Json& r : session.server().Records()) ...
//
// Whatever goes wrong on the way (the server does not start, no object, the
// login fails) ends the run with a message (bench::Fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/jobserver/job_server_process.h"
#include "ticketlink/com_interface.h"

namespace bench {

// Writes `text` into a fixed text field of `size` bytes, cut to fit and
// NUL-ended, the rest of the field zero.
// REQUIRES: size > 0.
void SetText(char* field, size_t size, const std::string& text);

// The first of a free range of listener ports for Session; ends the run when
// there is none.
uint32_t ListenerBasePort();

class Session {
 public:
  // The server starts with the rules of a plain login and with
  // `serverOptions` on its command line (such as "--discard-attachments").
  explicit Session(uint32_t basePort, const std::vector<std::string>& serverOptions = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The host's entry table, and the word at `index` of it as a host reads it.
  const sComInterface& table() const { return table_; }
  template <typename Fn>
  Fn Word(int index) const {
    return reinterpret_cast<Fn>(reinterpret_cast<const uint64_t*>(&table_)[index]);
  }

  // The connection's id, what the table's connection entries take.
  int64_t id() const { return id_; }
  // The callback URL that the connection's calls name (its listener).
  std::string local() const { return block_.cLocalEndpoint; }

  js::JobServerProcess& server() { return server_; }
  const js::JobServerProcess& server() const { return server_; }
  int port() const { return server_.port(); }
  std::string url() const { return server_.url(); }

  // Gives the server one more rule line; ends the run when it refuses it.
  void Rule(const std::string& line);

 private:
  js::JobServerProcess server_;  // first in, last out: it outlives the logout
  sComInterface table_{};
  sConnectBlock block_{};
  bool created_ = false;
  int64_t id_ = 0;
};

}  // namespace bench
