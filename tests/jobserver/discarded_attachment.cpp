/*
 * Keeps a thread-local list of sums and finds one by comparing addresses, so a pointer to ordinary
 * bytes matches nothing. Clearing the list frees the entries, so handles from before must not be
 * used afterwards.
 */
#include "tests/jobserver/discarded_attachment.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace js {

namespace {

// A handful per request at most: a plain list is enough.
thread_local std::vector<std::unique_ptr<DiscardedAttachment>> tls_attachments;

}  // namespace

DiscardedAttachment* AddDiscarded() {
  // Each entry has its own allocation, so its address survives growth of the vector.
  tls_attachments.push_back(std::make_unique<DiscardedAttachment>());
  return tls_attachments.back().get();
}

const DiscardedAttachment* FindDiscarded(const void* handle) {
  if (!handle) return nullptr;
  auto it = std::find_if(tls_attachments.begin(), tls_attachments.end(),
                         [handle](const auto& a) { return a.get() == handle; });
  return it == tls_attachments.end() ? nullptr : it->get();
}

void ForgetDiscarded() { tls_attachments.clear(); }

}  // namespace js
