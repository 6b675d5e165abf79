// One value of the parameter store. Numbers that a double holds exactly
// (every int32, uint32 and double, and 64-bit integers within +-2^53) share
// the number kind, so a value does not remember the type it was set with.
// Text and binary strings are both byte strings; only the kind tells them
// apart. A list holds values that are never lists themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ticketlink/ticket_types.h"

class TICKET_VALUE {
 public:
  // The kinds, in the order of the variant's alternatives.
  enum Kind : uint32_t {
    kEmpty = 0,
    kNumber = 1,
    kText = 2,
    kBinary = 3,
    kPointer = 4,
    kList = 5,
    kInt64 = 6,
    kUint64 = 7,
  };
  using List = std::vector<TICKET_VALUE>;

  // The empty value.
  TICKET_VALUE() noexcept = default;

  // Factories. A NaN or infinity becomes kCanonicalNan, the only non-finite
  // number a value holds. Text, Binary and MakeList may throw std::bad_alloc.
  static TICKET_VALUE Number(double value) noexcept;
  static TICKET_VALUE Text(std::string_view text);
  static TICKET_VALUE Binary(std::string_view bytes);
  static TICKET_VALUE Pointer(void* pointer) noexcept;  // not owned, never dereferenced
  static TICKET_VALUE Int64(int64_t value) noexcept;
  static TICKET_VALUE Uint64(uint64_t value) noexcept;
  static TICKET_VALUE MakeList(List elements) noexcept;

  // Copies are deep (text, binary and lists); copying may throw
  // std::bad_alloc. Moves and swaps never throw.
  TICKET_VALUE(const TICKET_VALUE&) = default;
  TICKET_VALUE(TICKET_VALUE&&) noexcept = default;
  TICKET_VALUE& operator=(const TICKET_VALUE&) = default;
  TICKET_VALUE& operator=(TICKET_VALUE&&) noexcept = default;
  ~TICKET_VALUE() = default;

  void swap(TICKET_VALUE& other) noexcept { value_.swap(other.value_); }
  friend void swap(TICKET_VALUE& a, TICKET_VALUE& b) noexcept { a.swap(b); }

  Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
  bool IsList() const noexcept { return kind() == kList; }

  // The value type code that a type query reports: 0 empty, 3 number, 4 text,
  // 5 binary, 1 pointer, 6 list, 7 int64, 9 uint64.
  TICKET_VTYPE ReportedType() const noexcept;

  // Accessors; each requires the matching kind. The references stay valid
  // while this value is unchanged.
  const double& number() const { return std::get<kNumber>(value_); }
  const std::string& text() const { return std::get<kText>(value_); }
  const std::string& binary() const { return std::get<kBinary>(value_); }
  void* pointer() const { return std::get<kPointer>(value_); }
  const int64_t& int64() const { return std::get<kInt64>(value_); }
  const uint64_t& uint64() const { return std::get<kUint64>(value_); }
  const List& list() const { return std::get<kList>(value_); }
  List& list() { return std::get<kList>(value_); }

 private:
  using Variant = std::variant<std::monostate, double, std::string, std::string, void*, List,
                               int64_t, uint64_t>;
  template <size_t I, typename... Args>
  explicit TICKET_VALUE(std::in_place_index_t<I> kind, Args&&... args)
      : value_(kind, std::forward<Args>(args)...) {}

  Variant value_;
};
