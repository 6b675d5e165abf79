// What the tests of the listener's request handlers and of the transfers share.
//
// A Session is a communication object (its listener on a free base port)
// logged in to a job server: the process-wide connection list then holds a
// registered connection whose URL is that server's, and its client
// container takes the pushes. The session records the host's callbacks of
// the connection and reaches the container's own server side, so that a
// test can set up tickets in-process and only the behaviour under test
// travels over the wire.
//
// A Caller makes in-process calls to a listener from a loopback address of
// the test's choice, as a job server on that address would.
//
// A HostTable is a communication object that a test makes and logs in as a
// host does, through the entry table's words at their offsets (with the
// rules of HostLoginScript), with host callbacks of the test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/connection/connect_entry.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/pattern.h"
#include "tests/support/trace_capture.h"
#include "ticket/sticket_binstream.h"
#include "ticketlink/com_interface.h"

namespace handlertest {

// The job ticket type that the tests push into; it has notification keys.
inline constexpr int32_t kJob = 3;
// Two notification keys of type 3 and a key that is none of any type.
inline constexpr const char* kPercent = "Process/Progress/Percent";
inline constexpr const char* kMessage = "Process/Progress/Message";
inline constexpr const char* kQuiet = "Job/Identification/Status";

// The rules a job server needs so that a login connects the tickets: an
// application type for the is-alive, and a one-way connect whose poll
// reports it done.
std::vector<std::string> LoginScript();

// The rules of a host's login through the entry words: an application type
// for the is-alive, the user's login, and a one-way connect whose poll
// reports it done.
std::vector<std::string> HostLoginScript();

// What a call to a listener came back with.
struct Reply {
  int status = -1;    // the gSOAP status; -2 when the job server did not reply
  int result = 0;     // the answered result word
  std::string fault;  // the fault string; "" without one
  // A sender fault "Request refused".
  bool Refused() const;
};
std::ostream& operator<<(std::ostream& out, const Reply& reply);

// The host's callbacks of a connection, in the order they were called.
class HostCalls {
 public:
  struct Value {
    int32_t event, kind, connectId, ticketId, ticketType, valueType;
    std::string text;
  };
  struct Records {
    int32_t event, connectId, ticketId, ticketType;
    std::vector<std::string> keys;  // empty for NULL records
  };

  static void OnValue(void* user, int32_t event, int32_t kind, int32_t connectId, int32_t ticketId,
                      int32_t ticketType, int32_t valueType, const char* text);
  static void OnRecords(void* user, int32_t event, int32_t connectId, int32_t ticketId,
                        int32_t ticketType, const TICKET_MULTIPAR* records);

  std::vector<Value> values() const;
  std::vector<Records> records() const;
  // The value-form calls of `event`, in order.
  std::vector<Value> ValuesOf(int32_t event) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<Value> values_;
  std::vector<Records> records_;
};

// For messages: "{event kind ticketType/ticketId text}" per call.
std::ostream& operator<<(std::ostream& out, const std::vector<HostCalls::Value>& values);

class Session {
 public:
  Session() = default;
  // Logs out and destroys the object.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Creates the object (through the UTF-8 create when `utf8`) and logs it in
  // to `server`, the host callbacks set; a fatal failure of the running test
  // when it cannot (call it under ASSERT_NO_FATAL_FAILURE).
  void Open(const js::JobServerProcess& server, bool utf8 = false);

  int64_t id() const { return id_; }
  // The object's callback URL, "http://127.0.0.1:<listener port>".
  const std::string& listenerUrl() const { return listener_url_; }
  // The connection's URL, which pushes name as cRemoteEndpoint.
  const std::string& serverUrl() const { return server_url_; }
  std::shared_ptr<sConnectEntry> entry() const;
  // The connection's client container, as the host gets it.
  MTICKET_INTERFACE* tickets() const;
  HostCalls& calls() { return calls_; }

  // In-process, as the server's create-clear push would: opens the client
  // copy of (type, id), all keys allowed.
  bool OpenTicket(int32_t type, int32_t id);
  // In-process, as the server's pushes would: stores a value in the copy.
  bool Store(int32_t type, int32_t id, const char* key, int32_t value);
  bool Store(int32_t type, int32_t id, const char* key, const char* value);
  // Whether the container holds ticket (type, id).
  bool Exists(int32_t type, int32_t id) const;
  // A value of the copy, read through the host's container table.
  std::optional<int32_t> Int(int32_t type, int32_t id, const char* key) const;
  std::optional<std::string> Text(int32_t type, int32_t id, const char* key) const;

 private:
  NOTIFICATION_INTERFACE* ServerSide() const;

