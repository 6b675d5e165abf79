// Helpers over TICKET_MULTIPAR arrays. Both look only for a NULL key as the
// end of an array (not for ""), and neither copies keys or values.
#pragma once

#include "ticketlink/ticket_types.h"

// A copy, byte for byte, of the records up to and including the first whose
// key is NULL, obtained with malloc: the caller releases it with free(). NULL
// for NULL and when memory runs out.
TICKET_MULTIPAR* TICKET_DuplicateMultipar(const TICKET_MULTIPAR* records) noexcept;

// Copies the result byte of source record i into destination record i, for
// i = 0, 1, ... up to the first index where either array's key is NULL.
// Nothing happens when either array is NULL.
void TICKET_CopyMultiparResults(TICKET_MULTIPAR* destination,
                                const TICKET_MULTIPAR* source) noexcept;
