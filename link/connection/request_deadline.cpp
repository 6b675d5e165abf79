#include "link/connection/request_deadline.h"

#include <chrono>
#include <memory>

#include "stdsoap2.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPluginId = "ticketlink-request-deadline";

struct Deadline {
  int seconds;
  Clock::time_point until;
  bool armed;
  size_t (*frecv)(soap*, char*, size_t);
  int (*fserveloop)(soap*);

  void Rearm() {
    until = Clock::now() + std::chrono::seconds(seconds);
    armed = true;
  }
};

Deadline* Of(soap* ctx) { return static_cast<Deadline*>(soap_lookup_plugin(ctx, kPluginId)); }

size_t Receive(soap* ctx, char* buf, size_t len) {
  Deadline* d = Of(ctx);
  if (!d || !d->frecv) return 0;
  if (!d->armed) return d->frecv(ctx, buf, len);
  const auto left = d->until - Clock::now();
  // Out of time: an end of input, on which the serve loop closes.
  if (left <= Clock::duration::zero()) return 0;
  const int wait = static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
  const int perRead = ctx->recv_timeout;
  if (perRead <= 0 || perRead > wait) ctx->recv_timeout = wait;
  const size_t got = d->frecv(ctx, buf, len);
  ctx->recv_timeout = perRead;
  return got;
}

// After each answer the next request gets the whole limit again.
int ServeLoop(soap* ctx) {
  Deadline* d = Of(ctx);
  if (!d) return SOAP_OK;
  d->Rearm();
  return d->fserveloop ? d->fserveloop(ctx) : SOAP_OK;
}

// A copy of the context gets a limit of its own. (The runtime frees a
// copy's plugin data only when the plugin can copy it.)
int Copy(soap*, soap_plugin* dst, soap_plugin* src) {
  dst->data = std::make_unique<Deadline>(*static_cast<Deadline*>(src->data)).release();
  return SOAP_OK;
}

void Delete(soap*, soap_plugin* p) {
  std::unique_ptr<Deadline> owned(static_cast<Deadline*>(p->data));
  p->data = nullptr;
}

int Create(soap* ctx, soap_plugin* p, void* arg) {
  auto d = std::make_unique<Deadline>();
  d->seconds = *static_cast<const int*>(arg);
  d->frecv = ctx->frecv;
  d->fserveloop = ctx->fserveloop;
  d->Rearm();
  p->id = kPluginId;
  p->fcopy = Copy;
  p->fdelete = Delete;
  p->data = d.release();  // the runtime owns it now; Delete frees it
  ctx->frecv = Receive;
  ctx->fserveloop = ServeLoop;
  return SOAP_OK;
}

}  // namespace

void ArmRequestDeadline(soap* ctx, int seconds) {
  if (ctx && seconds > 0) soap_register_plugin_arg(ctx, Create, &seconds);
}

void LiftRequestDeadline(soap* ctx) {
  if (Deadline* d = ctx ? Of(ctx) : nullptr) d->armed = false;
}
