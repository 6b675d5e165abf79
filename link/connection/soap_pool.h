// The pool of client contexts that each server connection keeps, so that
// successive calls on one connection reuse one kept-alive TCP connection.
//
// A pooled context has been cleaned (soap_destroy, soap_end), so it holds no
// message data, but it keeps its open connection to the server. The pool
// never blocks: an empty pool makes a new context, a full one frees the
// context handed back. Its lock guards only the queue and its counters; it
// is never held across a call or a soap_copy.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>

#include "service/soap_context.h"

class ISoapPool {
 public:
  virtual ~ISoapPool() = default;
  // Whether a context was handed back within the last `seconds` seconds.
  virtual bool recentlyUsed(uint32_t seconds) = 0;
  // Takes a context back after a call: pooled when it holds no error and the
  // pool has room, otherwise closed and freed. False only for NULL.
  virtual bool put(svc::SoapPtr ctx) = 0;
  // A context for one call: the oldest pooled one, or a new keep-alive copy
  // of `tmpl`. False when `tmpl` is NULL or the copy fails.
  virtual bool get(const soap* tmpl, svc::SoapPtr& out) = 0;
  // Closes and frees every pooled context.
  virtual void clear() = 0;
};

// The queue of pooled contexts with its lock.
class SoapContainer {
 public:
  using Clock = std::function<std::time_t()>;

  explicit SoapContainer(Clock clock = [] { return std::time(nullptr); });
  SoapContainer(const SoapContainer&) = delete;
  SoapContainer& operator=(const SoapContainer&) = delete;

  // ISoapPool::get.
  bool removeFirst(const soap* tmpl, svc::SoapPtr& out);
  // ISoapPool::put with room for `capacity` contexts (compared as a double).
  bool append(svc::SoapPtr ctx, double capacity);
  void clear();
  bool recentlyUsed(uint32_t seconds);

  size_t pooled();
  uint32_t created();

  // Connect time-out in seconds of every context this container makes.
  static constexpr int kConnectTimeout = svc::kConnectTimeout;

 private:
  Clock clock_;
  std::mutex lock_;
  std::deque<svc::SoapPtr> queue_;  // taken from the front, appended at the back
  std::time_t tLastPut_;            // 30 s before creation until the first put
  uint32_t nCreated_ = 0;           // since the last clear
};

// The pool of one connection entry: at most 1.5 contexts per processor.
class CSoapPoolWithCaching final : public ISoapPool {
 public:
  // `processors` 0 takes the machine's count; a count of 0 counts as 1.
  explicit CSoapPoolWithCaching(
      uint32_t processors = 0, SoapContainer::Clock clock = [] { return std::time(nullptr); });

  bool recentlyUsed(uint32_t seconds) override { return container_.recentlyUsed(seconds); }
  bool put(svc::SoapPtr ctx) override;
  bool get(const soap* tmpl, svc::SoapPtr& out) override {
    return container_.removeFirst(tmpl, out);
  }
  void clear() override { container_.clear(); }

  // Observers.
  size_t pooled() { return container_.pooled(); }
  uint32_t created() { return container_.created(); }
  double capacity() const { return nProcessors_ * dFactor_; }

 private:
  uint32_t nProcessors_;
  double dFactor_ = 1.5;
  SoapContainer container_;
};
