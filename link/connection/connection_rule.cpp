#include "link/connection/connection_rule.h"

#include "common/coding.h"

namespace {

constexpr std::string_view kScheme = "http://";

bool IsServedBy(const sConnectEntry& entry, uint32_t callerIp) {
  if (!entry.bValid) return false;
  const std::optional<uint32_t> host = ServerHostAddress(entry.cRemoteEndpoint);
  return host && *host == callerIp;
}

}  // namespace

std::optional<uint32_t> ServerHostAddress(std::string_view url) {
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return ParseDottedAddress(url.substr(0, colon));
}

std::shared_ptr<sConnectEntry> FindCallerConnection(clConnectList& list, const char* remoteEndpoint,
                                                    uint32_t callerIp) {
  std::shared_ptr<sConnectEntry> entry = list.findEndpoint(remoteEndpoint);
  return entry && IsServedBy(*entry, callerIp) ? entry : nullptr;
}

bool IsRegisteredServerHost(clConnectList& list, uint32_t callerIp) {
  return list.findIf([callerIp](const sConnectEntry& entry) {
    return IsServedBy(entry, callerIp);
  }) != nullptr;
}
