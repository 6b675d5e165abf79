// The attachments that the runtime streams through the test job server's
// DIME hooks instead of reading them into memory by itself.
//
// Incoming: each attachment of a request streams into a StreamedAttachment
// of the serving thread, and the request's byte block then points to it. In
// discard mode only its size and sum are kept, so that a record says how
// much arrived, not what; otherwise its bytes too, which a put file then
// keeps without a copy. A record that is written is done with them.
//
// Outgoing: a getfile answer of a kept file points to an OutgoingFile, read
// from the kept bytes as the answer goes out (no copy into the answer).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/jobserver/stream_sum.h"

namespace js {

struct StreamedAttachment {
  bool discarded = false;
  StreamSum sum;      // of the discarded ones
  std::string bytes;  // of the kept ones
};

// A new attachment of this thread's request.
StreamedAttachment* AddStreamed(bool discard);
// The attachment at `handle` (a byte block's pointer), or NULL when the
// block holds bytes of its own.
StreamedAttachment* FindStreamed(const void* handle);
// Ends this thread's request: its attachments go.
void ForgetStreamed();

// A kept file: its pieces in order (a whole put is one, each appended chunk
// one more). Pieces never change once kept, so a getfile reads them while
// later puts go on.
using KeptBytes = std::vector<std::shared_ptr<const std::string>>;

size_t SizeOf(const KeptBytes& file);

struct OutgoingFile {
  KeptBytes pieces;
  size_t piece = 0;  // the piece going out, and how much of it has
  size_t at = 0;
  // Copies up to `length` bytes from where it stands into `buffer`; how many.
  size_t Read(char* buffer, size_t length);
};

// A new outgoing file of this thread's answer; it lives until the thread's
// next request (ForgetOutgoing) or its end.
OutgoingFile* AddOutgoing(KeptBytes pieces);
// The outgoing file at `handle`, or NULL when the block is not one.
OutgoingFile* FindOutgoing(const void* handle);
void ForgetOutgoing();

}  // namespace js
