/*
 * Makes two parallel copies of a record array that ends at a NULL key, converts text values in
 * one, and on release finds the converted strings by comparing value pointers between the two.
 * Release frees memory only when the owned flag is set.
 */
#include "ticket/converted_multipar.h"

#include <cstdlib>
#include <utility>

#include "common/text_encoding.h"
#include "ticket/ticket_multipar.h"

ConvertedMultipar::ConvertedMultipar(ConvertedMultipar&& other) noexcept
    : working(std::exchange(other.working, nullptr)),
      untouched(std::exchange(other.untouched, nullptr)),
      owned(std::exchange(other.owned, false)) {}

ConvertedMultipar& ConvertedMultipar::operator=(ConvertedMultipar&& other) noexcept {
  if (this != &other) {
    // Frees what this object holds before the members are overwritten; the self-test keeps a
    // self-move from freeing its own arrays.
    FreeConvertedMultipar(*this);
    working = std::exchange(other.working, nullptr);
    untouched = std::exchange(other.untouched, nullptr);
    owned = std::exchange(other.owned, false);
  }
  return *this;
}

ConvertedMultipar::~ConvertedMultipar() { FreeConvertedMultipar(*this); }

ConvertedMultipar ConvertMultiparCopy(const TICKET_MULTIPAR* records, int direction) {
  ConvertedMultipar result;
  // Set before copying, so that if one copy fails the destructor still frees the other.
  result.owned = true;
  result.untouched = TICKET_DuplicateMultipar(records);
  result.working = TICKET_DuplicateMultipar(records);
  if (!result.untouched || !result.working || !result.working[0].key) return result;
  for (TICKET_MULTIPAR* r = result.working; r->key; ++r) {
    if (r->type != TICKET_VT_STRING || !r->value) continue;
    const char* text = static_cast<const char*>(r->value);
    if (NeedsConversion(text)) r->value = ConvertDup(text, direction);
  }
  return result;
}

void FreeConvertedMultipar(ConvertedMultipar& result) noexcept {
  if (result.owned) {
    if (result.working && result.untouched) {
      for (size_t i = 0; result.working[i].key; ++i) {
        TICKET_MULTIPAR& r = result.working[i];
        // With values {A, B} and only B replaced by B2, just B2 is freed here; this needs both
        // arrays still alive.
        if (r.type == TICKET_VT_STRING && r.value && r.value != result.untouched[i].value)
          std::free(r.value);
      }
    }
    std::free(result.working);
    std::free(result.untouched);
  }
  // Makes a repeated call, such as the destructor's, harmless.
  result.working = result.untouched = nullptr;
  result.owned = false;
}

ConvertedMultipar UnconvertedMultipar(TICKET_MULTIPAR* records) {
  ConvertedMultipar result;
  result.working = records;
  return result;
}
