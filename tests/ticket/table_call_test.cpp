// The frame of the kinds' table slots.
#include "ticket/table_call.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

namespace {

// A kind whose TICKET_OBJECT is not its first base, like a container, so that
// a context is not the object's own address.
struct Other {
  virtual ~Other() = default;
  int word = 0;
};
struct Kind : Other, TICKET_OBJECT {
  int calls = 0;
  int catches = 0;
};

void* ContextOf(Kind& kind) { return static_cast<TICKET_OBJECT*>(&kind); }

TEST(TableCall, BoolAnswersBecomeTicketBoolOneAndZero) {
  Kind kind;
  auto yes = TableCall<Kind>(
      ContextOf(kind), [](Kind& k) { return ++k.calls > 0; }, [](Kind&) {});
  static_assert(std::is_same_v<decltype(yes), TICKET_BOOL>);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(TableCall<Kind>(
                ContextOf(kind), [](Kind& k) { return ++k.calls < 0; }, [](Kind&) {}),
            0);
  EXPECT_EQ(kind.calls, 2);
}

TEST(TableCall, FindsTheObjectBehindTheContext) {
  Kind kind;
  ASSERT_NE(ContextOf(kind), static_cast<void*>(&kind));
  Kind* seen = nullptr;
  TableCall<Kind>(
      ContextOf(kind), [&](Kind& k) { return (seen = &k) != nullptr; }, [](Kind&) {});
  EXPECT_EQ(seen, &kind);
}

TEST(TableCall, OtherAnswersPassAsTheyAre) {
  Kind kind;
  int target = 0;
  int* pointer = TableCall<Kind>(
      ContextOf(kind), [&](Kind&) { return &target; }, [](Kind&) {});
  EXPECT_EQ(pointer, &target);
  // A TICKET_BOOL answer is not squeezed to 1.
  EXPECT_EQ(TableCall<Kind>(
                ContextOf(kind), [](Kind&) { return TICKET_BOOL{7}; }, [](Kind&) {}),
            7);
}

TEST(TableCall, NullContextAnswersZeroAndRunsNothing) {
  bool ran = false;
  EXPECT_EQ(TableCall<Kind>(
                nullptr, [&](Kind&) { return ran = true; }, [&](Kind&) { ran = true; }),
            0);
  int target = 0;
  EXPECT_EQ(TableCall<Kind>(
                nullptr,
                [&](Kind&) {
                  ran = true;
                  return &target;
                },
                [&](Kind&) { ran = true; }),
            nullptr);
  EXPECT_FALSE(ran);
}

TEST(TableCall, AnExceptionIsTracedAndAnswersZero) {
  Kind kind;
  auto body = [](Kind&) -> bool { throw std::runtime_error("body"); };
  auto onCatch = [](Kind& k) { ++k.catches; };
  EXPECT_EQ(TableCall<Kind>(ContextOf(kind), body, onCatch), 0);
  EXPECT_EQ(kind.catches, 1);
  int* pointer = TableCall<Kind>(
      ContextOf(kind), [](Kind&) -> int* { throw 1; }, onCatch);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(kind.catches, 2);
}

TEST(TableCall, AThrowingTraceStillAnswersZero) {
  Kind kind;
  EXPECT_EQ(TableCall<Kind>(
                ContextOf(kind), [](Kind&) -> bool { throw std::runtime_error("body"); },
                [](Kind& k) {
                  ++k.catches;
                  throw std::runtime_error("trace");
                }),
            0);
  EXPECT_EQ(kind.catches, 1);
}

}  // namespace
