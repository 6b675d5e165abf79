#include "link/connection/single_call_contexts.h"

#include <cstring>
#include <utility>

SingleCallContexts::SingleCallContexts(svc::SoapPtr tmpl) : template_(std::move(tmpl)) {
  kept_.reserve(kKept);
}

svc::SoapPtr SingleCallContexts::take(int connect_timeout) {
  if (!template_) return nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!kept_.empty()) {
      svc::SoapPtr ctx = std::move(kept_.back());
      kept_.pop_back();
      ctx->connect_timeout = connect_timeout;
      return ctx;
    }
  }
  svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get(), connect_timeout);
  if (ctx) {
    std::lock_guard<std::mutex> lock(lock_);
    ++nCreated_;
  }
  return ctx;
}

void SingleCallContexts::give(svc::SoapPtr ctx) {
  if (!ctx) return;
  // A context that failed may hold half a message or a stream's state:
  // it goes, and the next call gets a fresh copy.
  if (ctx->error != SOAP_OK) return;
  soap_destroy(ctx.get());
  soap_end(ctx.get());
  if (soap_valid_socket(ctx->socket)) soap_force_closesock(ctx.get());
  // What a fresh copy would hold: no trace of the last call's peer.
  std::memcpy(ctx->endpoint, template_->endpoint, sizeof ctx->endpoint);
  std::memcpy(ctx->host, template_->host, sizeof ctx->host);
  std::memcpy(ctx->path, template_->path, sizeof ctx->path);
  ctx->port = template_->port;
  std::lock_guard<std::mutex> lock(lock_);
  if (kept_.size() < kKept) kept_.push_back(std::move(ctx));
}

size_t SingleCallContexts::kept() {
  std::lock_guard<std::mutex> lock(lock_);
  return kept_.size();
}

uint32_t SingleCallContexts::created() {
  std::lock_guard<std::mutex> lock(lock_);
  return nCreated_;
}
