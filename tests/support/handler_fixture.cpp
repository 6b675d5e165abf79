/*
 * Drives the library from both of its ends for the handler tests. A Session logs in to a job
 * server process through the entry functions and then finds its connection and ticket interfaces
 * by the connection id; HostTable makes the same kind of login through the function table.
 * Requests come in the other way, either from a Caller in this process or, through CallBack, from
 * the server process. What the library reports to its host lands in HostCalls, which is handed
 * over as the user pointer. The set-up steps use ASSERT, which leaves only the step itself, so id_
 * and created_ record how far it got and what needs undoing.
 */
#include "tests/support/handler_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "link/connection/connect_list.h"
#include "link/entry/entry_functions.h"
#include "link/server/listener.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/ports.h"
#include "tests/support/raw_request.h"
#include "ticketlink/com_transfer.h"

namespace handlertest {

namespace {

// Shared by SetMultipar and Block, so that a block sent from this process and one sent by the
// server process carry the same id, type and option.
constexpr const char* kAttachmentId = "uuid:handler-test-attachment";
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kSetMultiparOption = "Set_MultiPar";

}  // namespace

std::vector<std::string> LoginScript() {
  return {js::IsAliveRule(7), js::TicketConnectRule(9)};
}

std::vector<std::string> HostLoginScript() { return js::LoginRules({.notificationId = 7}); }

// Both parts must match: another sender fault, or the same text under another status, does not
// count as a refusal.
bool Reply::Refused() const { return status == SOAP_CLI_FAULT && fault == "Request refused"; }

std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  return out << "{status " << reply.status << ", result " << reply.result << ", fault \""
             << reply.fault << "\"}";
}

// ---- HostCalls ----

void HostCalls::OnValue(void* user, int32_t event, int32_t kind, int32_t connectId,
                        int32_t ticketId, int32_t ticketType, int32_t valueType, const char* text) {
  // A static function can serve as a plain callback; the object comes back through the user
  // pointer given at registration. The lock allows the callback to run on another thread than the
  // test that reads the values.
  auto* calls = static_cast<HostCalls*>(user);
  std::lock_guard<std::mutex> hold(calls->lock_);
  calls->values_.push_back(
      {event, kind, connectId, ticketId, ticketType, valueType, text ? text : "<NULL>"});
}

void HostCalls::OnRecords(void* user, int32_t event, int32_t connectId, int32_t ticketId,
                          int32_t ticketType, const TICKET_MULTIPAR* records) {
  auto* calls = static_cast<HostCalls*>(user);
  Records call{event, connectId, ticketId, ticketType, {}};
  // The array ends at the first record with a null key, and a null array counts as empty. The keys
  // are gathered before the lock is taken, which keeps the locked part to one push_back.
  for (const TICKET_MULTIPAR* r = records; r && r->key; ++r) call.keys.push_back(r->key);
  std::lock_guard<std::mutex> hold(calls->lock_);
  calls->records_.push_back(std::move(call));
}

std::vector<HostCalls::Value> HostCalls::values() const {
  // The copy is made under the lock, so the caller can walk through it while more callbacks
  // arrive.
  std::lock_guard<std::mutex> hold(lock_);
  return values_;
}

std::vector<HostCalls::Records> HostCalls::records() const {
  std::lock_guard<std::mutex> hold(lock_);
  return records_;
}

std::vector<HostCalls::Value> HostCalls::ValuesOf(int32_t event) const {
  // Works on the snapshot from values(). Taking lock_ here as well would lock a std::mutex twice
  // on one thread.
  std::vector<Value> of;
  for (const Value& v : values())
    if (v.event == event) of.push_back(v);
  return of;
}

void HostCalls::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  values_.clear();
  records_.clear();
}

std::ostream& operator<<(std::ostream& out, const std::vector<HostCalls::Value>& values) {
  for (const HostCalls::Value& v : values)
    out << "{" << v.event << " " << v.kind << " " << v.ticketType << "/" << v.ticketId << " \""
        << v.text << "\"} ";
  return out;
}

// ---- Session ----

Session::~Session() {
  // Logout comes before destroy, since the connection lives on the block's set-up. Each step runs
  // only if Open got that far. calls_ is still alive here, because members go after the
  // destructor's body, so a callback during the logout finds its target.
  if (id_ != 0) entry::ComLogout(id_);
  if (created_) entry::ComDestroy(&block_);
}

