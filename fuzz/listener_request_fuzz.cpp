// The listener's request parsing and handlers: the input is what a peer
// sends on one accepted connection (HTTP requests with SOAP envelopes and
// DIME attachments, kept alive), served by soap_serve on a request copy of
// the library's listener whose receive hook hands out the input and whose
// send hook drops the answers; no socket is involved.
//
// The peer is the server of a registered connection (127.0.0.1, the entry
// "http://127.0.0.1:50000" with a client container), so pushes, operations,
// locks and attachments reach the container as a real server's would. Each
// input gets a new container, so no input depends on the ones before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "link/base/converter_pair.h"
#include "link/connection/connect_list.h"
#include "link/server/listener_owner.h"
#include "link/transfer/dime_hooks.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/ticket_tables.h"

namespace {

constexpr uint32_t kServerIp = 0x7F000001;  // 127.0.0.1
constexpr const char* kServerUrl = "http://127.0.0.1:50000";

class Owner final : public IListenerOwner {
 public:
  uint32_t GetApplicationType() const override { return 2; }
  clFOLDER_VARIABLES* FolderVariables() const override { return nullptr; }
  std::shared_ptr<sConnectEntry> RegisterPeer(const std::string&, uint32_t) override {
    return nullptr;
  }
};

// The server behind the client container: accepts everything, pushes nothing.
TICKET_BOOL Accept(void*, int32_t, int32_t, const char*, TICKET_VTYPE, const void*, uint32_t) {
  return 1;
}
TICKET_BOOL AcceptMulti(void*, int32_t, int32_t, TICKET_MULTIPAR*) { return 1; }
TICKET_BOOL AcceptOperation(void*, int32_t, int32_t, uint32_t, void*) { return 1; }
TICKET_BOOL AcceptLock(void*, int32_t, int32_t, int32_t, uint32_t*, TICKET_BOOL) { return 1; }
TICKET_BOOL AcceptOpenClose(void*, int32_t, int32_t, int32_t, TICKET_BOOL, const char* const*) {
  return 1;
}
TICKET_BOOL AcceptConnect2(void*, int32_t* notificationId, NOTIFICATION_INTERFACE*,
                           TICKET_TYPE_LIST, const char* const*) {
  if (notificationId) *notificationId = 1;
  return 1;
}

NOTIFICATION_INTERFACE* Server() {
  static NOTIFICATION_INTERFACE* server = [] {
    auto* table = new NOTIFICATION_INTERFACE{};
    table->cbSize = sizeof *table;
    table->nVersion = NOTIFICATION_INTERFACE_VERSION;
    table->bClient = 1;
    table->pfnMSetParameter = Accept;
    table->pfnMSetMultiParameter = AcceptMulti;
    table->pfnMOperation = AcceptOperation;
    table->pfnMLock = AcceptLock;
    table->pfnMClientOpenClose = AcceptOpenClose;
    table->pfnMClientConnect2 = AcceptConnect2;
    return table;
  }();
  return server;
}

struct Process {
  svc::SoapPtr listener = svc::NewListener();
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<sConnectEntry> entry;

  Process() {
    FUZZ_CHECK(listener != nullptr, "no listener");
    InstallListenerDimeHooks(listener.get());
    listener->user = static_cast<IContextOwner*>(owner.get());
    InitConverterPair(AnsiConverterPair());
    // A password, so that a login can match.
    setenv("TICKETLINK_LOGIN_PASSWORD", "secret", 1);
    entry = clConnectList::getInstance()->push_back(
        std::make_shared<sConnectEntry>(kServerUrl, std::weak_ptr<clSOAP>(), nullptr));
    FUZZ_CHECK(entry != nullptr, "no entry");
    entry->bValid = 1;
  }
};

Process& TheProcess() {
  static Process* process = new Process;  // threads of the library may outlive main
  return *process;
}

// The bytes of the connection, handed out as the socket would.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at;
};
Input input;

size_t Receive(soap*, char* buffer, size_t room) {
  const size_t n = std::min(room, input.size - input.at);
  std::memcpy(buffer, input.data + input.at, n);
  input.at += n;
  return n;
}

// The answers go nowhere, or to standard error when TL_FUZZ_SHOW_ANSWERS is
// set (to see what a seed is answered).
int Send(soap*, const char* data, size_t size) {
  static const bool show = std::getenv("TL_FUZZ_SHOW_ANSWERS") != nullptr;
  if (show) std::fwrite(data, 1, size, stderr);
  return SOAP_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Process& process = TheProcess();
  const MTICKET_FACTORY* factory = MticketFactory();
  MTICKET_INTERFACE* container = factory->pfnCreateClient();
  static const int32_t kAllTypes[] = {TICKET_ALL, -1};
  FUZZ_CHECK(container && container->pfnConnect2(container->context, Server(), kAllTypes, nullptr),
             "no client container");
  process.entry->setTicketClient(container);

  svc::SoapPtr ctx = svc::CopyForRequest(process.listener.get());
  FUZZ_CHECK(ctx != nullptr, "no request copy");
  input = Input{data, size, 0};
  ctx->socket = SOAP_INVALID_SOCKET;
  ctx->ip = kServerIp;
  ctx->port = 50000;
  ctx->frecv = Receive;
  ctx->fsend = Send;
  soap_serve(ctx.get());
  ctx.reset();
  process.entry->releaseTicketClient();
  return 0;
}
