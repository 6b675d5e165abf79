// The frame of the kinds' table slots, the filler of a table's header words,
// and the header words of every table the store hands out, read the way a
// host reads them.
#include "ticket/table_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "common/table_header.h"
#include "host_ticket.h"
#include "tests/support/temp_folder.h"
#include "ticket/sticket_client.h"
#include "ticket/ticket_factory.h"

namespace {

using testing_store::U64At;
using testing_store::WordAt;

// A kind whose TICKET_OBJECT is not its first base, like a container, so that
// a context is not the object's own address.
struct Other {
  // The virtual destructor and the data member give this base a size of its own, which moves the
  // TICKET_OBJECT base behind it.
  virtual ~Other() = default;
  int word = 0;
};
struct Kind : Other, TICKET_OBJECT {
  // Counts runs of the body, while catches counts runs of the exception handler.
  int calls = 0;
  int catches = 0;
};

// The cast to the base must come before the conversion to void*. Passing &kind directly would give
// the address of Other, and TableCall would work back to a wrong object.
void* ContextOf(Kind& kind) { return static_cast<TICKET_OBJECT*>(&kind); }

TEST(TableCall, BoolAnswersBecomeTicketBoolOneAndZero) {
  Kind kind;
  auto yes = TableCall<Kind>(
      ContextOf(kind), [](Kind& k) { return ++k.calls > 0; }, [](Kind&) {});
  // Needed because a plain bool would also pass the comparison with 1 below.
  static_assert(std::is_same_v<decltype(yes), TICKET_BOOL>);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(TableCall<Kind>(
                ContextOf(kind), [](Kind& k) { return ++k.calls < 0; }, [](Kind&) {}),
            0);
  // Each body ran exactly once: the first saw 1 > 0, the second 2 < 0.
  EXPECT_EQ(kind.calls, 2);
}

TEST(TableCall, FindsTheObjectBehindTheContext) {
  Kind kind;
  // Guards the premise: with equal addresses, a missing pointer adjustment would go unnoticed.
  ASSERT_NE(ContextOf(kind), static_cast<void*>(&kind));
  Kind* seen = nullptr;
  TableCall<Kind>(
      ContextOf(kind), [&](Kind& k) { return (seen = &k) != nullptr; }, [](Kind&) {});
  EXPECT_EQ(seen, &kind);
}

TEST(TableCall, OtherAnswersPassAsTheyAre) {
  Kind kind;
  int target = 0;
  // The answer type follows the body's return type, so a pointer comes back unconverted.
  int* pointer = TableCall<Kind>(
      ContextOf(kind), [&](Kind&) { return &target; }, [](Kind&) {});
  EXPECT_EQ(pointer, &target);
  // A TICKET_BOOL answer is not squeezed to 1.
  EXPECT_EQ(TableCall<Kind>(
                ContextOf(kind), [](Kind&) { return TICKET_BOOL{7}; }, [](Kind&) {}),
            7);
}

TEST(TableCall, NullContextAnswersZeroAndRunsNothing) {
  // Set by bodies and handlers alike, so one check at the end covers both.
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
  // The return type is spelled out because a lambda that just throws would deduce void, and
  // TableCall takes its answer type from the body.
  auto body = [](Kind&) -> bool { throw std::runtime_error("body"); };
  auto onCatch = [](Kind& k) { ++k.catches; };
  EXPECT_EQ(TableCall<Kind>(ContextOf(kind), body, onCatch), 0);
  EXPECT_EQ(kind.catches, 1);
  // Throws an int, so catching std::exception alone would not be enough. For a pointer body the
  // zero answer is null.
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
                  // Counted before the throw, which shows that the handler ran once and was not
                  // tried again.
                  ++k.catches;
                  throw std::runtime_error("trace");
                }),
            0);
  EXPECT_EQ(kind.catches, 1);
}

TEST(FillTableHeader, SetsSizeAndVersionAndNothingElse) {
  // Every other byte keeps a pattern that no filler would write.
  NOTIFICATION_INTERFACE table;
  // Both tables start from the same bytes, padding included, so the memcmp over the whole struct
  // is meaningful.
  std::memset(&table, 0xA5, sizeof table);
  NOTIFICATION_INTERFACE expected;
  std::memset(&expected, 0xA5, sizeof expected);
  expected.cbSize = sizeof expected;
  expected.nVersion = 9;
  FillTableHeader(table, 9);
  EXPECT_EQ(table.cbSize, 400u);
  EXPECT_EQ(table.nVersion, 9u);
  EXPECT_EQ(std::memcmp(&table, &expected, sizeof table), 0);
}

TEST(FillTableHeader, WorksOnWideVersionWordsAndAtCompileTime) {
  constexpr MTICKET_FACTORY factory = [] {
    // Zeroed first because the filler leaves the other members alone; pfnRelease is null thanks to
    // the braces. Running this in a constexpr initialiser also proves that the filler works at
    // compile time.
    MTICKET_FACTORY f{};
    FillTableHeader(f, MTICKET_FACTORY_VERSION);
    return f;
  }();
  static_assert(factory.cbSize == 200 && factory.nVersion == MTICKET_FACTORY_VERSION);
  EXPECT_EQ(factory.pfnRelease, nullptr);
}

// What a host finds in the first two words of a table.
void ExpectHeader(const void* table, uint64_t size, uint32_t version, const char* what) {
  // Stops before the reads below would go through a null pointer. It leaves this helper, not the
  // calling test.
  ASSERT_NE(table, nullptr) << what;
  EXPECT_EQ(U64At(table, 0), size) << what;
  // Read as 32 bits, so the separate word at offset 12 stays out of the comparison.
  EXPECT_EQ(WordAt<uint32_t>(table, 8), version) << what;
}

TEST(TableHeaders, EveryTableOfTheStoreCarriesItsSizeAndVersion) {
  STICKET_INTERFACE* ticket = STICKET_CreateStandalone(nullptr);
  ExpectHeader(ticket, 576, STICKET_INTERFACE_VERSION, "memory ticket");
  TICKET_Release(&ticket);

  // One object with two tables, both headers filled by construction. It lives on the stack, so it
  // gets no TICKET_Release.
  STICKET_CLIENT client(nullptr, TICKET_WHOAMI{});
  ExpectHeader(client.GetInterface(), 576, STICKET_INTERFACE_VERSION, "client ticket");
  ExpectHeader(client.GetServerInterface(), 208, STICKET_SERVER_INTERFACE_VERSION,
               "client ticket's server side");

  // Declared before the containers so that the folder outlasts them.
  testsupport::TempFolder dir;
  const std::string folder = dir.path() + "/";
  auto createLocal = WordAt<MTICKET_INTERFACE* (*)(const char*, const char*)>(MticketFactory(), 16);
  auto createClient = WordAt<MTICKET_INTERFACE* (*)()>(MticketFactory(), 24);
  // Both containers exist before the first pass, and each pass releases its own through the loop's
  // copy of the pointer.
  for (MTICKET_INTERFACE* container : {createLocal(folder.c_str(), ""), createClient()}) {
    ExpectHeader(container, 632, MTICKET_INTERFACE_VERSION, "container");
    ASSERT_NE(container->pfnGetNotificationInterface, nullptr);
    ExpectHeader(container->pfnGetNotificationInterface(container->context), 400,
                 NOTIFICATION_INTERFACE_VERSION, "container's server side");
    TICKET_Release(&container);
  }
}

}  // namespace
