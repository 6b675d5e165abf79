/*
 * Lends gSOAP contexts to calls and takes them back. A caller gets a context from removeFirst,
 * makes its call outside the lock and gives it to append, which queues or frees it. Ownership
 * moves with the pointer at each step. CSoapPoolWithCaching adds the limit, worked out from the
 * processor count.
 */
#include "link/connection/soap_pool.h"

#include <thread>
#include <utility>

#include "link/base/trace.h"

namespace {

// Closes a context's connection and frees it.
void Discard(svc::SoapPtr ctx) {
  if (!ctx) return;
  // gSOAP leaves the socket of a kept-alive context open when a call ends, so the flag is cleared
  // before the context goes.
  ctx->keep_alive = 0;
  ctx.reset();
}

}  // namespace

// Relies on clock_ being declared before tLastPut_. Right after construction recentlyUsed(29) is
// false and recentlyUsed(30) is true.
SoapContainer::SoapContainer(Clock clock) : clock_(std::move(clock)), tLastPut_(clock_() - 30) {}

bool SoapContainer::removeFirst(const soap* tmpl, svc::SoapPtr& out) {
  Trace(4000, "SoapContainer::removeFirst trying to get soap object...");
  if (!tmpl) {
    Trace(0, "SoapContainer::removeFirst !tsoap || !refsoap");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (!queue_.empty()) {
      out = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  // `out` must come in empty: with nothing queued, a context already in it would pass for a pooled
  // one.
  if (out) {
    Trace(4000, "SoapContainer::removeFirst got soap object from pool....");
    return true;
  }
  out = svc::CopyForKeptCall(tmpl, kConnectTimeout);
  if (!out) {
    Trace(0, "SoapContainer::removeFirst soap_copy failed");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    ++nCreated_;
  }
  Trace(4000, "SoapContainer::removeFirst created new soap object...");
  return true;
}

bool SoapContainer::append(svc::SoapPtr ctx, double capacity) {
  if (!ctx) return false;
  bool room;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // With 4 processors the capacity is 6.0, so a sixth context fits and a seventh does not; with
    // 1 it is 1.5, which lets in two.
    room = static_cast<double>(queue_.size()) < capacity;
  }
  if (ctx->error == SOAP_OK && room) {
    // Drops the message data; the connection stays open.
    soap_destroy(ctx.get());
    // Must follow soap_destroy, which needs the context's data still in place to delete its C++
    // objects.
    soap_end(ctx.get());
    Trace(4000, "enqueuing the soap objet into soapQueue...");
    std::lock_guard<std::mutex> lock(lock_);
    queue_.push_back(std::move(ctx));
    tLastPut_ = clock_();
    return true;
  }
  // Also reached by a context with an error, whatever room there is. The answer is still true,
  // since the context was taken over.
  Trace(4000, "soapQueue is full so deleting the soap object...");
  Discard(std::move(ctx));
  return true;
}

void SoapContainer::clear() {
  std::lock_guard<std::mutex> lock(lock_);
  const auto pooled = static_cast<unsigned>(queue_.size());
  // The counts differ when contexts are out on calls or were freed: 3 created and 1 freed leaves 2
  // pooled. A context returned after a clear is pooled but not counted as created.
  if (pooled != nCreated_) {
    Trace(2000, "SoapContainer::clear %u soap objects in pool. %u created objects.", pooled,
          nCreated_);
  } else if (pooled != 0) {
    Trace(2000, "SoapContainer::clear %u soap objects in pool.", pooled);
  }
  nCreated_ = 0;
  while (!queue_.empty()) {
    Discard(std::move(queue_.front()));
    queue_.pop_front();
  }
}

bool SoapContainer::recentlyUsed(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<double>(seconds) >= std::difftime(clock_(), tLastPut_);
}

size_t SoapContainer::pooled() {
  std::lock_guard<std::mutex> lock(lock_);
  return queue_.size();
}

uint32_t SoapContainer::created() {
  std::lock_guard<std::mutex> lock(lock_);
  return nCreated_;
}

CSoapPoolWithCaching::CSoapPoolWithCaching(uint32_t processors, SoapContainer::Clock clock)
    : nProcessors_(processors ? processors : std::thread::hardware_concurrency()),
      container_(std::move(clock)) {
  // hardware_concurrency may answer 0. The capacity would then be 0 and no returned context would
  // be kept.
  if (nProcessors_ == 0) nProcessors_ = 1;
}

bool CSoapPoolWithCaching::put(svc::SoapPtr ctx) {
  return container_.append(std::move(ctx), capacity());
}
