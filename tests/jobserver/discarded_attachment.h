// Incoming attachments that the test job server counts and sums instead of
// keeping (its discard mode): the runtime streams each one into a
// DiscardedAttachment, and the request's byte block then points to it, so
// that its record says how much arrived, not what.
//
// The attachments belong to the serving thread and to the request it is
// reading: a record that is written is done with them.
#pragma once

#include <cstddef>

#include "tests/jobserver/stream_sum.h"

struct soap;

namespace js {

struct DiscardedAttachment {
  StreamSum sum;
};

// A new attachment of this thread's request.
DiscardedAttachment* AddDiscarded();
// The attachment at `handle` (a byte block's pointer), or NULL when the
// block holds bytes of its own.
const DiscardedAttachment* FindDiscarded(const void* handle);
// Ends this thread's request: its attachments go.
void ForgetDiscarded();

}  // namespace js
