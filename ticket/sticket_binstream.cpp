#include "ticket/sticket_binstream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "common/coding.h"
#include "common/numeric.h"
#include "ticket/ticket_param_collector.h"

namespace {

// Item types: bits 7 to 5 of an item's first byte.
enum : uint8_t {
  kPlainKey = 0x00,
  kPrefixKey = 0x20,
  kNumber = 0x40,
  kString = 0x60,
  kBinary = 0x80,
  kIndex = 0xA0,
  kNull = 0xC0,
  kUnused = 0xE0,
};

constexpr uint64_t kMaxItemSize = 0x7FFFFFF;
constexpr uint64_t kMaxPrefix = 0x3FFFFFFF;
// Keys longer than this are refused: prefix codes could otherwise make each
// of many small items carry a huge key.
constexpr size_t kMaxKeyLength = 65535;
// Short items can still carry long keys (a count and one new byte), so the
// key bytes that reach entries are bounded by the stream's size as well: the
// bytes of each key that gets a value, counted once per key item, may come to
// at most this many per stream byte plus the allowance. The writer keeps its
// streams within the bound (see PutKey).
constexpr uint64_t kKeyBytesPerStreamByte = 16;
constexpr uint64_t kKeyBytesAllowance = 1 << 20;
constexpr std::string_view kSignature = "STICKET_1";

// A fault while writing; the text says which.
struct StreamError {
  const char* text;
};

// The big-endian number of 1, 2 or 4 bytes at p.
uint32_t LoadBigUpTo32(const unsigned char* p, int bytes) {
  return bytes == 1 ? p[0] : bytes == 2 ? LoadBig16(p) : LoadBig32(p);
}

uint64_t KeyByteBound(uint64_t streamSize) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (streamSize > (kMax - kKeyBytesAllowance) / kKeyBytesPerStreamByte) return kMax;
  return streamSize * kKeyBytesPerStreamByte + kKeyBytesAllowance;
}

