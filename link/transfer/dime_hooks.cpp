#include "link/transfer/dime_hooks.h"

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/base/trace.h"
#include "link/connection/connection_rule.h"
#include "link/connection/request_deadline.h"
#include "link/connection/server_refusal.h"
#include "stdsoap2.h"

namespace {

// Refuses the attachment, and with it the request.
void* Refuse(soap* ctx, const char* why) {
  char peer[kDottedAddressRoom];
  FormatDottedAddress(static_cast<uint32_t>(ctx->ip), peer);
  Trace(0, "DimeWriteOpen() attachment from %s refused: %s", peer, why);
  RefuseRequest(ctx);
  return nullptr;
}

}  // namespace

void InstallListenerDimeHooks(soap* listener) {
  if (listener) listener->fdimewriteopen = DimeWriteOpen;
}

void* DimeWriteOpen(soap* ctx, const char*, const char*, const char*) {
  return Boundary("DimeWriteOpen() catch(...)")
      .Run(
          nullptr,
          [&]() -> void* {
            if (!IsRegisteredServerHost(*clConnectList::getInstance(),
                                        static_cast<uint32_t>(ctx->ip)))
              return Refuse(ctx, "not a registered server");
            if (ctx->dime.size > kMaxInMemoryAttachment) return Refuse(ctx, "too large");
            // Left to the runtime: read into memory for the handler. The
            // envelope has arrived; the attachment keeps the per-read limit.
            LiftRequestDeadline(ctx);
            ctx->error = SOAP_OK;
            return nullptr;
          },
          [&] { RefuseRequest(ctx); });
}
