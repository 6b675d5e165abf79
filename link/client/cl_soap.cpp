#include "link/client/cl_soap.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "link/host/gui_notify.h"
#include "link/host/record_bridge.h"
#include "link/base/trace.h"
#include "ticket/ticket_factory.h"

namespace {

// What a call answers when no context could be had.
constexpr int kNoContext = SOAP_EOM;

// The time-outs of one call, set on every context before it is used: a
// pooled context keeps whatever its previous call set.
void PrepareCall(soap* ctx, int32_t connectTimeout) {
  ctx->connect_timeout = connectTimeout > 0 ? connectTimeout : svc::kConnectTimeout;
  ctx->send_timeout = svc::kIoTimeout;
  ctx->recv_timeout = svc::kIoTimeout;
}

// A text member of a request: the generated calls take char*.
char* Text(std::string& s) { return s.data(); }

// The echo call on `ctx`; `result` is left at 0 when it fails.
int CallEcho(soap* ctx, const char* url, int& result) {
  result = 0;
  if (!ctx) return kNoContext;
  PrepareCall(ctx, svc::kConnectTimeout);
  return soap_call_nsquenlar__echo(ctx, url, "", result);
}

int32_t EchoResult(int status, int result) {
  Trace(4000, "clSOAP::Echo() done %d, %d", status, status == SOAP_OK ? result : 0);
  return status == SOAP_OK ? result : 0;
}

}  // namespace

clSOAP::clSOAP() : client_template_(svc::NewClientTemplate()), listener_(svc::NewListener()) {}

clSOAP::~clSOAP() = default;

void clSOAP::SetOwnAddress(const char* host, uint32_t port) {
  std::lock_guard<std::mutex> lock(own_lock_);
  iOwnPort_ = port;
  cOwnHost_ = host ? host : "";
  cOwnURL_ = FormatEndpoint(cOwnHost_.c_str(), port);
}

std::string clSOAP::OwnHost() const {
  std::lock_guard<std::mutex> lock(own_lock_);
  return cOwnHost_;
}

uint32_t clSOAP::OwnPort() const {
  std::lock_guard<std::mutex> lock(own_lock_);
  return iOwnPort_;
}

std::string clSOAP::OwnURL() const {
  std::lock_guard<std::mutex> lock(own_lock_);
  return cOwnURL_;
}

int32_t clSOAP::Echo(const char* url) {
  Trace(4000, "clSOAP::Echo()");
  try {
    if (!url || !client_template_) return EchoResult(kNoContext, 0);
    svc::SoapPtr ctx = svc::CopyForSingleCall(client_template_.get());
    int result;
    const int status = CallEcho(ctx.get(), url, result);
    return EchoResult(status, result);
  } catch (...) {
    Trace(0, "clSOAP::Echo() catch(...)");
    return 0;
  }
}

int32_t clSOAP::Echo(sConnectEntry* entry, const char* url) {
  Trace(4000, "clSOAP::Echo()");
  try {
    if (!entry || !url || !client_template_) return EchoResult(kNoContext, 0);
    std::shared_ptr<ISoapPool> pool = entry->soapPool();
    svc::SoapPtr ctx;
    if (pool) {
      pool->get(client_template_.get(), ctx);
    } else {
      ctx = svc::CopyForSingleCall(client_template_.get());
    }
    int result;
    const int status = CallEcho(ctx.get(), url, result);
    // Back into the pool whatever the outcome: the pool frees a context
    // that holds an error.
    if (pool && ctx) pool->put(std::move(ctx));
    return EchoResult(status, result);
  } catch (...) {
    Trace(0, "clSOAP::Echo() catch(...)");
    return 0;
  }
}

int32_t clSOAP::Echo() {
  Trace(4000, "clSOAP::Echo()");
  try {
    std::string url = OwnURL();
    if (url.empty() || !client_template_) return EchoResult(kNoContext, 0);
    svc::SoapPtr ctx = svc::CopyForSingleCall(client_template_.get());
    int result;
    const int status = CallEcho(ctx.get(), url.c_str(), result);
    return EchoResult(status, result);
  } catch (...) {
    Trace(0, "clSOAP::Echo() catch(...)");
    return 0;
  }
}

