// Server and callback URLs: how they are written, resolved and compared.
#pragma once

#include <cstdint>
#include <string>

// "http://%s:%d" of host and port.
std::string FormatEndpoint(const char* host, uint32_t port);

// The dotted IPv4 address of `host` (a dotted address is given back as it
// is, a name is looked up); NULL when it cannot be resolved or is 80 bytes
// or longer. The text stays valid on this thread until its next call.
const char* GetIpAddress(const char* host);

// Whether the two URLs name the same host: equal once the port is cut off,
// or the server URL names localhost (in any case) or 127.0.0.1.
bool IsSameHost(const char* callbackUrl, const char* serverUrl);
