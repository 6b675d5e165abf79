#include "tests/jobserver/job_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/coding.h"
#include "tests/jobserver/client_calls.h"

namespace js {

namespace {

// What the defaults answer a login with, as a freshly installed server
// would: its application type to the is-alive probe, and the ticket
// connection done at the first poll.
constexpr int kApplicationType = 2;
constexpr int kConnectDone = 4;
constexpr int kNotificationId = 1;

// Reserved at most, ahead of an incoming attachment, from its announced size.
constexpr size_t kMostReserved = size_t{1} << 31;

// The library's listener takes the first free port of these.
constexpr int kLibraryFirstPort = 50006;
constexpr int kLibraryLastPort = 50026;

// The serving thread's connection number, for the record.
thread_local int tls_connection = 0;

// Passwords never reach the record; rules can still match them.
Json Redacted(Json request) {
  static const char* const kHolders[] = {"Login", "sJobIdent"};
  for (const char* holder : kHolders) {
    const Json* cls = request.Find(holder);
    if (!cls || !cls->Find("cUserPassword") || cls->Find("cUserPassword")->IsNull()) continue;
    Json copy = *cls;
    copy.Set("cUserPassword", "***");
    request.Set(holder, std::move(copy));
  }
  return request;
}

// A getfile answer's DIME option: type 1 (the requested file), the text's
// length and the text.
std::string GetfileOption(const std::string& name) {
  const size_t length = std::min<size_t>(name.size(), 0xFFFF);
  std::string bytes = {'\0', '\1', static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)};
  bytes.append(name, 0, length);
  return bytes;
}

// The text of member `name` of `request`; "" when it has none.
std::string TextOf(const Json& request, const char* name) {
  const Json* member = request.Find(name);
  return member && member->IsString() ? member->AsString() : "";
}

int BoundPort(SOAP_SOCKET fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

}  // namespace

JobServer::JobServer(const std::string& record_path) {
  if (!record_path.empty()) record_ = std::fopen(record_path.c_str(), "ab");
}

JobServer::~JobServer() {
  Stop();
  if (record_) std::fclose(record_);
}

bool JobServer::AddRule(const Json& rule, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!rule.IsObject()) return fail("a rule is a JSON object");
  Rule r;
  for (const auto& [key, value] : rule.AsObject()) {
    if (key == "op") {
      if (!value.IsString() || !IsOperationName(value.AsString()))
        return fail("op must name one of the 27 operations");
      r.op = value.AsString();
    } else if (key == "match") {
      if (!value.IsObject()) return fail("match must be an object");
      r.match = value;
    } else if (key == "answer") {
      if (!value.IsObject()) return fail("answer must be an object");
      r.answer = value;
    } else if (key == "fault") {
      const Json* code = value.Find("code");
      if (!value.IsObject() || !code || !code->IsString() ||
          (code->AsString() != "sender" && code->AsString() != "receiver"))
        return fail(
            "fault must be {\"code\": \"sender\"|\"receiver\", \"string\": ..., \"detail\": ...}");
      r.fault = value;
    } else if (key == "delay_ms") {
      if (!value.IsInt() || value.AsInt() < 0)
        return fail("delay_ms must be a count of milliseconds");
      r.delay_ms = static_cast<int>(value.AsInt());
    } else if (key == "count") {
      if (!value.IsInt() || value.AsInt() < 1) return fail("count must be at least 1");
      r.remaining = static_cast<int>(value.AsInt());
    } else {
      return fail("unknown rule member " + key);
    }
  }
  if (r.op.empty()) return fail("a rule needs op");
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(std::move(r));
  return true;
}

bool JobServer::Start(int port, std::string* error) {
  listener_ = svc::NewListener();
  if (!listener_) {
    if (error) *error = "no context";
    return false;
  }
  listener_->user = this;
  listener_->fclosesocket = CloseSocket;  // copies inherit it, and the DIME hooks
  listener_->fdimewriteopen = DimeWriteOpen;
  listener_->fdimewrite = DimeWrite;
  listener_->fdimewriteclose = DimeWriteClose;
  listener_->fdimereadopen = DimeReadOpen;
  listener_->fdimeread = DimeRead;
  listener_->fdimereadclose = DimeReadClose;
  // Short, so Stop is seen at once.
  listener_->accept_timeout = -200000;  // microseconds
  std::vector<SOAP_SOCKET> held;        // ports in the library's range, kept bound while we look on
  bool bound = false;
  for (int attempt = 0; attempt < 64 && !bound; ++attempt) {
    if (!soap_valid_socket(soap_bind(listener_.get(), "127.0.0.1", port, 100))) break;
    int got = BoundPort(listener_->master);
    if (port == 0 && got >= kLibraryFirstPort && got <= kLibraryLastPort) {
      held.push_back(listener_->master);
      listener_->master = SOAP_INVALID_SOCKET;
      continue;
    }
    port_ = got;
    bound = got > 0;
  }
  for (SOAP_SOCKET fd : held) close(fd);
  if (!bound) {
    if (error) *error = "cannot bind 127.0.0.1:" + std::to_string(port);
    return false;
  }
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void JobServer::Hold(const std::string& op) {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_[op] = true;
}

int JobServer::Release(const std::string& op, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t held = held_next_[op] - released_to_[op];
  const int64_t n = count < 0 ? held : std::min<int64_t>(count, held);
  released_to_[op] += n;
  if (count < 0) holding_[op] = false;
  released_.notify_all();
  return static_cast<int>(n);
}

int JobServer::Held(const std::string& op) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(held_next_[op] - released_to_[op]);
}

