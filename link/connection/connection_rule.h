// The connection rule: which connection, if any, a request on the listener
// belongs to. A request counts as a connection's only when it names that
// connection's server URL and comes from that server's host, and only a
// registered connection (bValid) serves requests. Hosts are compared by
// their IPv4 address; server URLs hold a dotted address (the login resolved
// the name), so no name is looked up here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "link/connection/connect_list.h"

// The host address of a server URL "http://a.b.c.d:port" (first octet in
// the high byte); nothing when the URL holds no dotted address.
std::optional<uint32_t> ServerHostAddress(std::string_view url);

// The caller's connection: the valid entry whose URL is `remoteEndpoint`,
// when it is registered and `callerIp` is its server's host. NULL otherwise.
std::shared_ptr<sConnectEntry> FindCallerConnection(clConnectList& list, const char* remoteEndpoint,
                                                    uint32_t callerIp);

// Whether `callerIp` is the server host of some registered valid connection:
// the test for requests whose connection is not known yet (attachments are
// read before the handler sees the request's endpoint).
bool IsRegisteredServerHost(clConnectList& list, uint32_t callerIp);
