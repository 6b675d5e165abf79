// STICKET_1: the compact binary form of a list of ticket parameters.
//
// A stream is a sequence of tagged, big-endian items: keys (prefix-coded
// against the previous key), typed values and value indexes. It begins with
// the plain-key item "STICKET_1"; an empty stream (0 bytes) holds nothing.
// Numbers travel in the smallest form that holds their value, so a value's
// type is not kept exactly (3.0 comes back as the int 3).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ticketlink/ticket_tables.h"
#include "ticketlink/ticket_types.h"

class TICKET_PARAM_COLLECTOR;

// Builds one stream in memory.
class STICKET_BINSTREAM_WRITER {
 public:
  // reserve: bytes to reserve up front (callers use 64 KiB).
  explicit STICKET_BINSTREAM_WRITER(uint64_t reserve = 0);

  // Appends one parameter. False, writing nothing, for a type and value that
  // do not fit (NONE needs a NULL value; INT, DOUBLE, BINSTR, INT64, UINT32
  // and UINT64 need one; STRING takes NULL as ""; POINTER, COUNT and unknown
  // types are refused) and once the writer has failed. An item too large to
  // encode, and a key longer than 65535 bytes (which no reader takes), fail
  // the writer for good; nothing of that parameter is written.
  bool Put(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);

  // Put of each record up to the first NULL key; each result byte gets its
  // Put result. NULL writes nothing.
  void PutTable(TICKET_MULTIPAR* records);

  // Whether an item could not be encoded; the stream must then not be used.
  bool failed() const { return bError; }
  // The stream so far. Later Puts append to whatever the caller leaves in it.
  std::string& buffer();

 private:
  // Makes room for bytes more and answers where they go; the buffer's size
  // runs ahead of the stream's (used_) until buffer() trims it.
  char* Room(size_t bytes);
  struct ItemWriter;
  void PutKey(ItemWriter& out, std::string_view key);

  std::string buffer_;
  size_t used_ = 0;
  bool exposed_ = false;  // buffer() handed the buffer out
  bool bNeedSignature = true;
  std::string prevKey = "STICKET_1";
  int32_t iCurIndex = -1;
  bool bError = false;
  // The bytes of every key item so far, the signature's included: at least
  // what a reader counts against its bound on key bytes.
  uint64_t keyBytes_ = 9;
};

namespace STICKET_BINSTREAM {

// Writes the records (up to the first NULL key) as a stream. When nothing
// failed the stream replaces *out (by exchange); otherwise *out is left as it
// was. *written (when given) tells which. Returns out->size() afterwards.
uint64_t WriteTable(std::string* out, TICKET_MULTIPAR* records, uint64_t reserve,
                    bool* written = nullptr);

// The same for every value of a ticket, walked at level 8000. Values that no
// stream carries (pointers) are passed over; a failed writer fails the whole
// ticket, so that a caller never sends it without some of its values.
uint64_t WriteTicket(std::string* out, STICKET_INTERFACE* ticket, uint64_t reserve,
                     bool* written = nullptr);

// Parses a stream and adds one collector entry per value. With
// firstValueSingle, the first value after each key item that carries index 0
// or APPEND is read as a single value. False on any malformed input, a key
// item that leaves the key empty or puts a zero byte in it included, and a
// stream whose keys come to more bytes than its size allows (prefix codes let
// small items carry long keys; the writer never exceeds the bound); entries
// added before the fault stay. *error (when given) receives the fault's text.
// A string value ends at its first zero byte; a binary one keeps every byte.
bool Read(TICKET_PARAM_COLLECTOR* collector, const void* data, uint64_t size, bool firstValueSingle,
          const char** error = nullptr);

// Reads a stream into a ticket through its pfnSetMultiParameter. True at once
// for size 0; false when the ticket or its slot is missing, the stream is
// malformed (nothing is set then) or the set fails.
bool ReadToTicket(STICKET_INTERFACE* ticket, const void* data, uint64_t size,
                  bool firstValueSingle);

}  // namespace STICKET_BINSTREAM
