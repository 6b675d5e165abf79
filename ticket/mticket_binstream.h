// MTICKET_1: a batch of changes and operations for many tickets in one
// buffer, and TICKET_PARTIAL_1, the record payload that carries a key list.
//
// A batch is the 9 bytes "MTICKET_1" followed by records of four big-endian
// u32 (ticket type, ticket id, kind, payload size) and the payload. Kinds are
// the operation codes 2, 3, 7, 105, 106, 108, or 98 for a STICKET_1 stream of
// values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TICKET_PARAM_COLLECTOR;

// The kind of a record that carries values (not an operation code).
inline constexpr uint32_t TICKET_OP_SET_MULTIPAR = 98;

// Reads a batch in place; the caller's buffer must outlive the reader.
class MTICKET_BINSTREAM {
 public:
  enum eGetTicketResult { eGetTicketOK = 0, eGetTicketEOF = 1, eGetTicketError = 2 };
  enum eDetectResult { eDetectNone = 0, eDetectSTICKET = 1, eDetectMTICKET = 2 };

  // A buffer that does not begin with the signature reads as an error
  // (or as EOF when it is empty).
  MTICKET_BINSTREAM(const void* data, uint64_t size, uint8_t firstValueSingle);

  // Reads the next record. *a and *b are -1 unless a record was read; a kind
  // outside the batch kinds gives *kind 99 and an error. After an error the
  // position is undefined: stop reading.
  eGetTicketResult GetTicket(uint32_t* a, uint32_t* b, uint32_t* kind);

  // The current record's payload as a NULL-terminated key list (NULL when it
  // holds no key); 0, or 2 when the payload is no key list. The list lives
  // until the next call or the reader's end.
  int32_t GetPartial(char*** keys);

  // Empties the collector and reads the current payload as a STICKET_1
  // stream into it: 0, or 2 when it is malformed.
  int32_t GetMultipar(TICKET_PARAM_COLLECTOR* collector);

  int32_t lastKind() const { return iLastKind; }

 private:
  const unsigned char* pData;
  uint64_t nRemaining;
  uint8_t bFirstValueSingle;
  int32_t iLastKind = 99;
  const unsigned char* pPayload = nullptr;
  uint64_t nPayload = 0;
  std::vector<char*> keys_;
};

// Which kind of stream a buffer holds.
MTICKET_BINSTREAM::eDetectResult TICKET_DetectStream(const void* data, uint64_t size);

// Builds batches.
class MTICKET_BINSTREAM_WRITER {
 public:
  // reserve: capacity to reserve after each hand-over (0: none).
  explicit MTICKET_BINSTREAM_WRITER(uint64_t reserve = 0);

  void PutTicket(uint32_t a, uint32_t b, uint32_t kind, const std::string& payload);
  // A record without payload (kinds 2, 7, 106, 108).
  void PutOperation(uint32_t a, uint32_t b, uint32_t kind);
  // A record carrying the key list up to its NULL element (kinds 3, 105).
  void PutPartial(uint32_t a, uint32_t b, uint32_t kind, const char* const* partialTable);
  // A kind-98 record; an empty stream writes nothing.
  void PutMultipar(uint32_t a, uint32_t b, const std::string& sticket1);
  // Hands the batch over by exchange; the next record starts a new batch.
  void Detach(std::string* out);

 private:
  std::string buffer;
  uint64_t nReserve;
  bool bNeedSignature = true;
};
