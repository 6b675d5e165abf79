// The test job server: serves the 27 operations on 127.0.0.1 and answers as
// its rules say, recording every request. See README.md for the rules.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/soap_context.h"
#include "tests/jobserver/binding_json.h"
#include "tests/jobserver/json.h"
#include "tests/jobserver/streamed_attachment.h"

namespace js {

class JobServer {
 public:
  // Requests are appended to `record_path` as JSON lines (none when empty).
  explicit JobServer(const std::string& record_path);
  ~JobServer();
  JobServer(const JobServer&) = delete;
  JobServer& operator=(const JobServer&) = delete;

  // False when a record file was named but cannot be written.
  bool recording() const { return record_ != nullptr; }

  // Adds a rule; rules added later are tried first. False with a reason when
  // `rule` is not a valid rule.
  bool AddRule(const Json& rule, std::string* error);

  // From now on requests of `op` wait, once recorded, until released (or
  // until the server stops), so that a client's calls can be kept running.
  void Hold(const std::string& op);
  // Lets the oldest `count` held requests of `op` answer (all with count
  // -1, which also ends the hold); how many were released.
  int Release(const std::string& op, int count);
  // How many requests of `op` are held now.
  int Held(const std::string& op);

  // With `on`, attachments of requests that arrive from now on are not kept
  // but counted and summed as they stream in (streamed_attachment.h):
  // their records say so instead of holding the bytes, and their handlers
  // see empty blocks. Lets clients send gigabytes. Off by default.
  void DiscardAttachments(bool on) { discard_ = on; }

  // Binds 127.0.0.1:`port` and starts serving. Port 0 takes a free port
  // outside 50006..50026, the library's own listener range.
  bool Start(int port, std::string* error);
  int port() const { return port_; }
  // Stops accepting, ends open connections and waits for their threads.
  void Stop();

  // The server functions' common body. Records the request, applies the
  // first matching rule and leaves the answer (an object keyed by output
  // member name, or null for all defaults) in `answer`. Returns the status
  // for the server function to return. `file` is a putfile's data, whose
  // bytes are kept, or a getfile's answer, which a kept file fills when no
  // rule answers (`answer` then stays null).
  int Handle(soap* ctx, const char* op, Json request, Json* answer,
             xsd__base64Binary* file = nullptr);

  // Handle for the request that `make_request` builds, then the answer's
  // member `name` into `out`. No exception leaves it.
  template <class MakeRequest, class Out>
  int Serve(soap* ctx, const char* op, MakeRequest make_request, const char* name, Out& out,
            xsd__base64Binary* file = nullptr) {
    try {
      Json answer;
      int status = Handle(ctx, op, make_request(), &answer, file);
      if (status != SOAP_OK) return status;
      FromJson(ctx, answer.Find(name), out);
      return SOAP_OK;
    } catch (const std::exception& e) {
      return soap_receiver_fault(ctx, "job server: bad answer in script", e.what());
    }
  }

 private:
  struct Rule {
    std::string op;
    Json match;   // null: any request
    Json answer;  // null: defaults
    Json fault;   // null: no fault
    int delay_ms = 0;
    int remaining = -1;  // uses left; -1 for ever
  };

  void AcceptLoop();
  void ServeConnection(svc::SoapPtr ctx, int connection);
  // Joins the threads of the connections that have ended.
  void ReapFinished();
  void WriteRecord(const Json& record);
  static int CloseSocket(soap* ctx, SOAP_SOCKET fd);
  // The runtime's DIME write hooks: every attachment streams into a
  // StreamedAttachment, which in discard mode only counts and sums it.
  static void* DimeWriteOpen(soap* ctx, const char* id, const char* type, const char* options);
  static int DimeWrite(soap* ctx, void* handle, const char* buffer, size_t length);
  static void DimeWriteClose(soap* ctx, void* handle);
  // Its DIME read hooks: a kept file's answer is read from its pieces; any
  // other attachment the runtime sends from memory.
  static void* DimeReadOpen(soap* ctx, void* handle, const char* id, const char* type,
                            const char* options);
  static size_t DimeRead(soap* ctx, void* handle, char* buffer, size_t length);
  static void DimeReadClose(soap* ctx, void* handle);

  // Waits while the request with ticket `ticket` of `op` is held.
  void WaitWhileHeld(const std::string& op, int64_t ticket);

  // A putfile request that was answered without a fault: its bytes are
  // kept under its cFilename, whole or chunk by chunk.
  void KeepFile(const std::string& name, int64_t filetype, std::string bytes);
  // Fills `data` with the answer to a getfile of a kept file; false when
  // `name` is not kept.
  bool KeptFile(soap* ctx, const std::string& name, xsd__base64Binary& data);

  // rules_, files_, record_, sockets_, threads_, finished_, seq_, the holds
  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, bool> holding_;         // ops whose requests are held
  std::map<std::string, int64_t> held_next_;    // tickets handed out per op
  std::map<std::string, int64_t> released_to_;  // tickets below this go on
  std::vector<Rule> rules_;
  std::map<std::string, KeptBytes> files_;  // files put, by name
  FILE* record_ = nullptr;
  int64_t seq_ = 0;
  std::map<SOAP_SOCKET, int> sockets_;  // open connections, to end them on Stop
  std::map<int, std::thread> threads_;  // by connection number, until joined
  std::vector<int> finished_;           // connections whose thread has ended

  svc::SoapPtr listener_;
  std::thread accept_thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> discard_{false};
  int port_ = 0;
  int next_connection_ = 1;
};

}  // namespace js