void Session::Open(const js::JobServerProcess& server, bool utf8) {
  // The listener needs a run of neighbouring ports, not just one; 0 means that no such run was
  // found.
  const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
  ASSERT_NE(base, 0u) << "no free range of 21 ports";
  std::memset(&block_, 0, sizeof block_);
  block_.iBlockVersion = 1700;
  ASSERT_EQ(entry::CreateOnBasePort(&block_, base, utf8), 0);
  // Set before the login is tried, so that a failed login still has the block destroyed.
  created_ = true;
  SetText(block_.cUserName, sizeof block_.cUserName, "admin");
  SetText(block_.cUserPassword, sizeof block_.cUserPassword, "handler-test");
  SetText(block_.cServerHost, sizeof block_.cServerHost, "127.0.0.1");
  block_.iServerPort = static_cast<uint32_t>(server.port());
  block_.iUserID = 5;
  ASSERT_EQ(entry::ComLogin(&block_), 0) << "the login to " << server.url();
  // Kept at once, so that the destructor logs out even when one of the checks below fails.
  id_ = static_cast<int64_t>(block_.iConnectID);
  listener_url_ = block_.cLocalEndpoint;
  server_url_ = server.url();
  // The library now holds the address of calls_, so the Session must stay where it is until the
  // logout.
  ASSERT_EQ(entry::ComSetGUINotification(id_, &calls_, HostCalls::OnValue), 0);
  ASSERT_EQ(entry::ComSetGUI2Notification(id_, &calls_, HostCalls::OnRecords, nullptr), 0);
  std::shared_ptr<sConnectEntry> connection = entry();
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(connection->bValid.load(), 1u) << "registered by the login";
  ASSERT_EQ(connection->cRemoteEndpoint, server_url_);
  ASSERT_NE(tickets(), nullptr);
  ASSERT_NE(ServerSide(), nullptr);
}

std::shared_ptr<sConnectEntry> Session::entry() const {
  return clConnectList::getInstance()->findConnectID(id_);
}

// The member entry() does not hide the namespace here: name lookup before :: ignores functions.
MTICKET_INTERFACE* Session::tickets() const { return entry::ComGetTicketInterface(id_); }

NOTIFICATION_INTERFACE* Session::ServerSide() const {
  MTICKET_INTERFACE* t = tickets();
  return t && t->pfnGetNotificationInterface ? t->pfnGetNotificationInterface(t->context) : nullptr;
}

// Opens the ticket from the server's side through the notification interface, while Exists, Int
// and Text read through the host's ticket interface. A value stored by one and read by the other
// has thus crossed the library.
bool Session::OpenTicket(int32_t type, int32_t id) {
  NOTIFICATION_INTERFACE* side = ServerSide();
  return side && side->pfnMOperation(side->context, type, id, MTICKET_OP_CREATE_CLEAR, nullptr);
}

bool Session::Store(int32_t type, int32_t id, const char* key, int32_t value) {
  NOTIFICATION_INTERFACE* side = ServerSide();
  // An int is passed by its address, whereas the string overload below passes the text pointer
  // itself.
  return side && side->pfnMSetParameter(side->context, type, id, key, TICKET_VT_INT, &value,
                                        TICKET_INDEX_SINGLE);
}

bool Session::Store(int32_t type, int32_t id, const char* key, const char* value) {
  NOTIFICATION_INTERFACE* side = ServerSide();
  return side && side->pfnMSetParameter(side->context, type, id, key, TICKET_VT_STRING, value,
                                        TICKET_INDEX_SINGLE);
}

bool Session::Exists(int32_t type, int32_t id) const {
  MTICKET_INTERFACE* t = tickets();
  return t && t->pfnOperation(t->context, type, id, MTICKET_OP_EXISTS, nullptr);
}

std::optional<int32_t> Session::Int(int32_t type, int32_t id, const char* key) const {
  MTICKET_INTERFACE* t = tickets();
  int32_t value = 0;
  if (!t ||
      !t->pfnGetParameter(t->context, type, id, key, TICKET_VT_INT, &value, TICKET_INDEX_SINGLE))
    return std::nullopt;
  return value;
}

std::optional<std::string> Session::Text(int32_t type, int32_t id, const char* key) const {
  MTICKET_INTERFACE* t = tickets();
  const char* value = nullptr;
  if (!t ||
      !t->pfnGetParameter(t->context, type, id, key, TICKET_VT_STRING, &value, TICKET_INDEX_SINGLE))
    return std::nullopt;
  // A parameter that is there with a null text gives "", one that cannot be read gives nullopt.
  // The text is copied, so the caller keeps no pointer into the library.
  return std::string(value ? value : "");
}

