// The string values of a TICKET_MULTIPAR array converted between the host's
// code page and UTF-8, for one call that hands the array on.
#pragma once

#include "ticketlink/ticket_types.h"

// The result of a conversion: `working` is the array to hand on. When the
// conversion made copies, `working` and `untouched` are malloc'ed copies of
// the caller's records (keys, other values and indexes shared with the
// caller); a converted text of `working` is malloc'ed too and told apart by
// comparing with `untouched`. Otherwise `working` is the caller's own array.
// Released by FreeConvertedMultipar, which the destructor calls.
struct ConvertedMultipar {
  TICKET_MULTIPAR* working = nullptr;
  TICKET_MULTIPAR* untouched = nullptr;
  bool owned = false;  // working and untouched are copies to free

  ConvertedMultipar() = default;
  ConvertedMultipar(ConvertedMultipar&& other) noexcept;
  ConvertedMultipar& operator=(ConvertedMultipar&& other) noexcept;
  ~ConvertedMultipar();
};

// Copies the records (up to the first NULL key) and converts every string
// value that needs it: direction 0 host text to UTF-8, any other UTF-8 to
// host text. A text that cannot be converted becomes NULL (read as "").
// When a copy cannot be made the result holds what could be made.
ConvertedMultipar ConvertMultiparCopy(const TICKET_MULTIPAR* records, int direction);

// Frees the converted texts and both copies; the result is empty afterwards.
void FreeConvertedMultipar(ConvertedMultipar& result) noexcept;

// A result that hands on the caller's own array unchanged.
ConvertedMultipar UnconvertedMultipar(TICKET_MULTIPAR* records);
