/*
 * Builds values of each non-empty kind and maps kinds to type codes. The factories choose the
 * variant's alternative by index, because text and binary are both std::string and the type alone
 * could not tell them apart.
 */
#include "ticket/ticket_value.h"

#include "common/numeric.h"

TICKET_VALUE TICKET_VALUE::Number(double value) noexcept {
  return TICKET_VALUE(std::in_place_index<kNumber>, FiniteOrCanonicalNan(value));
}

TICKET_VALUE TICKET_VALUE::Text(std::string_view text) {
  return TICKET_VALUE(std::in_place_index<kText>, text);
}

TICKET_VALUE TICKET_VALUE::Binary(std::string_view bytes) {
  return TICKET_VALUE(std::in_place_index<kBinary>, bytes);
}

TICKET_VALUE TICKET_VALUE::Pointer(void* pointer) noexcept {
  return TICKET_VALUE(std::in_place_index<kPointer>, pointer);
}

TICKET_VALUE TICKET_VALUE::Int64(int64_t value) noexcept {
  return TICKET_VALUE(std::in_place_index<kInt64>, value);
}

TICKET_VALUE TICKET_VALUE::Uint64(uint64_t value) noexcept {
  return TICKET_VALUE(std::in_place_index<kUint64>, value);
}

TICKET_VALUE TICKET_VALUE::MakeList(List elements) noexcept {
  return TICKET_VALUE(std::in_place_index<kList>, std::move(elements));
}

// Kind numbers are not type codes, so a cast will not do: kNumber is 1 but reports 3, while 1 is
// the code of a pointer. A list reports 6, the code under which walks give its element count.
TICKET_VTYPE TICKET_VALUE::ReportedType() const noexcept {
  switch (kind()) {
    case kEmpty:
      return TICKET_VT_NONE;
    case kNumber:
      return TICKET_VT_DOUBLE;
    case kText:
      return TICKET_VT_STRING;
    case kBinary:
      return TICKET_VT_BINSTR;
    case kPointer:
      return TICKET_VT_POINTER;
    case kList:
      return TICKET_VT_COUNT;
    case kInt64:
      return TICKET_VT_INT64;
    case kUint64:
      return TICKET_VT_UINT64;
  }
  return TICKET_VT_NONE;
}