// ---- Caller ----

Caller::Caller(std::string url, std::string from)
    : template_(svc::NewClientTemplate()), url_(std::move(url)), from_(std::move(from)) {}

Reply Caller::Run(const Call& call) const {
  Reply reply;
  // A context of its own for each call, so no connection or fault carries over to the next.
  svc::SoapPtr ctx = template_ ? svc::CopyForSingleCall(template_.get()) : nullptr;
  if (!ctx) return reply;
  // The runtime binds its end of the connection to this address before it connects, so the
  // listener sees the call come from there. The context only borrows the pointer; from_ outlives
  // it.
  ctx->client_addr = from_.c_str();
  reply.status = call(ctx.get(), url_.c_str(), reply.result);
  if (reply.status != SOAP_OK) {
    // The fault text belongs to the context, so it is copied into the reply before ctx goes.
    const char* text = soap_fault_string(ctx.get());
    reply.fault = text ? text : "";
  }
  return reply;
}

Reply Caller::SetMultipar(const char* endpoint, int32_t type, int32_t id, const std::string* data,
                          bool dime) const {
  return Run([&](soap* ctx, const char* url, int& result) {
    // Declared outside the if, because the call below takes its address. It borrows the bytes of
    // *data, which must stay unchanged until the call returns.
    xsd__base64Binary block;
    if (data) {
      block.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(data->data()));
      block.__size = static_cast<int>(data->size());
      // With id, type and options the block goes as a DIME attachment; without them it is written
      // inline. The option is allocated in ctx and needs no freeing here.
      if (dime) {
        block.id = const_cast<char*>(kAttachmentId);
        block.type = const_cast<char*>(kOctetStream);
        block.options = soap_dime_option(ctx, DIMEOPT_SETMULTIPAR, kSetMultiparOption);
      }
    }
    return soap_call_nsquenlar__setmultipar_bs(ctx, url, "", const_cast<char*>(endpoint), type, id,
                                               data ? &block : nullptr, result);
  });
}

Reply Caller::Register(int32_t port, int32_t flag, const char* claimed) const {
  return Run([&](soap* ctx, const char* url, int& result) {
    // The claimed address is only an argument of the request; where the call really comes from is
    // set by from_, so the two can differ.
    return soap_call_nsquenlar__register(ctx, url, "", const_cast<char*>(""),
                                         const_cast<char*>(claimed), port, flag, result);
  });
}

// ---- HostTable ----

HostTable::HostTable() {
  entry::FillEntryTable(table_);
  // Views the table as 64-bit words, so that functions are fetched by position, as with
  // Word<COM_LOGIN_FN>(3). words_ points into this object's own table_.
  words_ = reinterpret_cast<const uint64_t*>(&table_);
}

void HostTable::TakePorts() {
  // Must run before Create, which builds its block on base_.
  base_ = testsupport::FreeBasePort(kListenerPortCount);
  ASSERT_NE(base_, 0u);
}

void HostTable::Create() {
  std::memset(&block_, 0, sizeof block_);
  ASSERT_EQ(entry::CreateOnBasePort(&block_, base_, true), 0);
  created_ = true;
  listener_url_ = block_.cLocalEndpoint;
}

void HostTable::LoginAsHost(sConnectBlock& block, const js::JobServerProcess& server, void* user,
                            GUI_NOTIFICATION_FN value, GUI2_NOTIFICATION_FN record,
                            int64_t& id) const {
  // Sets only the fields named here; whatever else the caller put in the block stays for the
  // login.
  SetText(block.cUserName, sizeof block.cUserName, "admin");
  SetText(block.cServerHost, sizeof block.cServerHost, "127.0.0.1");
  block.iServerPort = static_cast<uint32_t>(server.port());
  block.iBlockVersion = 1700;
  ASSERT_EQ(Word<COM_LOGIN_FN>(3)(&block), 0);
  // Handed out before the notifications are set, so the caller can log out even if one of those
  // checks fails.
  id = static_cast<int64_t>(block.iConnectID);
  ASSERT_EQ(Word<COM_SET_GUI_NOTIFICATION_FN>(8)(id, user, value), 0);
  ASSERT_EQ(Word<COM_SET_GUI2_NOTIFICATION_FN>(18)(id, user, record, nullptr), 0);
}

