// Test helper: one set argument of any value type, kept alive by the caller.
#pragma once

#include <cstdint>

#include "ticketlink/ticket_types.h"

namespace testing_store {

// Keeps one field per value type, and Value() picks the one that type names. The makers below set
// the type and its matching field together. For numbers and binary strings the result points into
// the Arg itself, so take it from the Arg that stays alive during the set, not from a temporary or
// an earlier copy.
struct Arg {
  TICKET_VTYPE type = TICKET_VT_NONE;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  double d = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  const char* text = nullptr;
  TICKET_BINSTR bin{nullptr, 0};
  void* ptr = nullptr;

  // The value argument of a set with this type.
  const void* Value() const {
    switch (type) {
      case TICKET_VT_INT:
        return &i32;
      case TICKET_VT_UINT32:
        return &u32;
      case TICKET_VT_DOUBLE:
        return &d;
      case TICKET_VT_INT64:
        return &i64;
      case TICKET_VT_UINT64:
        return &u64;
      // Texts and raw pointers are passed as they are, not by the address of the field that holds
      // them.
      case TICKET_VT_STRING:
        return text;
      case TICKET_VT_BINSTR:
        return &bin;
      case TICKET_VT_POINTER:
        return ptr;
      // Covers TICKET_VT_NONE, which has no value to point to.
      default:
        return nullptr;
    }
  }
};

inline Arg Int(int32_t v) {
  Arg a;
  a.type = TICKET_VT_INT;
  a.i32 = v;
  return a;
}
inline Arg U32(uint32_t v) {
  Arg a;
  a.type = TICKET_VT_UINT32;
  a.u32 = v;
  return a;
}
inline Arg Dbl(double v) {
  Arg a;
  a.type = TICKET_VT_DOUBLE;
  a.d = v;
  return a;
}
inline Arg I64(int64_t v) {
  Arg a;
  a.type = TICKET_VT_INT64;
  a.i64 = v;
  return a;
}
inline Arg U64(uint64_t v) {
  Arg a;
  a.type = TICKET_VT_UINT64;
  a.u64 = v;
  return a;
}
inline Arg Txt(const char* v) {
  Arg a;
  a.type = TICKET_VT_STRING;
  a.text = v;
  return a;
}
// Keeps only the pointer and the size; the bytes stay with the caller and may include zeros.
inline Arg Bin(const char* data, uint64_t size) {
  Arg a;
  a.type = TICKET_VT_BINSTR;
  a.bin = TICKET_BINSTR{data, size};
  return a;
}
inline Arg Ptr(void* v) {
  Arg a;
  a.type = TICKET_VT_POINTER;
  a.ptr = v;
  return a;
}

}  // namespace testing_store
