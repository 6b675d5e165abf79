// clSOAP's probes and the calls that open and close a connection: echo,
// is-alive, login, logout and register.
#include <memory>
#include <string>
#include <utility>

#include "link/base/boundary.h"
#include "link/base/trace.h"
#include "link/client/cl_soap.h"
#include "link/host/gui_notify.h"
#include "link/host/record_bridge.h"
#include "ticket/ticket_factory.h"

namespace {

// A text member of a request: the generated calls take char*.
char* Text(std::string& s) { return s.data(); }

// The echo call; `result` is left at 0 when it fails.
int RunEcho(SoapCall call, int& result) {
  result = 0;
  return call.Run([&](soap* ctx, const char* url, char*) {
    return soap_call_nsquenlar__echo(ctx, url, "", result);
  });
}

int32_t EchoResult(int status, int result) {
  Trace(4000, "clSOAP::Echo() done %d, %d", status, status == SOAP_OK ? result : 0);
  return status == SOAP_OK ? result : 0;
}

}  // namespace

int32_t clSOAP::Echo(const char* url) {
  Trace(4000, "clSOAP::Echo()");
  return Boundary("clSOAP::Echo() catch(...)").Run(0, [&]() -> int32_t {
    if (!url || !ClientTemplate()) return EchoResult(kNoContext, 0);
    int result;
    const int status = RunEcho(SoapCall::Fresh(*client_, url), result);
    return EchoResult(status, result);
  });
}

int32_t clSOAP::Echo(sConnectEntry* entry, const char* url) {
  Trace(4000, "clSOAP::Echo()");
  return Boundary("clSOAP::Echo() catch(...)").Run(0, [&]() -> int32_t {
    if (!entry || !url || !ClientTemplate()) return EchoResult(kNoContext, 0);
    int result;
    const int status = RunEcho(SoapCall::Uncounted(*entry, ClientTemplate(), url), result);
    return EchoResult(status, result);
  });
}

int32_t clSOAP::Echo() {
  Trace(4000, "clSOAP::Echo()");
  return Boundary("clSOAP::Echo() catch(...)").Run(0, [&]() -> int32_t {
    const std::string url = OwnURL();
    if (url.empty() || !ClientTemplate()) return EchoResult(kNoContext, 0);
    int result;
    const int status = RunEcho(SoapCall::Fresh(*client_, url.c_str()), result);
    return EchoResult(status, result);
  });
}

int32_t clSOAP::IsAlive(const char* url, int32_t connectTimeout) {
  Trace(4000, "clSOAP::IsAlive()");
  return Boundary("clSOAP::IsAlive() catch(...)").Run(0, [&]() -> int32_t {
    int status = kNoContext;
    int result = 0;
    if (url && ClientTemplate()) {
      status = SoapCall::Fresh(*client_, url)
                   .ConnectTimeout(connectTimeout)
                   .Run([&](soap* ctx, const char* to, char*) {
                     return soap_call_nsquenlar__isalive(ctx, to, "", result);
                   });
    }
    if (status != SOAP_OK) result = 0;
    Trace(4000, "clSOAP::IsAlive() done %d, %d", status, result);
    return result;
  });
}

int32_t clSOAP::Login(sConnectEntry* entry, xsd__sLogin* request, int32_t connectTimeout,
                      bool* answered) {
  Trace(4000, "clSOAP::Login()");
  if (answered) *answered = false;
  return Boundary("clSOAP::Login() catch(...)").Run(0, [&]() -> int32_t {
    if (!entry || !request) {
      Trace(3000, "clSOAP::Login() done %d, %d", kNoContext, 0);
      return 0;
    }
    xsd__sLogin answer;
    const int status =
        SoapCall::Counted(*entry, ClientTemplate())
            .ConnectTimeout(connectTimeout)
            .Run([&](soap* ctx, const char* url, char* local) {
              return soap_call_nsquenlar__login(ctx, url, "", local, *request, answer);
            });
    const int32_t userId = status == SOAP_OK ? answer.iUserID : 0;
    Trace(3000, "clSOAP::Login() done %d, %d", status, userId);
    if (status != SOAP_OK) return 0;
    if (answered) *answered = true;
    request->iAccessLevel = answer.iAccessLevel;
    request->iUserID = userId;
    return userId;
  });
}

int32_t clSOAP::Logout(sConnectEntry* entry) {
  Trace(4000, "clSOAP::Logout()");
  return Boundary("clSOAP::Logout() catch(...)").Run(kNoContext, [&]() -> int32_t {
    if (!entry) {
      Trace(3000, "clSOAP::Logout() done %d, %d", kNoContext, kNoContext);
      return kNoContext;
    }
    int answer = 0;
    const int user = static_cast<int>(entry->iUserID.load());
    SoapCall call = SoapCall::Counted(*entry, ClientTemplate());
    const int status = call.Run(
        [&](soap* ctx, const char* url, char* local) {
          return soap_call_nsquenlar__logout(ctx, url, "", local, user, answer);
        },
        [&](int status) { return status == SOAP_OK && answer == 0; });
    if (!call.HadContext()) {
      Trace(3000, "clSOAP::Logout() done %d, %d", kNoContext, kNoContext);
      return kNoContext;
    }
    const int32_t result = status == SOAP_OK ? answer : status;
    Trace(3000, "clSOAP::Logout() done %d, %d", status, result);
    return result;
  });
}

void clSOAP::LogoutThroughOwner(sConnectEntry& entry) {
  if (std::shared_ptr<clSOAP> owner = entry.pOwnerSoap.lock()) owner->Logout(&entry);
}

int32_t clSOAP::Register(sConnectEntry* entry, const char* name, const char* host, int32_t port,
                         uint8_t flag) {
  Trace(4000, "clSOAP::Register()");
  return Boundary("clSOAP::Register() catch(...)").Run(-1, [&]() -> int32_t {
    if (!entry) {
      Trace(3000, "clSOAP::Register() done %d, %d", kNoContext, kNoContext);
      return kNoContext;
    }
    int answer = 0;
    std::string nameText = name ? name : "";
    std::string hostText = host ? host : "";
    const int status = SoapCall::Counted(*entry, ClientTemplate())
                           .Run(
                               [&](soap* ctx, const char* url, char*) {
                                 return soap_call_nsquenlar__register(
                                     ctx, url, "", name ? Text(nameText) : nullptr,
                                     host ? Text(hostText) : nullptr, port, flag, answer);
                               },
                               [&](int status) { return status == SOAP_OK && answer == 0; });
    if (status != SOAP_OK || answer != 0) {
      // Registered, but without a container: ticket calls will refuse.
      entry->bValid = 1;
      const int32_t result = status == SOAP_OK ? answer : status;
      Trace(3000, "clSOAP::Register() done %d, %d", status, result);
      return result;
    }
    const MTICKET_FACTORY* factory = MticketFactory();
    MTICKET_INTERFACE* container =
        factory && factory->pfnCreateClient ? factory->pfnCreateClient() : nullptr;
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
    if (RegisterGUINotification(container, &notificationId, &gui))
      entry->iGUINotificationID = notificationId;
    entry->bValid = 1;
    Trace(3000, "clSOAP::Register() done %d, %d", status, 0);
    return 0;
  });
}
