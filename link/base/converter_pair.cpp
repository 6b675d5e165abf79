/*
 * Keeps one atomic pointer to the encoder and converter pair in force, and passes conversions on
 * to whichever pair the caller hands in. The ANSI converter writes a converted copy to the ticket
 * and brings the result bytes back, while the UTF-8 one works on the caller's own array. The
 * helpers that take a pair use it unchecked, so a NULL from GetConverterPair() must be caught
 * before calling them.
 */
#include "link/base/converter_pair.h"

#include <atomic>

#include "ticket/ticket_multipar.h"

namespace {

bool SetRecords(STICKET_INTERFACE* ticket, TICKET_MULTIPAR* records) {
  return ticket && ticket->pfnSetMultiParameter &&
         ticket->pfnSetMultiParameter(ticket->context, records) != 0;
}

const WinUnicodeEncoder kAnsiEncoder;
const ConvertSetMultiparBackWardCompatible kAnsiConverter;
const Utf8Encoder kUtf8Encoder;
const ConvertSetMultiparUTF8Compatible kUtf8Converter;
const ConverterPair kAnsiPair{&kAnsiEncoder, &kAnsiConverter};
const ConverterPair kUtf8Pair{&kUtf8Encoder, &kUtf8Converter};

std::atomic<const ConverterPair*> installed{nullptr};

}  // namespace

bool ConvertSetMultiparBackWardCompatible::convertAndSet(STICKET_INTERFACE* ticket,
                                                         TICKET_MULTIPAR* records,
                                                         uint32_t direction) const {
  // With no working array the call ends before the ticket is touched, and no result byte is copied
  // back.
  ConvertedMultipar converted = ConvertMultiparCopy(records, static_cast<int>(direction));
  if (!converted.working) return false;
  const bool done = SetRecords(ticket, converted.working);
  // The ticket was given the copy, so the outcomes are brought over even when the write as a whole
  // failed.
  TICKET_CopyMultiparResults(records, converted.working);
  return done;
}

ConvertedMultipar ConvertSetMultiparBackWardCompatible::convert(TICKET_MULTIPAR* records,
                                                                uint32_t direction) const {
  return ConvertMultiparCopy(records, static_cast<int>(direction));
}

bool ConvertSetMultiparUTF8Compatible::convertAndSet(STICKET_INTERFACE* ticket,
                                                     TICKET_MULTIPAR* records, uint32_t) const {
  return SetRecords(ticket, records);
}

ConvertedMultipar ConvertSetMultiparUTF8Compatible::convert(TICKET_MULTIPAR* records,
                                                            uint32_t) const {
  return UnconvertedMultipar(records);
}

const ConverterPair& AnsiConverterPair() { return kAnsiPair; }
const ConverterPair& Utf8ConverterPair() { return kUtf8Pair; }

const ConverterPair* GetConverterPair() { return installed.load(std::memory_order_acquire); }

void InitConverterPair(const ConverterPair& pair) {
  const ConverterPair* none = nullptr;
  // The exchange succeeds only from NULL: of two racing first calls one wins, and the other's pair
  // is dropped silently.
  installed.compare_exchange_strong(none, &pair, std::memory_order_acq_rel);
}

void ReplaceConverterPair(const ConverterPair& pair) {
  const ConverterPair* current = installed.load(std::memory_order_acquire);
  // A failed exchange reloads current, so the loop retries after another thread's change and gives
  // up once it reads NULL.
  while (current && !installed.compare_exchange_weak(current, &pair, std::memory_order_acq_rel)) {
  }
}

void ResetConverterPairForTesting() { installed.store(nullptr, std::memory_order_release); }

void EncodeString(const ConverterPair* pair, std::string& out, const std::string& in) {
  pair->encoder->encode(out, in);
}

char* EncodeStringDup(const ConverterPair* pair, const char* text) {
  return pair->encoder->encodeDup(text);
}

ConvertedMultipar PairConvertMultipar(const ConverterPair* pair, TICKET_MULTIPAR* records,
                                      uint32_t direction) {
  return pair->converter->convert(records, direction);
}

// Three records whose copy ends after two give false at working[2]; stopping at that NULL key also
// keeps the loop inside a shorter copy. A string that was NULL from the start may stay NULL.
bool ConvertedWhole(const TICKET_MULTIPAR* records, const TICKET_MULTIPAR* working) {
  size_t n = 0;
  for (const TICKET_MULTIPAR* r = records; r->key; ++r) ++n;
  if (n == 0) return true;
  if (!working) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!working[i].key) return false;
    if (records[i].type == TICKET_VT_STRING && records[i].value && !working[i].value) return false;
  }
  return true;
}