int32_t clSOAP::IsAlive(const char* url, int32_t connectTimeout) {
  Trace(4000, "clSOAP::IsAlive()");
  try {
    int status = kNoContext;
    int result = 0;
    if (url && client_template_) {
      svc::SoapPtr ctx = svc::CopyForSingleCall(client_template_.get());
      if (ctx) {
        PrepareCall(ctx.get(), connectTimeout);
        status = soap_call_nsquenlar__isalive(ctx.get(), url, "", result);
      }
    }
    if (status != SOAP_OK) result = 0;
    Trace(4000, "clSOAP::IsAlive() done %d, %d", status, result);
    return result;
  } catch (...) {
    Trace(0, "clSOAP::IsAlive() catch(...)");
    return 0;
  }
}

int32_t clSOAP::Login(sConnectEntry* entry, xsd__sLogin* request, int32_t connectTimeout) {
  Trace(4000, "clSOAP::Login()");
  try {
    if (!entry || !request) {
      Trace(3000, "clSOAP::Login() done %d, %d", kNoContext, 0);
      return 0;
    }
    svc::SoapPtr ctx;
    if (!entry->getSoap(client_template_.get(), ctx)) {
      entry->setFail(true);
      Trace(3000, "clSOAP::Login() done %d, %d", kNoContext, 0);
      return 0;
    }
    PrepareCall(ctx.get(), connectTimeout);
    std::string local = entry->localEndpoint();
    xsd__sLogin answer;
    const int status = soap_call_nsquenlar__login(ctx.get(), entry->cRemoteEndpoint.c_str(), "", Text(local),
                                                  *request, answer);
    const int32_t userId = status == SOAP_OK ? answer.iUserID : 0;
    const int32_t accessLevel = answer.iAccessLevel;
    entry->releaseSoap(status == SOAP_OK, std::move(ctx));
    Trace(3000, "clSOAP::Login() done %d, %d", status, userId);
    if (status != SOAP_OK) return 0;
    request->iAccessLevel = accessLevel;
    request->iUserID = userId;
    return userId;
  } catch (...) {
    Trace(0, "clSOAP::Login() catch(...)");
    return 0;
  }
}

int32_t clSOAP::Logout(sConnectEntry* entry) {
  Trace(4000, "clSOAP::Logout()");
  try {
    if (!entry) {
      Trace(3000, "clSOAP::Logout() done %d, %d", kNoContext, kNoContext);
      return kNoContext;
    }
    svc::SoapPtr ctx;
    if (!entry->getSoap(client_template_.get(), ctx)) {
      entry->setFail(true);
      Trace(3000, "clSOAP::Logout() done %d, %d", kNoContext, kNoContext);
      return kNoContext;
    }
    PrepareCall(ctx.get(), svc::kConnectTimeout);
    std::string local = entry->localEndpoint();
    int answer = 0;
    const int status = soap_call_nsquenlar__logout(ctx.get(), entry->cRemoteEndpoint.c_str(), "", Text(local),
                                                   static_cast<int>(entry->iUserID.load()), answer);
    const int32_t result = status == SOAP_OK ? answer : status;
    entry->releaseSoap(status == SOAP_OK && answer == 0, std::move(ctx));
    Trace(3000, "clSOAP::Logout() done %d, %d", status, result);
    return result;
  } catch (...) {
    Trace(0, "clSOAP::Logout() catch(...)");
    return kNoContext;
  }
}