size_t SharedPrefix(std::string_view a, std::string_view b) {
  const size_t limit = std::min(a.size(), b.size());
  size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    // Read little-endian, the first differing byte is the lowest set one.
    const uint64_t x = LoadLittle64(a.data() + n), y = LoadLittle64(b.data() + n);
    if (x != y) return n + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

// Writes items at p, where the caller made room for them.
struct STICKET_BINSTREAM_WRITER::ItemWriter {
  char* p;

  void Byte(uint8_t value) { *p++ = static_cast<char>(value); }
  void Big16(uint16_t value) {
    StoreBig16(p, value);
    p += 2;
  }
  void Big32(uint32_t value) {
    StoreBig32(p, value);
    p += 4;
  }
  void Big64(uint64_t value) {
    StoreBig64(p, value);
    p += 8;
  }
  void Bytes(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    p += bytes.size();
  }

  // An item's first byte(s): its type and payload size.
  void Header(uint8_t type, uint64_t payload) {
    if (payload <= 15) {
      Byte(static_cast<uint8_t>(type | payload));
    } else if (payload <= 2047) {
      Big16(static_cast<uint16_t>((type | 0x10u) << 8 | payload));
    } else if (payload <= kMaxItemSize) {
      Big32(static_cast<uint32_t>((type | 0x18u) << 24 | payload));
    } else {
      throw StreamError{"Tag size overflow"};
    }
  }

  void Integer(int32_t value) {
    if (value == 0) {
      Header(kNumber, 0);
    } else if (value >= -128 && value <= 127) {
      Header(kNumber, 1);
      Byte(static_cast<uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
      Header(kNumber, 2);
      Big16(static_cast<uint16_t>(value));
    } else {
      Header(kNumber, 4);
      Big32(static_cast<uint32_t>(value));
    }
  }

  void Double(double value) {
    if (DoubleIsNotFinite(value)) {
      Header(kNumber, 8);
      Big64(kCanonicalNanBits);
      return;
    }
    // Whole numbers of the int32 range take the integer forms.
    if (value >= -2147483648.0 && value <= 2147483647.0) {
      const auto whole = static_cast<int32_t>(value);
      if (static_cast<double>(whole) == value) return Integer(whole);
    }
    const auto single = static_cast<float>(value);
    if (static_cast<double>(single) == value) {
      Header(kNumber, 5);
      Byte('i');
      Big32(std::bit_cast<uint32_t>(single));
      return;
    }
    Header(kNumber, 8);
    Big64(std::bit_cast<uint64_t>(value));
  }

  void Poly64(char marker, uint64_t bits) {
    Header(kNumber, 9);
    Byte(static_cast<uint8_t>(marker));
    Big64(bits);
  }
};

STICKET_BINSTREAM_WRITER::STICKET_BINSTREAM_WRITER(uint64_t reserve) {
  if (reserve) buffer_.reserve(reserve);
}

std::string& STICKET_BINSTREAM_WRITER::buffer() {
  buffer_.resize(used_);
  exposed_ = true;
  return buffer_;
}

char* STICKET_BINSTREAM_WRITER::Room(size_t bytes) {
  if (exposed_) {
    // Whatever the caller left in the buffer is what later items follow.
    exposed_ = false;
    used_ = buffer_.size();
  }
  if (buffer_.size() - used_ < bytes) {
    if (bytes > buffer_.max_size() - used_) throw std::bad_alloc();
    buffer_.resize(std::max({used_ + bytes, buffer_.size() * 2, size_t{256}}));
  }
  return buffer_.data() + used_;
}

void STICKET_BINSTREAM_WRITER::PutKey(ItemWriter& out, std::string_view k) {
  size_t n = SharedPrefix(k, prevKey);
  if (n == k.size() && n == prevKey.size()) return;  // a further value of the same key
  // A prefix item that would take the stream past the readers' bound on key
  // bytes is written as a plain key instead: that costs at least as many
  // bytes as the key has, so the stream stays within the bound, and later
  // prefix items have room again. The stream's size before the item is a
  // conservative stand-in for the size the reader sees.
  keyBytes_ += k.size();
  if (n != 0 && keyBytes_ > KeyByteBound(static_cast<uint64_t>(out.p - buffer_.data()))) n = 0;
  if (n == 0) {
    out.Header(kPlainKey, k.size());
  } else {
    if (n > kMaxPrefix) throw StreamError{"Key same overflow"};
    const int count_bytes = n <= 127 ? 1 : n <= 16383 ? 2 : 4;
    out.Header(kPrefixKey, count_bytes + (k.size() - n));
    if (count_bytes == 1)
      out.Byte(static_cast<uint8_t>(n));
    else if (count_bytes == 2)
      out.Big16(static_cast<uint16_t>(n | 0x8000));
    else
      out.Big32(static_cast<uint32_t>(n | 0xC0000000));
  }
  const std::string_view added = k.substr(n);
  out.Bytes(added);
  // Only what differs from the previous key is copied.
  prevKey.resize(n);
  prevKey.append(added);
}

bool STICKET_BINSTREAM_WRITER::Put(const char* key, TICKET_VTYPE type, const void* value,
                                   uint32_t index) {
  if (bError || !key) return false;
  std::string_view payload;  // of a text or binary string
  switch (type) {
    case TICKET_VT_NONE:
      if (value) return false;
      break;
    case TICKET_VT_INT:
    case TICKET_VT_DOUBLE:
    case TICKET_VT_INT64:
    case TICKET_VT_UINT32:
    case TICKET_VT_UINT64:
      if (!value) return false;
      break;
    case TICKET_VT_BINSTR: {
      if (!value) return false;
      const auto* bin = static_cast<const TICKET_BINSTR*>(value);
      if (bin->data) {
        if (bin->size > kMaxItemSize) {
          bError = true;  // "Tag size overflow"
          return false;
        }
        payload = std::string_view(bin->data, static_cast<size_t>(bin->size));
      }
      break;
    }
    case TICKET_VT_STRING:
      payload = value ? static_cast<const char*>(value) : "";
      break;
    default:
      return false;
  }
  const std::string_view k(key);
  // A key that no reader takes would cost the whole stream: the writer fails.
  if (k.size() > kMaxKeyLength) {
    bError = true;  // "Key too long"
    return false;
  }
  try {
    // The signature, a key item (header, count, new bytes), an index item,
    // a value's header and number, and the payload.
    ItemWriter out{Room(kSignature.size() + 1 + 8 + k.size() + 4 + 14 + payload.size())};
    if (bNeedSignature) {
      bNeedSignature = false;
      out.Header(kPlainKey, kSignature.size());
      out.Bytes(kSignature);
    }
    PutKey(out, k);
    if (static_cast<uint32_t>(iCurIndex) != index) {
      out.Header(kIndex, static_cast<uint32_t>(index + 2));
      iCurIndex = static_cast<int32_t>(index);
    }
    switch (type) {
      case TICKET_VT_NONE:
        out.Header(kNull, 0);
        break;
      case TICKET_VT_INT:
        out.Integer(*static_cast<const int32_t*>(value));
        break;
      case TICKET_VT_DOUBLE:
        out.Double(*static_cast<const double*>(value));
        break;
      case TICKET_VT_UINT32:
        out.Double(static_cast<double>(*static_cast<const uint32_t*>(value)));
        break;
      case TICKET_VT_INT64: {
        const int64_t v = *static_cast<const int64_t*>(value);
        if (v >= -9007199254740992LL && v <= 9007199254740992LL)
          out.Double(static_cast<double>(v));
        else
          out.Poly64('d', static_cast<uint64_t>(v));
        break;
      }
      case TICKET_VT_UINT64: {
        const uint64_t v = *static_cast<const uint64_t*>(value);
        if (v <= 9007199254740992ULL)
          out.Double(static_cast<double>(v));
        else
          out.Poly64(v <= 0x7FFFFFFFFFFFFFFFULL ? 'd' : 'u', v);
        break;
      }
      case TICKET_VT_STRING:
        out.Header(kString, payload.size());
        out.Bytes(payload);
        break;
      case TICKET_VT_BINSTR:
        out.Header(kBinary, payload.size());
        out.Bytes(payload);
        break;
    }
    used_ = static_cast<size_t>(out.p - buffer_.data());
  } catch (const StreamError&) {
    bError = true;
    return false;
  } catch (const std::bad_alloc&) {
    bError = true;
    return false;
  }
  if (iCurIndex >= 0) ++iCurIndex;
  return true;
}

void STICKET_BINSTREAM_WRITER::PutTable(TICKET_MULTIPAR* records) {
  if (!records) return;
  for (TICKET_MULTIPAR* r = records; r->key; ++r)
    r->result = Put(r->key, r->type, r->value, r->index) ? 1 : 0;
}

namespace {

// Writes each walked value; stops the walk once the writer has failed.
TICKET_BOOL WalkCallback(void* context, const char* key, uint32_t type, const void* value,
                         uint32_t index) {
  auto* writer = static_cast<STICKET_BINSTREAM_WRITER*>(context);
  writer->Put(key, type, value, index);
  return writer->failed() ? 0 : 1;
}

// Parses one stream in place.
class Reader {
 public:
  Reader(TICKET_PARAM_COLLECTOR* collector, const unsigned char* data, uint64_t size,
         bool first_value_single)
      : collector_(collector),
        p_(data),
        end_(data + size),
        first_value_single_(first_value_single),
        key_byte_bound_(KeyByteBound(size)) {}

  const char* Run() {
    // Ticket streams take some 10 to 25 bytes a record; a modest guess
    // saves most of the regrowth of large reads.
    collector_->Reserve(static_cast<size_t>(std::min<uint64_t>((end_ - p_) / 16, 1 << 14)));
    bool first = true;
    while (p_ < end_) {
      uint8_t type;
      uint64_t size;
      if (const char* e = Header(&type, &size)) return e;
      if (first && type != kPlainKey) return "Signature not found";
      switch (type) {
        case kPlainKey:
        case kPrefixKey:
          if (const char* e = Key(type, size)) return e;
          if (first) {
            first = false;
            if (key_ != kSignature) return "Wrong signature";
          }
          if (first_value_single_) mark_ = true;
          break;
        case kIndex:
          index_ = static_cast<int32_t>(static_cast<uint32_t>(size) - 2);
          break;
        case kNull:
          mark_ = false;
          if (const char* e = Add(TICKET_VT_NONE, nullptr, static_cast<uint32_t>(index_))) return e;
          break;
        case kString:
        case kBinary:
        case kNumber:
          if (const char* e = Value(type, size)) return e;
          break;
        default:
          return "Invalid tag";
      }
    }
    return nullptr;
  }

 private:
  const char* Header(uint8_t* type, uint64_t* size) {
    const uint8_t b = *p_;
    *type = b & 0xE0;
    const int bytes = !(b & 0x10) ? 1 : !(b & 0x08) ? 2 : 4;
    if (end_ - p_ < bytes) return "Unexpected EOF";
    const uint32_t raw = LoadBigUpTo32(p_, bytes);
    *size = bytes == 1 ? (raw & 0x0F) : bytes == 2 ? (raw & 0x7FF) : (raw & 0x7FFFFFF);
    p_ += bytes;
    return nullptr;
  }

  const char* Key(uint8_t type, uint64_t size) {
    if (static_cast<uint64_t>(end_ - p_) < size) return "Unexpected EOF";
    const unsigned char* payload = p_;
    p_ += size;
    uint64_t shared = 0;
    if (type == kPrefixKey) {
      if (size < 1) return "Unexpected EOT 1";
      int bytes = 1;
      if (payload[0] & 0x80) {
        bytes = (payload[0] & 0x40) ? 4 : 2;
        if (size < static_cast<uint64_t>(bytes))
          return bytes == 2 ? "Unexpected EOT 2" : "Unexpected EOT 4";
      }
      const uint32_t raw = LoadBigUpTo32(payload, bytes);
      shared = bytes == 1 ? raw : bytes == 2 ? (raw & 0x7FFF) : (raw & 0x3FFFFFFF);
      payload += bytes;
      size -= bytes;
    }
    shared = std::min<uint64_t>(shared, key_.size());
    if (shared + size > kMaxKeyLength) return "Key too long";
    // Keys end at their first zero byte wherever the store takes them, so
    // such a key would put its values under another key; an empty key is no
    // key at all. Every earlier key passed, so only the new bytes can hold one.
    if (std::memchr(payload, 0, size)) return "Zero byte in key";
    key_.resize(shared);
    key_.append(reinterpret_cast<const char*>(payload), size);
    if (key_.empty()) return "Empty key";
    key_counted_ = false;
    return nullptr;
  }

  const char* Value(uint8_t type, uint64_t size) {
    if (static_cast<uint64_t>(end_ - p_) < size) return "Unexpected EOF";
    const unsigned char* payload = p_;
    p_ += size;
    int32_t index = index_;
    if (mark_) {
      mark_ = false;
      if (index == 0 || index == -2) index = -1;
    }
    const auto entry_index = static_cast<uint32_t>(index);
    if (type == kString) {
      const void* zero = std::memchr(payload, 0, size);
      const size_t length = zero ? static_cast<const unsigned char*>(zero) - payload : size;
      return AddText(std::string_view(reinterpret_cast<const char*>(payload), length), entry_index);
    }
    if (type == kBinary) {
      TICKET_BINSTR bin{reinterpret_cast<const char*>(payload), size};
      return Add(TICKET_VT_BINSTR, &bin, entry_index);
    }
    switch (size) {
      case 0:
      case 1:
      case 2:
      case 4: {
        int32_t v = 0;
        if (size == 1) v = static_cast<int8_t>(payload[0]);
        if (size == 2) v = static_cast<int16_t>(LoadBig16(payload));
        if (size == 4) v = static_cast<int32_t>(LoadBig32(payload));
        return Add(TICKET_VT_INT, &v, entry_index);
      }
      case 5:
      case 8: {
        double v = size == 5 ? static_cast<double>(std::bit_cast<float>(LoadBig32(payload + 1)))
                             : std::bit_cast<double>(LoadBig64(payload));
        if (DoubleIsNotFinite(v)) v = kCanonicalNan;
        return Add(TICKET_VT_DOUBLE, &v, entry_index);
      }
      case 9: {
        const uint64_t bits = LoadBig64(payload + 1);
        if (payload[0] == 'd') {
          const auto v = static_cast<int64_t>(bits);
          return Add(TICKET_VT_INT64, &v, entry_index);
        }
        if (payload[0] == 'u') return Add(TICKET_VT_UINT64, &bits, entry_index);
        return "Unexpected POLY64_";
      }
      default:
        return "Invalid number size";
    }
  }

  // Adds one entry and takes the running-index step.
  const char* Add(TICKET_VTYPE type, const void* value, uint32_t index) {
    if (const char* e = TakeKey()) return e;
    collector_->AddPooled(pooled_key_, type, value, index);
    if (index_ >= 0) ++index_;
    return nullptr;
  }
  const char* AddText(std::string_view text, uint32_t index) {
    if (const char* e = TakeKey()) return e;
    collector_->AddPooledText(pooled_key_, text, index);
    if (index_ >= 0) ++index_;
    return nullptr;
  }

  // The first entry of a key item counts the key's bytes against the bound
  // and pools the key for the entries after it.
  const char* TakeKey() {
    if (key_counted_) return nullptr;
    key_counted_ = true;
    key_bytes_ += key_.size();
    if (key_bytes_ > key_byte_bound_) return "Too many key bytes";
    pooled_key_ = collector_->PoolKey(key_);
    return nullptr;
  }

  TICKET_PARAM_COLLECTOR* collector_;
  const unsigned char* p_;
  const unsigned char* end_;
  bool first_value_single_;
  uint64_t key_byte_bound_;
  uint64_t key_bytes_ = 0;
  bool key_counted_ = true;  // the current key's bytes were counted and pooled
  const char* pooled_key_ = nullptr;
  bool mark_ = false;
  int32_t index_ = -1;
  std::string key_;
};

}  // namespace

namespace STICKET_BINSTREAM {

uint64_t WriteTable(std::string* out, TICKET_MULTIPAR* records, uint64_t reserve, bool* written) {
  STICKET_BINSTREAM_WRITER writer(reserve);
  writer.PutTable(records);
  if (written) *written = !writer.failed();
  if (!writer.failed()) out->swap(writer.buffer());
  return out->size();
}

uint64_t WriteTicket(std::string* out, STICKET_INTERFACE* ticket, uint64_t reserve, bool* written) {
  STICKET_BINSTREAM_WRITER writer(reserve);
  if (ticket && ticket->pfnWalkParameter)
    ticket->pfnWalkParameter(ticket->context, WalkCallback, &writer, "", 8000);
  if (written) *written = !writer.failed();
  if (!writer.failed()) out->swap(writer.buffer());
  return out->size();
}

bool Read(TICKET_PARAM_COLLECTOR* collector, const void* data, uint64_t size, bool firstValueSingle,
          const char** error) {
  if (size == 0) return true;
  const char* fault = "Unexpected EOF";
  if (collector && data) {
    try {
      fault =
          Reader(collector, static_cast<const unsigned char*>(data), size, firstValueSingle).Run();
    } catch (const std::bad_alloc&) {
      fault = "Out of memory";
    }
  }
  if (error) *error = fault;
  return fault == nullptr;
}

bool ReadToTicket(STICKET_INTERFACE* ticket, const void* data, uint64_t size,
                  bool firstValueSingle) {
  if (!ticket || !ticket->pfnSetMultiParameter) return false;
  if (size == 0) return true;
  TICKET_PARAM_COLLECTOR collector(true);
  if (!Read(&collector, data, size, firstValueSingle)) return false;
  return ticket->pfnSetMultiParameter(ticket->context, collector.GetTable(false)) != 0;
}

}  // namespace STICKET_BINSTREAM
