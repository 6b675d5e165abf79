// The process-wide converter pair: how host text crosses into the library
// (IStringEncoder) and how the string values of TICKET_MULTIPAR arrays
// cross between the host's containers and the wire (IConvertSetMultipar).
//
// No pair exists before the first communication object is created; the
// first create installs the pair for ANSI hosts, and a UTF-8 create switches
// the process to the UTF-8 pair for good. Both pairs are static objects, so
// a pair that another thread is still using is never freed.
#pragma once

#include <cstdint>
#include <string>

#include "link/base/string_encoder.h"
#include "ticket/converted_multipar.h"
#include "ticketlink/ticket_tables.h"

// Direction 0: host text to UTF-8 (values going to the server); 1: UTF-8 to
// host text (values coming from the server).
class IConvertSetMultipar {
 public:
  virtual ~IConvertSetMultipar() = default;
  // Converts the records' strings, writes them to the ticket with its
  // pfnSetMultiParameter and copies each result byte back into `records`.
  // False when the ticket cannot be written.
  virtual bool convertAndSet(STICKET_INTERFACE* ticket, TICKET_MULTIPAR* records,
                             uint32_t direction) const = 0;
  // The records with their strings converted, for the caller's next step.
  virtual ConvertedMultipar convert(TICKET_MULTIPAR* records, uint32_t direction) const = 0;
};

// ANSI hosts: strings that need it are converted into copies.
class ConvertSetMultiparBackWardCompatible final : public IConvertSetMultipar {
 public:
  bool convertAndSet(STICKET_INTERFACE* ticket, TICKET_MULTIPAR* records,
                     uint32_t direction) const override;
  ConvertedMultipar convert(TICKET_MULTIPAR* records, uint32_t direction) const override;
};

// UTF-8 hosts: nothing to convert; the caller's own array is handed on.
class ConvertSetMultiparUTF8Compatible final : public IConvertSetMultipar {
 public:
  // Writes the records unconverted.
  bool convertAndSet(STICKET_INTERFACE* ticket, TICKET_MULTIPAR* records,
                     uint32_t direction) const override;
  ConvertedMultipar convert(TICKET_MULTIPAR* records, uint32_t direction) const override;
};

struct ConverterPair {
  const IStringEncoder* encoder;
  const IConvertSetMultipar* converter;
};

// The two pairs there are.
const ConverterPair& AnsiConverterPair();
const ConverterPair& Utf8ConverterPair();

// The pair in force; NULL before the first create.
const ConverterPair* GetConverterPair();
// Installs `pair` only when none is installed yet.
void InitConverterPair(const ConverterPair& pair);
// Replaces the pair in force, only when one is installed.
void ReplaceConverterPair(const ConverterPair& pair);
// Forgets the pair in force, so that a test starts from "no pair".
void ResetConverterPairForTesting();

// The pair's encoder: host text to UTF-8.
void EncodeString(const ConverterPair* pair, std::string& out, const std::string& in);
char* EncodeStringDup(const ConverterPair* pair, const char* text);
// Whether a conversion kept every record of `records` whole in `working`: a
// record it dropped or a text it could not convert must not travel as "".
bool ConvertedWhole(const TICKET_MULTIPAR* records, const TICKET_MULTIPAR* working);
// The pair's converter.
ConvertedMultipar PairConvertMultipar(const ConverterPair* pair, TICKET_MULTIPAR* records,
                                      uint32_t direction);
