// The request handlers that need no connection: registration by a peer,
// login and logout, the probes, and the operations that only a job server
// serves (refused or answered empty).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/coding.h"
#include "link/base/trace.h"
#include "link/server/handler_support.h"
#include "link/server/listener_owner.h"

namespace {

using handler::CallerIp;
using handler::Serve;

// The listener login's user name and password settings.
constexpr const char* kLoginUserSetting = "TICKETLINK_LOGIN_USER";
constexpr const char* kLoginPasswordSetting = "TICKETLINK_LOGIN_PASSWORD";
constexpr const char* kDefaultLoginUser = "admin";
constexpr int kLoginUserId = 42;

// Compares in time that depends on the lengths only, so that a caller
// cannot find a secret byte by byte from the answer's timing.
bool SameSecret(std::string_view given, std::string_view expected) {
  unsigned char differ = given.size() == expected.size() ? 0 : 1;
  const size_t n = given.size() < expected.size() ? given.size() : expected.size();
  for (size_t i = 0; i < n; ++i) differ |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return differ == 0;
}

}  // namespace

int nsquenlar__register(soap* ctx, char*, char*, int iPort, int iFlag, int& result) {
  return Serve(ctx, "nsquenlar__register() catch(...)", [&]() -> int {
    result = 0;
    Trace(4000, "nsquenlar__register(%d)", iFlag);
    if (iFlag != 1) return SOAP_OK;
    if (iPort < 1 || iPort > 65535) return SOAP_OK;
    IListenerOwner* owner = IListenerOwner::Of(ctx);
    if (!owner) return SOAP_OK;
    owner->RegisterPeer(DottedAddress(CallerIp(ctx)), static_cast<uint32_t>(iPort));
    return SOAP_OK;
  });
}

int nsquenlar__isalive(soap* ctx, int& result) {
  return Serve(ctx, "nsquenlar__isalive() catch(...)", [&]() -> int {
    Trace(4000, "nsquenlar__isalive()");
    IListenerOwner* owner = IListenerOwner::Of(ctx);
    result = owner ? static_cast<int>(owner->GetApplicationType()) : 0;
    return SOAP_OK;
  });
}

int nsquenlar__login(soap* ctx, char*, xsd__sLogin Login, xsd__sLogin& result) {
  return Serve(ctx, "nsquenlar__login() catch(...)", [&]() -> int {
    result = xsd__sLogin();
    const char* user = std::getenv(kLoginUserSetting);
    if (!user) user = kDefaultLoginUser;
    const char* password = std::getenv(kLoginPasswordSetting);
    // Both are compared whatever the first gives, so the answer's timing
    // does not tell which of the two was wrong.
    const bool userMatches = Login.cUserName && SameSecret(Login.cUserName, user);
    const bool passwordMatches =
        password && Login.cUserPassword && SameSecret(Login.cUserPassword, password);
    if (userMatches && passwordMatches) {
      result.iUserID = kLoginUserId;
      std::fprintf(stderr, "login(%s)\n", Login.cUserName);
    }
    return SOAP_OK;
  });
}

int nsquenlar__logout(soap*, char*, int, int& result) {
  result = 0;
  return SOAP_OK;
}

int nsquenlar__echo(soap* ctx, int& result) {
  result = static_cast<int>(CallerIp(ctx));
  return SOAP_OK;
}

int nsquenlar__clientconnect2(soap* ctx, char*, int, bool, SOAP_INT_ARRAY, SOAP_STRING_ARRAY,
                              xsd__sConnectResult&) {
  return RefuseRequest(ctx);
}

int nsquenlar__clientconnect2a(soap* ctx, char*, int, bool, SOAP_INT_ARRAY, SOAP_STRING_ARRAY) {
  return RefuseRequest(ctx);
}

int nsquenlar__clientconnect2b(soap* ctx, char*, bool, xsd__sConnectResultB&) {
  return RefuseRequest(ctx);
}

int nsquenlar__sendcommand2(soap*, char*, char*, xsd__base64Binary, xsd__base64Binary& result) {
  result = xsd__base64Binary();
  return SOAP_OK;
}

int nsquenlar__getinfo(soap*, xsd__base64Binary& result) {
  result = xsd__base64Binary();
  return SOAP_OK;
}
