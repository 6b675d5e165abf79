#include "link/connection/endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "link/base/trace.h"

std::string FormatEndpoint(const char* host, uint32_t port) {
  return "http://" + std::string(host ? host : "") + ":" + std::to_string(port);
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