  sConnectBlock block_{};
  bool created_ = false;
  int64_t id_ = 0;
  std::string listener_url_;
  std::string server_url_;
  HostCalls calls_;
};

// In-process calls to one listener, each on a fresh context of its own
// whose connection closes afterwards, bound to the local address `from`.
class Caller {
 public:
  explicit Caller(std::string url, std::string from = "127.0.0.1");

  // `call(ctx, url, result)` makes the call and answers its status.
  using Call = std::function<int(soap* ctx, const char* url, int& result)>;
  Reply Run(const Call& call) const;

  // setmultipar-bs with `data` (NULL: no data element), as a DIME
  // attachment with the parameter stream's option, or inline.
  Reply SetMultipar(const char* endpoint, int32_t type, int32_t id, const std::string* data,
                    bool dime) const;
  // register with the given port and flag; cpIpAddress is `claimed`.
  Reply Register(int32_t port, int32_t flag, const char* claimed = "127.0.0.1") const;

 private:
  svc::SoapPtr template_;
  std::string url_;
  std::string from_;
};

// A base of test fixtures. The functions that can fail fail the running
// test fatally: call them under ASSERT_NO_FATAL_FAILURE.
class HostTable {
 public:
  HostTable();
  HostTable(const HostTable&) = delete;
  HostTable& operator=(const HostTable&) = delete;

  // The entry word at `index` as the host reads it from the table.
  template <typename Fn>
  Fn Word(int index) const {
    return reinterpret_cast<Fn>(words_[index]);
  }

 protected:
  // Takes a free range of listener ports for the object (base_).
  void TakePorts();
  // Creates the object (the UTF-8 create) on those ports into block_;
  // listener_url_ its callback URL.
  void Create();
  // Logs `block`'s object in to `server` through word 3 (user "admin", host
  // 127.0.0.1, block version 1700), `id` then the connection's id, and sets
  // both host callbacks (words 8 and 18) with `user`; `id` is left alone when
  // the login fails.
  void LoginAsHost(sConnectBlock& block, const js::JobServerProcess& server, void* user,
                   GUI_NOTIFICATION_FN value, GUI2_NOTIFICATION_FN record, int64_t& id) const;
  // Logs id_ out and destroys the object, each when it is there.
  void Close();

  uint32_t base_ = 0;
  sConnectBlock block_{};
  bool created_ = false;
  int64_t id_ = 0;
  std::string listener_url_;

 private:
  sComInterface table_{};
  const uint64_t* words_ = nullptr;
};

// A suite whose tests act as a host of the library against the suite's job
// server, which serves HostLoginScript(); each test takes listener ports of
// its own in SetUp. A suite that overrides SetUp calls this one first, under
// ASSERT_NO_FATAL_FAILURE.
template <typename Suite>
class HostSuite : public testsupport::JobServerTest<Suite>, protected HostTable {
 public:
  static std::vector<std::string> Script() { return HostLoginScript(); }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testsupport::JobServerTest<Suite>::SetUp());
    ASSERT_NO_FATAL_FAILURE(TakePorts());
  }
};

// Makes `server` call `op` at `url` with `args` (tests/jobserver/README.md).
Reply CallBack(js::JobServerProcess& server, const std::string& op, const std::string& url,
               const js::Json& args);

// The arguments of a sendjob in which the server at `serverUrl` delivers
// `bytes` as job file `name` (`filetype` of com_transfer.h) of ticket
// `ticket`, for workflow `workflow` when not empty; the attachment carries
// the option `optionType` ("<server>,0,4,<name>") unless it is negative.
js::Json JobFileArgs(const std::string& serverUrl, const std::string& workflow, int filetype,
                     const std::string& name, const std::string& bytes, int optionType,
                     int ticket = 61);

// A STICKET_1 stream, built value by value (each the key's single value).
class Stream {
 public:
  Stream& Int(const char* key, int32_t value);
  Stream& Text(const char* key, const char* value);
  // The stream; a writer that failed gives "".
  std::string bytes();

 private:
  STICKET_BINSTREAM_WRITER writer_;
};

// The byte block of a job server call: hex, as a DIME attachment or inline.
js::Json Block(const std::string& bytes, bool dime);

// `bytes` as lower-case hex, as the job server writes and reads them.
std::string Hex(const std::string& bytes);
// `size` bytes of a pseudo-random pattern of its own for each seed.
using testsupport::Pattern;
// `text` into a fixed text field of `size` bytes, cut to fit and
// zero-filled.
void SetText(char* field, size_t size, const std::string& text);

// How many of `lines` have this level and contain `fragment`.
size_t CountAt(const std::vector<tracecap::Line>& lines, uint32_t level,
               const std::string& fragment);

}  // namespace handlertest
