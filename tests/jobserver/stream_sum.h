// A running checksum of a byte stream, the same however the stream is cut
// into pieces: the test job server keeps it for attachments that it
// discards, and a sender computes it over what it sent to compare.
//
// Two 64-bit sums over the stream's little-endian 64-bit words (the last
// one padded with zero bytes): a is their sum, b the sum of the running a,
// so that the order of the words counts too. Cheap enough for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace js {

class StreamSum {
 public:
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_ += size;
    // Complete the word that the previous piece left open.
    while (pending_ > 0 && pending_ < 8 && size > 0) {
      open_ |= uint64_t{*p++} << (8 * pending_++);
      --size;
    }
    if (pending_ == 8) {
      AddWord(open_);
      open_ = 0;
      pending_ = 0;
    }
    uint64_t a = a_, b = b_;
    for (; size >= 8; size -= 8, p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);  // the build is little-endian (x86-64)
      a += word;
      b += a;
    }
    a_ = a;
    b_ = b;
    while (size > 0) {
      open_ |= uint64_t{*p++} << (8 * pending_++);
      --size;
    }
  }

  uint64_t size() const { return size_; }

  // 32 hex digits: a then b, the open word counted as if padded.
  std::string Hex() const {
    uint64_t a = a_, b = b_;
    if (pending_ > 0) {
      a += open_;
      b += a;
    }
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
  }

 private:
  void AddWord(uint64_t word) {
    a_ += word;
    b_ += a_;
  }

  uint64_t size_ = 0;
  uint64_t a_ = 0, b_ = 0;
  uint64_t open_ = 0;     // the bytes of a word not yet complete
  unsigned pending_ = 0;  // how many of them
};

}  // namespace js
