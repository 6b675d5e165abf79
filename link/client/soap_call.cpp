#include "link/client/soap_call.h"

#include <cstring>

#include "link/base/trace.h"
#include "link/connection/endpoint.h"

void SoapCall::Prepare(soap* ctx, int32_t connectTimeout, int exchangeLimit) {
  ctx->connect_timeout = connectTimeout > 0 ? connectTimeout : svc::kConnectTimeout;
  ctx->send_timeout = svc::kIoTimeout;
  ctx->recv_timeout = svc::kIoTimeout;
  // The runtime holds this across all the reads of a message, which the
  // per-read limits above do not: a peer that drips is cut off too.
  ctx->transfer_timeout = exchangeLimit > 0 ? exchangeLimit : 0;
}

svc::SoapPtr SoapCall::Acquire() {
  svc::SoapPtr ctx;
  switch (source_) {
    case Source::kCounted:
      if (!entry_->getSoap(tmpl_, ctx)) ctx.reset();
      break;
    case Source::kUncounted:
      if (!tmpl_) break;
      pool_ = entry_->soapPool();
      if (pool_) {
        pool_->get(tmpl_, ctx);
      } else {
        ctx = svc::CopyForSingleCall(tmpl_);
      }
      break;
    case Source::kFresh:
      if (single_) {
        ctx = single_->take();
      } else if (tmpl_) {
        ctx = svc::CopyForSingleCall(tmpl_);
      }
      break;
  }
  return ctx;
}

void SoapCall::Release(svc::SoapPtr ctx, bool succeeded) {
  switch (source_) {
    case Source::kCounted:
      entry_->releaseSoap(succeeded, std::move(ctx));
      break;
    case Source::kUncounted:
      // Back into the pool whatever the outcome: the pool frees a context
      // that holds an error.
      if (pool_ && ctx) pool_->put(std::move(ctx));
      pool_.reset();
      break;
    case Source::kFresh:
      if (single_) single_->give(std::move(ctx));
      break;
  }
}

void LogSoapFault(soap* ctx, const char* caller) {
  if (!ctx || ctx->error == SOAP_OK) return;
  if (!caller) caller = "";
  const char** code = soap_faultcode(ctx);
  if (!code || !*code) {
    soap_set_fault(ctx);
    code = soap_faultcode(ctx);
  }
  // The runtime clears its endpoint text when the call ends; the host, port
  // and path of the last connect stay.
  std::string endpoint = ctx->endpoint;
  if (endpoint.empty() && ctx->host[0]) {
    endpoint = FormatEndpoint(ctx->host, static_cast<uint32_t>(ctx->port));
    if (std::strcmp(ctx->path, "/") != 0) endpoint += ctx->path;
  }
  const char* faultString = soap_fault_string(ctx);
  Trace(0, "%s SOAP FAULT: %s(%s) -- \"%s\"", caller, code && *code ? *code : "", endpoint.c_str(),
        faultString ? faultString : "");
  const char* detail = soap_fault_detail(ctx);
  if (detail && *detail) Trace(0, "%s SOAP Detail: %s", caller, detail);
}
