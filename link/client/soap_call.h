// The one way a client call gets its context, prepares it and gives it back.
//
// A call's context comes from one of three places, and which one decides
// whether the call counts towards its connection's failures:
// - Counted(entry): the entry's pool (a fresh one-call copy without a pool);
//   given back through sConnectEntry::releaseSoap, which counts the call as
//   one success or one failure. A context that cannot be had counts as one
//   failure.
// - Uncounted(entry): the entry's pool by its own get and put (a fresh copy
//   without a pool); nothing is counted, and the pool frees a context that
//   holds an error.
// - Fresh(url): a fresh one-call copy of the client template, closed after
//   the call. Given the template's SingleCallContexts, a context kept from
//   an earlier call of that template may stand in for the copy: cleaned,
//   its connection closed, it makes the same call at a fraction of the cost.
// Every context gets the call's connect time-out (5 s unless the call names
// one) and 60 s for send and receive before it is used: a pooled context
// keeps whatever its previous call set. A call that carries no file ends
// after 60 s in all, even when the peer drips its answer byte by byte; a call
// that streams a file (ExchangeLimit(0)) keeps only the per-read limit.
//
//   int answer = 0;
//   const int status = SoapCall::Counted(*entry, tmpl).Run(
//       [&](soap* ctx, const char* url, char* local) {
//         return soap_call_nsquenlar__logout(ctx, url, "", local, user, answer);
//       },
//       [&](int status) { return status == SOAP_OK && answer == 0; });
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "link/connection/connect_entry.h"
#include "link/connection/single_call_contexts.h"
#include "service/soap_context.h"
#include "soapH.h"

// What a call answers when no context could be had.
inline constexpr int kNoContext = SOAP_EOM;

// Traces the fault that the context holds, naming `caller`; nothing when
// the context holds no error.
void LogSoapFault(soap* ctx, const char* caller);

class SoapCall {
 public:
  // REQUIRES: `entry` and `tmpl` outlive the call object.
  static SoapCall Counted(sConnectEntry& entry, const soap* tmpl) {
    return SoapCall(Source::kCounted, &entry, tmpl, entry.cRemoteEndpoint.c_str());
  }
  static SoapCall Uncounted(sConnectEntry& entry, const soap* tmpl, const char* url) {
    return SoapCall(Source::kUncounted, &entry, tmpl, url);
  }
  // REQUIRES: `url` outlives the call object.
  static SoapCall Fresh(const soap* tmpl, const char* url) {
    return SoapCall(Source::kFresh, nullptr, tmpl, url);
  }
  // REQUIRES: `contexts` and `url` outlive the call object.
  static SoapCall Fresh(SingleCallContexts& contexts, const char* url) {
    SoapCall call(Source::kFresh, nullptr, contexts.tmpl(), url);
    call.single_ = &contexts;
    return call;
  }

  // Seconds; 0 or less keeps the default.
  SoapCall& ConnectTimeout(int32_t seconds) {
    if (seconds > 0) connect_timeout_ = seconds;
    return *this;
  }
  // Seconds that the whole exchange may take; 0 for none (a call that
  // streams a file).
  SoapCall& ExchangeLimit(int seconds) {
    exchange_limit_ = seconds > 0 ? seconds : 0;
    return *this;
  }
  // Traces the call's fault, if any, naming `caller` (LogSoapFault).
  SoapCall& LogFaultAs(const char* caller) {
    fault_caller_ = caller;
    return *this;
  }

  // Runs call(ctx, url, local) on a prepared context and answers its gSOAP
  // status, or kNoContext when no context could be had (call is not run
  // then). `local` is the entry's callback URL as the server sees it (NULL
  // for a fresh call). `succeeded(status)` decides, for a counted call,
  // whether the context goes back to the pool and the call counts as a
  // success; by default the status is SOAP_OK.
  template <typename Call, typename Succeeded>
  int Run(Call&& call, Succeeded&& succeeded) {
    svc::SoapPtr ctx = Acquire();
    if (!ctx) {
      had_context_ = false;
      pool_.reset();
      if (source_ == Source::kCounted) entry_->setFail(true);
      return kNoContext;
    }
    Prepare(ctx.get());
    std::string local = entry_ ? entry_->localEndpoint() : std::string();
    const int status = call(ctx.get(), url_, entry_ ? local.data() : nullptr);
    if (fault_caller_) LogSoapFault(ctx.get(), fault_caller_);
    had_context_ = true;
    Release(std::move(ctx), succeeded(status));
    return status;
  }
  template <typename Call>
  int Run(Call&& call) {
    return Run(std::forward<Call>(call), [](int status) { return status == SOAP_OK; });
  }

  // False when the last Run found no context.
  bool HadContext() const { return had_context_; }

  // Sets the time-outs of one call on `ctx`: `connectTimeout` seconds (the
  // default for 0 or less) to connect, 60 s to send and to receive, and
  // `exchangeLimit` seconds for the whole exchange (0: none).
  static void Prepare(soap* ctx, int32_t connectTimeout, int exchangeLimit = svc::kIoTimeout);

 private:
  enum class Source { kCounted, kUncounted, kFresh };

  SoapCall(Source source, sConnectEntry* entry, const soap* tmpl, const char* url)
      : source_(source), entry_(entry), tmpl_(tmpl), url_(url) {}

  svc::SoapPtr Acquire();
  void Prepare(soap* ctx) const { Prepare(ctx, connect_timeout_, exchange_limit_); }
  void Release(svc::SoapPtr ctx, bool succeeded);

  const Source source_;
  sConnectEntry* const entry_;
  const soap* const tmpl_;
  const char* const url_;
  int32_t connect_timeout_ = svc::kConnectTimeout;
  int exchange_limit_ = svc::kIoTimeout;
  const char* fault_caller_ = nullptr;
  SingleCallContexts* single_ = nullptr;  // where a fresh call's context comes from and goes
  std::shared_ptr<ISoapPool> pool_;       // an uncounted call's pool, from acquire to release
  bool had_context_ = true;
};
