/*
 * Walks a batch of ticket records in place and builds such batches in a growing string. GetTicket
 * steps to the next record and leaves its payload in pPayload and nPayload, where GetPartial or
 * GetMultipar then decodes it, so a decoder has to follow the GetTicket whose record it means. On
 * the writing side the Put calls end in PutTicket, which adds the signature when a new batch
 * starts, and Detach hands the buffer over.
 */
#include "ticket/mticket_binstream.h"

#include <cstring>
#include <string_view>

#include "common/coding.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"

namespace {

constexpr std::string_view kBatchSignature = "MTICKET_1";
constexpr std::string_view kListSignature = "TICKET_PARTIAL_1";

// PutTicket writes a kind unchecked, so its caller has to pass one of these codes; at a record
// with another kind GetTicket stops with an error.
bool IsBatchKind(uint32_t kind) {
  switch (kind) {
    case 2:
    case 3:
    case 7:
    case 98:
    case 105:
    case 106:
    case 108:
      return true;
    default:
      return false;
  }
}

// A record's head: type, id, kind and payload size, each a big-endian u32.
constexpr size_t kRecordHead = 16;

bool StartsWith(const void* data, uint64_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

}  // namespace

MTICKET_BINSTREAM::MTICKET_BINSTREAM(const void* data, uint64_t size, uint8_t firstValueSingle)
    : bFirstValueSingle(firstValueSingle) {
  if (data && StartsWith(data, size, kBatchSignature)) {
    pData = static_cast<const unsigned char*>(data) + kBatchSignature.size();
    nRemaining = size - kBatchSignature.size();
  } else {
    pData = nullptr;
    nRemaining = size;
  }
}

MTICKET_BINSTREAM::eGetTicketResult MTICKET_BINSTREAM::GetTicket(uint32_t* a, uint32_t* b,
                                                                 uint32_t* kind) {
  *a = *b = static_cast<uint32_t>(-1);
  // Cleared before the checks, so after EOF or an error the decoders do not see the previous
  // record's payload.
  pPayload = nullptr;
  nPayload = 0;
  if (nRemaining == 0) return eGetTicketEOF;
  if (!pData || nRemaining < kRecordHead) return eGetTicketError;
  const uint32_t type = LoadBig32(pData), id = LoadBig32(pData + 4), k = LoadBig32(pData + 8),
                 n = LoadBig32(pData + 12);
  pData += kRecordHead;
  nRemaining -= kRecordHead;
  // n is measured against what follows the head: with 30 bytes left the head takes 16, so a size
  // of 14 passes and 15 is an error.
  if (n > nRemaining) return eGetTicketError;
  if (!IsBatchKind(k)) {
    *kind = 99;
    iLastKind = 99;
    return eGetTicketError;
  }
  *a = type;
  *b = id;
  *kind = k;
  iLastKind = static_cast<int32_t>(k);
  pPayload = pData;
  nPayload = n;
  pData += n;
  nRemaining -= n;
  return eGetTicketOK;
}

int32_t MTICKET_BINSTREAM::GetPartial(char*** keys) {
  *keys = nullptr;
  keys_.clear();
  if (nPayload == 0) return 0;
  if (!pPayload) return 2;
  const unsigned char* text = pPayload;
  bool first = true;
  // A NUL ends an item. The 21 bytes of TICKET_PARTIAL_1, A and B with their NULs give the
  // signature at offset 0 and keys at 17 and 19. The keys point into the caller's buffer; their
  // text is not copied.
  for (const unsigned char* p = pPayload; p < pPayload + nPayload; ++p) {
    if (*p != '\0') continue;
    std::string_view item(reinterpret_cast<const char*>(text), static_cast<size_t>(p - text));
    if (first) {
      if (item != kListSignature) return 2;
      first = false;
    } else {
      keys_.push_back(const_cast<char*>(reinterpret_cast<const char*>(text)));
    }
    text = p + 1;
  }
  if (keys_.empty()) return 0;
  // The closing NULL goes in before data() is taken, as push_back may move the array.
  keys_.push_back(nullptr);
  *keys = keys_.data();
  return 0;
}

int32_t MTICKET_BINSTREAM::GetMultipar(TICKET_PARAM_COLLECTOR* collector) {
  collector->Clear();
  return STICKET_BINSTREAM::Read(collector, pPayload, nPayload, bFirstValueSingle != 0) ? 0 : 2;
}

MTICKET_BINSTREAM::eDetectResult TICKET_DetectStream(const void* data, uint64_t size) {
  if (!data) return MTICKET_BINSTREAM::eDetectNone;
  if (StartsWith(data, size, kBatchSignature)) return MTICKET_BINSTREAM::eDetectMTICKET;
  if (StartsWith(data, size,
                 std::string_view("\x09"
                                  "STICKET_1",
                                  10)))
    return MTICKET_BINSTREAM::eDetectSTICKET;
  return MTICKET_BINSTREAM::eDetectNone;
}

MTICKET_BINSTREAM_WRITER::MTICKET_BINSTREAM_WRITER(uint64_t reserve) : nReserve(reserve) {
  if (nReserve) buffer.reserve(nReserve);
}

void MTICKET_BINSTREAM_WRITER::PutTicket(uint32_t a, uint32_t b, uint32_t kind,
                                         const std::string& payload) {
  if (bNeedSignature) {
    bNeedSignature = false;
    buffer.append(kBatchSignature);
  }
  char head[kRecordHead];
  StoreBig32(head, a);
  StoreBig32(head + 4, b);
  StoreBig32(head + 8, kind);
  StoreBig32(head + 12, static_cast<uint32_t>(payload.size()));
  buffer.append(head, kRecordHead);
  buffer.append(payload);
}

void MTICKET_BINSTREAM_WRITER::PutOperation(uint32_t a, uint32_t b, uint32_t kind) {
  PutTicket(a, b, kind, std::string());
}

void MTICKET_BINSTREAM_WRITER::PutPartial(uint32_t a, uint32_t b, uint32_t kind,
                                          const char* const* partialTable) {
  std::string payload(kListSignature);
  payload.push_back('\0');
  // A NULL table or one without keys still yields the signature and its NUL, 17 bytes, which
  // GetPartial reads back as no keys.
  for (const char* const* key = partialTable; key && *key; ++key) {
    payload.append(*key);
    payload.push_back('\0');
  }
  PutTicket(a, b, kind, payload);
}

void MTICKET_BINSTREAM_WRITER::PutMultipar(uint32_t a, uint32_t b, const std::string& sticket1) {
  if (!sticket1.empty()) PutTicket(a, b, TICKET_OP_SET_MULTIPAR, sticket1);
}

void MTICKET_BINSTREAM_WRITER::Detach(std::string* out) {
  // After the swap, buffer holds the caller's old text, which is then cleared. If nothing was put
  // before, out becomes empty, without a signature, and a reader takes that as EOF.
  out->swap(buffer);
  buffer.clear();
  if (nReserve) buffer.reserve(nReserve);
  bNeedSignature = true;
}