void JobServer::WaitWhileHeld(const std::string& op, int64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [&] { return stop_ || ticket < released_to_[op]; });
}

void JobServer::KeepFile(const std::string& name, int64_t filetype, std::string bytes) {
  // The transfer codes: 0 the whole file, 10 create, 11 and 12 append.
  auto piece = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard<std::mutex> lock(mutex_);
  if (filetype == 0) {
    files_[name] = {std::move(piece)};
  } else if (filetype == 10) {
    files_[name].clear();
  } else if (filetype == 11 || filetype == 12) {
    files_[name].push_back(std::move(piece));
  }
}

bool JobServer::KeptFile(soap* ctx, const std::string& name, xsd__base64Binary& data) {
  KeptBytes pieces;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(name);
    if (it == files_.end()) return false;
    pieces = it->second;
  }
  const size_t size = SizeOf(pieces);
  if (size > 0x7FFFFFFF) throw ShapeError("kept file " + name + " is too large to get");
  if (size == 0) {
    // An empty file goes inline, as a server answers one.
    data.__ptr = static_cast<unsigned char*>(soap_malloc(ctx, 1));
    if (!data.__ptr) throw ShapeError("out of memory");
    data.__size = 0;
    return true;
  }
  // Any other as the attachment that the client streams into its local
  // file, read from the pieces as it goes out (DimeRead).
  const std::string option = GetfileOption(name);
  char* options = static_cast<char*>(soap_malloc(ctx, option.size()));
  if (!options) throw ShapeError("out of memory");
  std::memcpy(options, option.data(), option.size());
  data.__ptr = reinterpret_cast<unsigned char*>(AddOutgoing(std::move(pieces)));
  data.__size = static_cast<int>(size);
  data.type = soap_strdup(ctx, "application/octet-stream");
  data.options = options;
  return true;
}

void JobServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    released_.notify_all();
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  std::map<int, std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sockets are still open: CloseSocket takes them out of the map
    // under this lock before it closes them.
    for (const auto& [fd, connection] : sockets_) shutdown(fd, SHUT_RDWR);
    threads.swap(threads_);
    finished_.clear();
  }
  for (auto& [connection, t] : threads) t.join();
  listener_.reset();
}

void JobServer::ReapFinished() {
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int connection : finished_) {
      auto it = threads_.find(connection);
      if (it == threads_.end()) continue;
      ended.push_back(std::move(it->second));
      threads_.erase(it);
    }
    finished_.clear();
  }
  for (std::thread& t : ended) t.join();
}

int JobServer::CloseSocket(soap* ctx, SOAP_SOCKET fd) {
  auto* self = static_cast<JobServer*>(ctx->user);
  std::lock_guard<std::mutex> lock(self->mutex_);
  self->sockets_.erase(fd);
  return close(fd) == 0 ? SOAP_OK : SOAP_EOF;
}

void* JobServer::DimeWriteOpen(soap* ctx, const char*, const char*, const char*) {
  auto* self = static_cast<JobServer*>(ctx->user);
  StreamedAttachment* attachment = AddStreamed(self->discard_);
  if (!attachment->discarded)
    attachment->bytes.reserve(std::min<size_t>(ctx->dime.size, kMostReserved));
  return attachment;
}

int JobServer::DimeWrite(soap*, void* handle, const char* buffer, size_t length) {
  auto* attachment = static_cast<StreamedAttachment*>(handle);
  if (attachment->discarded) {
    attachment->sum.Add(buffer, length);
  } else {
    attachment->bytes.append(buffer, length);
  }
  return SOAP_OK;
}

void JobServer::DimeWriteClose(soap*, void*) {}

void* JobServer::DimeReadOpen(soap* ctx, void* handle, const char*, const char*, const char*) {
  OutgoingFile* file = FindOutgoing(handle);
  // NULL without an error: the runtime sends the block's bytes itself.
  if (!file) ctx->error = SOAP_OK;
  return file;
}

size_t JobServer::DimeRead(soap*, void* handle, char* buffer, size_t length) {
  return static_cast<OutgoingFile*>(handle)->Read(buffer, length);
}

