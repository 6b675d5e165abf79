#include "link/transfer/kept_attachment.h"

#include <algorithm>
#include <cstring>

#include "stdsoap2.h"

namespace {

// What the runtime writes into a reference once the hooks close: taken over,
// it writes here instead (context memory, freed with the message).
struct sSpare {
  unsigned char* ptr;
  int size;
  char* type;
  char* options;
};

}  // namespace

KeptAttachment::KeptAttachment(soap* ctx, eMode mode, size_t limit, size_t keepLimit)
    : mode_(mode),
      limit_(limit),
      keep_limit_(std::min(keepLimit, limit)),
      // The runtime's resolve casts them so too: they live in context memory.
      type_(const_cast<char*>(ctx->dime.type)),
      options_(const_cast<char*>(ctx->dime.options)) {
  if (!ctx->dime.id) return;
  for (soap_xlist* x = ctx->xlist; x; x = x->next) {
    if (soap_match_cid(ctx, x->id, ctx->dime.id) != 0) continue;
    auto* spare = static_cast<sSpare*>(soap_malloc(ctx, sizeof(sSpare)));
    if (!spare) continue;  // left to the runtime: the handle with size 0
    references_.push_back({x->ptr, x->size, x->type, x->options});
    x->ptr = &spare->ptr;
    x->size = &spare->size;
    x->type = &spare->type;
    x->options = &spare->options;
  }
}

bool KeptAttachment::Write(const char* data, size_t length) {
  if (refused_) return false;
  if (length > limit_ - total_) {
    refused_ = true;
    pieces_.clear();
    return false;
  }
  if (!oversized_ && length > keep_limit_ - total_) {
    // What was kept goes at once: memory holds no more than the keep limit.
    oversized_ = true;
    pieces_.clear();
  }
  if (mode_ == eMode::kDrop || oversized_) {
    total_ += length;
    return true;
  }
  while (length > 0) {
    const size_t used = total_ % kPiece;
    if (used == 0) pieces_.push_back(std::make_unique_for_overwrite<char[]>(kPiece));
    const size_t n = std::min(length, kPiece - used);
    std::memcpy(pieces_.back().get() + used, data, n);
    data += n;
    length -= n;
    total_ += n;
  }
  return true;
}

bool KeptAttachment::Deliver(soap* ctx) const {
  if (refused_) return true;
  unsigned char* bytes = nullptr;
  const bool keep = mode_ == eMode::kKeep && !oversized_;
  if (keep && !references_.empty()) {
    bytes = static_cast<unsigned char*>(soap_malloc(ctx, total_ + 1));
    if (!bytes) return false;
    size_t at = 0;
    for (const std::unique_ptr<char[]>& piece : pieces_) {
      const size_t n = std::min(kPiece, total_ - at);
      std::memcpy(bytes + at, piece.get(), n);
      at += n;
    }
    bytes[total_] = '\0';
  }
  for (const sReference& r : references_) {
    *r.ptr = bytes;
    *r.size = keep ? static_cast<int>(total_) : 0;
    *r.type = type_;
    *r.options = options_;
  }
  return true;
}
