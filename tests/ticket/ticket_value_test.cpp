/*
 * Checks the value class that holds one of several kinds of payload: which type each kind reports,
 * how doubles are normalised on the way in, and how copies, moves and swaps treat the payload.
 * Values are built through the static makers and read through the accessor for their kind; where
 * ownership matters, the tests compare buffer addresses and not just contents.
 */
#include "ticket/ticket_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <utility>

#include "common/numeric.h"

namespace {

TEST(TicketValue, KindsAndReportedTypes) {
  int x = 0;
  struct Case {
    TICKET_VALUE value;
    TICKET_VALUE::Kind kind;
    // Not a one-to-one mirror of the kind: an empty value reports TICKET_VT_NONE and a list
    // TICKET_VT_COUNT.
    TICKET_VTYPE reported;
  } cases[] = {
      {TICKET_VALUE(), TICKET_VALUE::kEmpty, TICKET_VT_NONE},
      {TICKET_VALUE::Number(7), TICKET_VALUE::kNumber, TICKET_VT_DOUBLE},
      {TICKET_VALUE::Text("t"), TICKET_VALUE::kText, TICKET_VT_STRING},
      {TICKET_VALUE::Binary("b"), TICKET_VALUE::kBinary, TICKET_VT_BINSTR},
      {TICKET_VALUE::Pointer(&x), TICKET_VALUE::kPointer, TICKET_VT_POINTER},
      {TICKET_VALUE::MakeList({}), TICKET_VALUE::kList, TICKET_VT_COUNT},
      {TICKET_VALUE::Int64(-5), TICKET_VALUE::kInt64, TICKET_VT_INT64},
      {TICKET_VALUE::Uint64(5), TICKET_VALUE::kUint64, TICKET_VT_UINT64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.ReportedType(), c.reported) << c.kind;
    EXPECT_EQ(c.value.IsList(), c.kind == TICKET_VALUE::kList);
  }
  // The same bytes as text and as binary stay apart.
  EXPECT_EQ(TICKET_VALUE::Text("ab").text(), TICKET_VALUE::Binary("ab").binary());
}

TEST(TicketValue, NumbersKeepOnlyTheCanonicalNan) {
  // Both infinities, a signalling NaN, a negative quiet NaN and one with all payload bits set. The
  // infinities collapse into the canonical NaN too, not just the NaN patterns.
  for (uint64_t bits : {0x7FF0000000000000ull, 0xFFF0000000000000ull, 0x7FF0000000000001ull,
                        0xFFF8000000000000ull, 0x7FFFFFFFFFFFFFFFull}) {
    // Compared as bits because a NaN never equals itself as a double.
    EXPECT_EQ(std::bit_cast<uint64_t>(TICKET_VALUE::Number(std::bit_cast<double>(bits)).number()),
              kCanonicalNanBits)
        << std::hex << bits;
  }
  // -0.0 == 0.0 holds for doubles, so only the bits show that the sign is kept.
  EXPECT_EQ(std::bit_cast<uint64_t>(TICKET_VALUE::Number(-0.0).number()), 0x8000000000000000ull);
}

TEST(TicketValue, CopiesAreDeep) {
  TICKET_VALUE::List elements;
  elements.push_back(TICKET_VALUE::Text("a long text that does not fit a small buffer"));
  elements.push_back(TICKET_VALUE::Binary(std::string("\0\1", 2)));
  const TICKET_VALUE original = TICKET_VALUE::MakeList(std::move(elements));

  TICKET_VALUE copy = original;
  ASSERT_EQ(copy.list().size(), 2u);
  EXPECT_NE(copy.list()[0].text().c_str(), original.list()[0].text().c_str());
  copy.list()[0] = TICKET_VALUE::Number(1);
  copy.list().push_back(TICKET_VALUE::Int64(3));
  EXPECT_EQ(original.list().size(), 2u);
  EXPECT_EQ(original.list()[0].text(), "a long text that does not fit a small buffer");
  EXPECT_EQ(original.list()[1].binary(), std::string("\0\1", 2));

  TICKET_VALUE assigned = TICKET_VALUE::Number(2);
  assigned = original;
  EXPECT_EQ(assigned.list().size(), 2u);
  EXPECT_EQ(assigned.list()[1].kind(), TICKET_VALUE::kBinary);
}

TEST(TicketValue, MovesAndSwapsExchangeKindAndPayload) {
  TICKET_VALUE text = TICKET_VALUE::Text("a long text that does not fit a small buffer");
  // The text is long enough to live on the heap; a short one could sit inside the object, and its
  // address would change with the move.
  const char* bytes = text.text().c_str();
  TICKET_VALUE moved = std::move(text);
  EXPECT_EQ(moved.kind(), TICKET_VALUE::kText);
  EXPECT_EQ(moved.text().c_str(), bytes);  // the heap text changed hands

  TICKET_VALUE number = TICKET_VALUE::Uint64(9);
  swap(moved, number);
  EXPECT_EQ(moved.kind(), TICKET_VALUE::kUint64);
  EXPECT_EQ(moved.uint64(), 9u);
  EXPECT_EQ(number.kind(), TICKET_VALUE::kText);
  EXPECT_EQ(number.text().c_str(), bytes);

  number.swap(moved);
  EXPECT_EQ(number.uint64(), 9u);
  // std::vector moves its elements on growth only when the move can't throw; otherwise it copies
  // them if it can.
  static_assert(std::is_nothrow_move_constructible_v<TICKET_VALUE>);
  static_assert(std::is_nothrow_move_assignable_v<TICKET_VALUE>);
  static_assert(std::is_nothrow_swappable_v<TICKET_VALUE>);
}

}  // namespace