int32_t clSOAP::Register(sConnectEntry* entry, const char* name, const char* host, int32_t port, uint8_t flag) {
  Trace(4000, "clSOAP::Register()");
  try {
    if (!entry) {
      Trace(3000, "clSOAP::Register() done %d, %d", kNoContext, kNoContext);
      return kNoContext;
    }
    svc::SoapPtr ctx;
    int status = kNoContext;
    int answer = 0;
    if (entry->getSoap(client_template_.get(), ctx)) {
      PrepareCall(ctx.get(), svc::kConnectTimeout);
      std::string nameText = name ? name : "";
      std::string hostText = host ? host : "";
      status = soap_call_nsquenlar__register(ctx.get(), entry->cRemoteEndpoint.c_str(), "",
                                             name ? Text(nameText) : nullptr, host ? Text(hostText) : nullptr, port,
                                             flag, answer);
      entry->releaseSoap(status == SOAP_OK && answer == 0, std::move(ctx));
    } else {
      entry->setFail(true);
    }
    if (status != SOAP_OK || answer != 0) {
      // Registered, but without a container: ticket calls will refuse.
      entry->bValid = 1;
      const int32_t result = status == SOAP_OK ? answer : status;
      Trace(3000, "clSOAP::Register() done %d, %d", status, result);
      return result;
    }
    const MTICKET_FACTORY* factory = MticketFactory();
    MTICKET_INTERFACE* container = factory && factory->pfnCreateClient ? factory->pfnCreateClient() : nullptr;
    if (!container) {
      Trace(0, "clSOAP::Register() done %d, %d", status, -1);
      return -1;
    }
    entry->setTicketClient(container);
    entry->iGUINotificationID = NOTIFICATION_NEW;
    // The host's notification table, subscribed for the notification keys;
    // the container keeps its own copy of the table.
    NOTIFICATION_INTERFACE gui = MakeGuiNotify(entry->iConnectID);
    int32_t notificationId = NOTIFICATION_NEW;
    if (RegisterGUINotification(container, &notificationId, &gui)) entry->iGUINotificationID = notificationId;
    entry->bValid = 1;
    Trace(3000, "clSOAP::Register() done %d, %d", status, 0);
    return 0;
  } catch (...) {
    Trace(0, "clSOAP::Register() catch(...)");
    return -1;
  }
}

const char* GetIpAddress(const char* host) {
  // One result per thread: callers on other threads cannot overwrite it.
  thread_local char result[INET_ADDRSTRLEN];
  if (!host) return nullptr;
  Trace(3000, "GetIpAddress(%s)", host);
  // The text must fit 79 characters.
  constexpr size_t kHostMax = 80;
  if (strnlen(host, kHostMax) >= kHostMax) return nullptr;
  in_addr address{};
  if (inet_aton(host, &address) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return nullptr;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    if (found->ai_family != AF_INET || !found->ai_addr) return nullptr;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  }
  if (!inet_ntop(AF_INET, &address, result, sizeof result)) return nullptr;
  return result;
}

std::string FormatEndpoint(const char* host, uint32_t port) {
  return "http://" + std::string(host ? host : "") + ":" + std::to_string(port);
}

bool IsSameHost(const char* callbackUrl, const char* serverUrl) {
  if (!callbackUrl || !serverUrl) return false;
  auto hostPart = [](const char* url) {
    std::string text(url);
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) text.resize(colon);
    return text;
  };
  const std::string callback = hostPart(callbackUrl);
  const std::string server = hostPart(serverUrl);
  if (callback == server) return true;
  return strcasecmp(server.c_str(), "http://localhost") == 0 || server == "http://127.0.0.1";
}

void LogSoapFault(soap* ctx, const char* caller) {
  if (!ctx || ctx->error == SOAP_OK) return;
  if (!caller) caller = "";
  const char** code = soap_faultcode(ctx);
  if (!code || !*code) {
    soap_set_fault(ctx);
    code = soap_faultcode(ctx);
  }
  // The runtime clears its endpoint text when the call ends; the host, port
  // and path of the last connect stay.
  std::string endpoint = ctx->endpoint;
  if (endpoint.empty() && ctx->host[0]) {
    endpoint = FormatEndpoint(ctx->host, static_cast<uint32_t>(ctx->port));
    if (std::strcmp(ctx->path, "/") != 0) endpoint += ctx->path;
  }
  const char* faultString = soap_fault_string(ctx);
  Trace(0, "%s SOAP FAULT: %s(%s) -- \"%s\"", caller, code && *code ? *code : "", endpoint.c_str(),
        faultString ? faultString : "");
  const char* detail = soap_fault_detail(ctx);
  if (detail && *detail) Trace(0, "%s SOAP Detail: %s", caller, detail);
}
