// An incoming attachment that the DIME write hooks keep in memory
// themselves (or drop as it arrives), so that its bytes are counted as they
// come: the runtime's own reading into memory limits each chunk record of a
// chunked attachment alone, and would hold any number of them.
//
// The runtime hands an attachment that went through the hooks to the
// message as the hooks' handle with size 0. So a kept attachment, made while
// the runtime reads the attachment's first record header, takes the
// message's references to that attachment over (the runtime's list of
// pending hrefs, whose targets it would overwrite), and at the end points
// them at its bytes, copied into the context's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soap;

class KeptAttachment {
 public:
  enum class eMode {
    kKeep,  // the bytes reach the message
    kDrop,  // the bytes are read and dropped; the message sees no data
  };

  // Past `limit` in all the attachment is refused. Past `keepLimit` (at
  // most `limit`) its bytes are no longer kept but read and dropped, and
  // Oversized() tells so.
  // REQUIRES: `ctx` has just read the header of the attachment's first
  // record (ctx->dime holds its id, type and options).
  KeptAttachment(soap* ctx, eMode mode, size_t limit, size_t keepLimit = SIZE_MAX);
  KeptAttachment(const KeptAttachment&) = delete;
  KeptAttachment& operator=(const KeptAttachment&) = delete;

  // Takes `length` more bytes; false (and nothing more is kept from then
  // on) when the total would pass the limit.
  bool Write(const char* data, size_t length);
  bool Refused() const { return refused_; }
  // Whether the total passed the keep limit, so that nothing of it is kept.
  bool Oversized() const { return oversized_; }
  size_t Total() const { return total_; }

  // Points the message's references at the bytes (a copy in the context's
  // memory, zero-terminated as the runtime's own); nothing for an attachment
  // that was refused, no data for one that was oversized. False when no
  // memory could be had.
  bool Deliver(soap* ctx) const;

 private:
  static constexpr size_t kPiece = size_t{1} << 20;

  // Where the message wants the attachment's pointer, size, type and options.
  struct sReference {
    unsigned char** ptr;
    int* size;
    char** type;
    char** options;
  };

  eMode mode_;
  size_t limit_;
  size_t keep_limit_;
  size_t total_ = 0;
  bool refused_ = false;
  bool oversized_ = false;
  char* type_;
  char* options_;
  std::vector<sReference> references_;
  std::vector<std::unique_ptr<char[]>> pieces_;  // each kPiece bytes, the last one filled to total_
};
