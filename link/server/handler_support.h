// What the request handlers (the server functions nsquenlar__*) share: the
// frame every handler body runs in, the caller's connection, and request
// key tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/base/boundary.h"
#include "link/connection/connect_entry.h"
#include "link/connection/server_refusal.h"
#include "soapH.h"

namespace handler {

// Runs a handler's body. An exception traces "<name>() catch(...)" at level
// 0 and answers the peer a fault, as every refusal does.
template <typename Body>
int Serve(soap* ctx, const char* catchLine, Body&& body) {
  return Boundary(catchLine).Run(SOAP_FAULT, std::forward<Body>(body),
                                 [ctx] { RefuseRequest(ctx); });
}

// The caller's IPv4 address, first octet in the high byte.
inline uint32_t CallerIp(const soap* ctx) { return static_cast<uint32_t>(ctx->ip); }

// The connection that the request belongs to (connection_rule.h): the valid,
// registered entry with the request's endpoint whose server host is the
// caller. NULL, with `noConnection` traced at level 0, otherwise.
std::shared_ptr<sConnectEntry> CallerConnection(const soap* ctx, const char* endpoint,
                                                const char* noConnection);

// Whether a chunk carried more than a chunk may (kMaxReceivedChunk): the
// write hooks dropped its bytes, or it came inline that large.
bool ChunkTooLarge(const soap* ctx, const xsd__base64Binary& data);
// Appends `data` to the existing file at `path`; false when it cannot.
bool AppendChunk(const std::string& path, const xsd__base64Binary& data);
// A whole upload: the streamed file renamed into place, or, when the
// attachment came in memory, its bytes written through a temporary. "" on
// success, else why not.
std::string CommitWhole(soap* ctx, const std::string& path, const xsd__base64Binary& data);
// Refuses with the receiver fault `text`; nothing received is kept.
int ReceiveFault(soap* ctx, const char* text);
// Removes every received file that the handler did not accept.
void DiscardReceived(soap* ctx);

// A request's key list as a partialTable: its items in order with a NULL
// after the last; NULL (every key) when the array has no items.
class KeyTable {
 public:
  explicit KeyTable(const SOAP_STRING_ARRAY& keys);
  // The table to hand on; valid while this object lives.
  char** get() { return keys_.empty() ? nullptr : keys_.data(); }

 private:
  std::vector<char*> keys_;
};

}  // namespace handler