void HostTable::Close() {
  // Same order as in ~Session, but through the table: word 4 logs out, then word 5 destroys the
  // block.
  if (id_ != 0) Word<COM_LOGOUT_FN>(4)(id_);
  if (created_) Word<COM_DESTROY_FN>(5)(&block_);
}

// ---- the rest ----

Reply CallBack(js::JobServerProcess& server, const std::string& op, const std::string& url,
               const js::Json& args) {
  // Has the server process make the call, so the request reaches the library from another process,
  // unlike one from Caller.
  js::Json command = js::Json::MakeObject();
  command.Set("call", op);
  command.Set("url", url);
  command.Set("args", args);
  Reply reply;
  std::optional<js::Json> answer = server.Command(command);
  if (!answer || !answer->Find("status")) {
    // Marks a command that brought back no status, so nothing is known about the call itself.
    reply.status = -2;
    return reply;
  }
  reply.status = static_cast<int>(answer->Find("status")->AsInt());
  const js::Json* out = answer->Find("answer");
  // An answer or fault may be absent; each missing part leaves its field of the reply at the
  // default.
  const js::Json* result = out ? out->Find("result") : nullptr;
  if (result && result->IsInt()) reply.result = static_cast<int>(result->AsInt());
  const js::Json* fault = answer->Find("fault");
  const js::Json* text = fault ? fault->Find("string") : nullptr;
  if (text && text->IsString()) reply.fault = text->AsString();
  return reply;
}

js::Json JobFileArgs(const std::string& serverUrl, const std::string& workflow, int filetype,
                     const std::string& name, const std::string& bytes, int optionType,
                     int ticket) {
  js::Json ident = js::Json::MakeObject();
  ident.Set("iTicketID", ticket);
  ident.Set("iMultiFileMagic", 4);
  // An empty workflow leaves the element out instead of sending an empty one.
  if (!workflow.empty()) ident.Set("cWorkflowName", workflow);
  js::Json data = js::Json::MakeObject();
  data.Set("hex", Hex(bytes));
  data.Set("type", "application/octet-stream");
  if (optionType >= 0)
    data.Set("options", Hex(testsupport::DimeOption(optionType, serverUrl + ",0,4," + name)));
  js::Json args = js::Json::MakeObject();
  args.Set("cRemoteEndpoint", serverUrl);
  args.Set("sJobIdent", ident);
  args.Set("iFiletype", filetype);
  args.Set("cFilename", name);
  args.Set("data", data);
  return args;
}

Stream& Stream::Int(const char* key, int32_t value) {
  writer_.Put(key, TICKET_VT_INT, &value, TICKET_INDEX_SINGLE);
  return *this;
}

Stream& Stream::Text(const char* key, const char* value) {
  writer_.Put(key, TICKET_VT_STRING, value, TICKET_INDEX_SINGLE);
  return *this;
}

// One failed Put anywhere in the chain makes the whole result empty, so a test never sends half a
// stream.
std::string Stream::bytes() { return writer_.failed() ? std::string() : writer_.buffer(); }

js::Json Block(const std::string& bytes, bool dime) {
  // The JSON counterpart of the block in SetMultipar, for calls that the server process makes.
  js::Json block = js::Json::MakeObject();
  block.Set("hex", Hex(bytes));
  if (dime) {
    block.Set("id", kAttachmentId);
    block.Set("type", kOctetStream);
    block.Set("options", Hex(testsupport::DimeOption(DIMEOPT_SETMULTIPAR, kSetMultiparOption)));
  }
  return block;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Unsigned, because a negative char would give a negative index. For 0x5A the two digits are 5
  // and a.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

void SetText(char* field, size_t size, const std::string& text) {
  // Cuts the text to size - 1 bytes, so a zero always ends it: "admin" in a field of 4 becomes
  // "adm". size must be at least 1, or size - 1 wraps round.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

size_t CountAt(const std::vector<tracecap::Line>& lines, uint32_t level,
               const std::string& fragment) {
  // Counts lines, not hits: a line with the fragment twice adds 1. The level must match exactly,
  // and an empty fragment matches every line of that level.
  size_t n = 0;
  for (const tracecap::Line& line : lines)
    n += line.level == level && line.text.find(fragment) != std::string::npos;
  return n;
}

}  // namespace handlertest