void JobServer::DimeReadClose(soap*, void*) {}

void JobServer::AcceptLoop() {
  while (!stop_) {
    // So that threads do not pile up however long a host keeps calling.
    ReapFinished();
    SOAP_SOCKET fd = soap_accept(listener_.get());
    if (stop_) break;
    if (!soap_valid_socket(fd)) continue;  // time-out, or an accept error
    svc::SoapPtr copy = svc::CopyForRequest(listener_.get());
    // The copy owns the accepted socket from here on.
    listener_->socket = SOAP_INVALID_SOCKET;
    if (!copy) {
      close(fd);
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    int connection = next_connection_++;
    sockets_[fd] = connection;
    threads_.emplace(connection, std::thread([this, c = copy.release(), connection] {
                       ServeConnection(svc::SoapPtr(c), connection);
                     }));
  }
}

void JobServer::ServeConnection(svc::SoapPtr ctx, int connection) {
  tls_connection = connection;
  soap_serve(ctx.get());
  // Its socket closes through CloseSocket.
  ctx.reset();
  ForgetOutgoing();
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.push_back(connection);
}

void JobServer::WriteRecord(const Json& record) {
  if (!record_) return;
  std::string line = record.Dump();
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), record_);
  std::fflush(record_);
}

int JobServer::Handle(soap* ctx, const char* op, Json request, Json* answer,
                      xsd__base64Binary* file) {
  Rule rule;
  bool found = false;
  bool held = false;
  int64_t hold_ticket = 0;
  const std::string name = op;
  const bool put = name == "putfile";
  const bool get = name == "getfile";
  const std::string file_name = put || get ? TextOf(request, "cFilename") : "";
  // What a put brings, and whether a connect poll is only a test, taken
  // before the request goes into the record.
  int64_t put_type = -1;
  std::string put_bytes;
  if (put) {
    const Json* filetype = request.Find("iFiletype");
    if (filetype && filetype->IsInt()) put_type = filetype->AsInt();
  }
  const Json* test_only = request.Find("bTestOnly");
  const bool connect_poll =
      name == "clientconnect2b" && test_only && test_only->IsBool() && !test_only->AsBool();
  ForgetOutgoing();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
      if (it->op != op || (!it->match.IsNull() && !request.Contains(it->match))) continue;
      rule = *it;
      found = true;
      if (it->remaining > 0 && --it->remaining == 0) rules_.erase(std::next(it).base());
      break;
    }
    Json record = Json::MakeObject();
    record.Set("seq", ++seq_);
    record.Set("connection", tls_connection);
    record.Set("peer", DottedAddress(static_cast<uint32_t>(ctx->ip)));
    record.Set("op", op);
    record.Set("request", Redacted(std::move(request)));
    // Written before the answer: a client that has its answer finds the record.
    WriteRecord(record);
    if (put && file) {
      // A discarded attachment keeps nothing: the name then holds no bytes.
      if (StreamedAttachment* streamed = FindStreamed(file->__ptr)) {
        put_bytes = std::move(streamed->bytes);
      } else if (file->__ptr && file->__size > 0) {
        put_bytes.assign(reinterpret_cast<const char*>(file->__ptr),
                         static_cast<size_t>(file->__size));
      }
    }
    ForgetStreamed();
    if (holding_[op]) {
      hold_ticket = held_next_[op]++;
      held = true;
    }
  }
  if (held) WaitWhileHeld(op, hold_ticket);
  if (found && rule.delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(rule.delay_ms));
  if (found && !rule.fault.IsNull()) {
    const Json* text = rule.fault.Find("string");
    const Json* detail = rule.fault.Find("detail");
    const char* s =
        text && text->IsString() ? soap_strdup(ctx, text->AsString().c_str()) : "scripted fault";
    const char* d =
        detail && detail->IsString() ? soap_strdup(ctx, detail->AsString().c_str()) : nullptr;
    return rule.fault.Find("code")->AsString() == "sender" ? soap_sender_fault(ctx, s, d)
                                                           : soap_receiver_fault(ctx, s, d);
  }
  if (put) KeepFile(file_name, put_type, std::move(put_bytes));
  if (found) {
    *answer = rule.answer;
  } else if (get) {
    // A file put before comes back; for any other every output is zero.
    if (file) KeptFile(ctx, file_name, *file);
  } else if (name == "echo") {
    // As a real server: the caller's address, first octet in the high byte.
    answer->Set("result", static_cast<int>(static_cast<uint32_t>(ctx->ip)));
  } else if (name == "isalive") {
    answer->Set("result", kApplicationType);
  } else if (connect_poll) {
    Json result = Json::MakeObject();
    result.Set("iProgress", kConnectDone);
    result.Set("iNotificationID", kNotificationId);
    answer->Set("result", std::move(result));
  }
  return SOAP_OK;
}

}  // namespace js
