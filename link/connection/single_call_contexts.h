// A client template together with the one-call contexts made from it.
//
// A one-call context connects, makes one call and closes its connection. A
// copy of the template is a whole runtime context (some 160 KiB, most of it
// buffers) that a fresh copy writes in full; a short call such as an echo
// spends more on making and freeing that copy than on its exchange. So the
// contexts are kept: one that ended its call without an error is cleaned
// (soap_destroy, soap_end), its connection closed and what the call left of
// its endpoint cleared, and it serves the next call, which sets its own
// time-outs before it is used (SoapCall::Prepare). Its lock guards only the
// kept contexts; it is never held across a call or a soap_copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "service/soap_context.h"

class SingleCallContexts {
 public:
  // How many cleaned contexts are kept at most.
  static constexpr size_t kKept = 4;

  // Takes over `tmpl` (NULL: every take() fails).
  explicit SingleCallContexts(svc::SoapPtr tmpl);
  SingleCallContexts(const SingleCallContexts&) = delete;
  SingleCallContexts& operator=(const SingleCallContexts&) = delete;

  // The template, for copies only; NULL when there is none.
  const soap* tmpl() const { return template_.get(); }

  // A kept context, or a new one-call copy of the template with the given
  // connect time-out; NULL when there is no template or the copy fails.
  svc::SoapPtr take(int connect_timeout = svc::kConnectTimeout);
  // Takes a context back after its call: kept (cleaned, its connection
  // closed) when it holds no error and there is room; freed otherwise.
  void give(svc::SoapPtr ctx);

  // Observers.
  size_t kept();
  uint32_t created();

 private:
  svc::SoapPtr template_;
  std::mutex lock_;
  std::vector<svc::SoapPtr> kept_;
  uint32_t nCreated_ = 0;
};
