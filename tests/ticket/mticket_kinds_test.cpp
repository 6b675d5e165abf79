// What the local and the client container answer alike, through their
// tables as a host calls them: the operations the container core answers
// for every kind, and garbage collection; one suite over both kinds.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_server.h"
#include "host_container.h"
#include "kind_names.h"
#include "ticket/mticket_client.h"
#include "ticket/mticket_local.h"
#include "ticket/ticket_factory.h"

namespace {

using testing_store::FakeServer;
using testing_store::HostContainer;
using testing_store::TraceLines;
using testing_store::WordAt;
using Lines = std::vector<std::string>;

// A local container with every type in memory.
struct LocalKind {
  static constexpr const char* kName = "MTICKET_LOCAL";
  static constexpr const char* kTicketName = "STICKET_MEM";
  MTICKET_INTERFACE* Create() { return MTICKET_LOCAL::Create(nullptr, nullptr); }
  // Ticket (type, id) made, holding A = 1.
  bool Open(HostContainer c, int32_t type, int32_t id) {
    return c.Create(type, id) && c.SetInt(type, id, "A", 1);
  }
  // Operation 113 as this kind takes it: from its host.
  bool CollectGarbage(HostContainer c, int32_t type, void* option) {
    return c.Operation(type, 0, MTICKET_OP_COLLECT_GARBAGE, option);
  }
};

// A client container connected to a server stand-in.
struct ClientKind {
  static constexpr const char* kName = "MTICKET_CLIENT";
  static constexpr const char* kTicketName = "STICKET_CLIENT";
  MTICKET_INTERFACE* Create() {
    MTICKET_INTERFACE* table = MTICKET_CLIENT::Create();
    if (!table) return nullptr;
    const int32_t all[] = {TICKET_ALL, -1};
    auto connect2 = WordAt<decltype(table->pfnConnect2)>(table, 480);
    if (!connect2(HostContainer(table).context(), &server.table, all, nullptr))
      TICKET_Release(&table);
    return table;
  }
  // The copy of ticket (type, id) with A = 1, as the server sends it.
  bool Open(HostContainer c, int32_t type, int32_t id) {
    server.PushOperation(type, id, MTICKET_OP_CREATE_CLEAR, nullptr);
    const int32_t one = 1;
    return c.Ticket(type, id) && server.PushValue(type, id, "A", TICKET_VT_INT, &one);
  }
  // Operation 113 as this kind takes it: pushed by its server.
  bool CollectGarbage(HostContainer c, int32_t type, void* option) {
    NOTIFICATION_INTERFACE* side = c.ServerSide();
    return side->pfnMOperation(side->context, type, 0, MTICKET_OP_COLLECT_GARBAGE, option) != 0;
  }
  FakeServer server;
};

template <typename Kind>
class ContainerKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = kind.Create();
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override { TICKET_Release(&table); }
  HostContainer C() { return HostContainer(table); }

  Kind kind;
  MTICKET_INTERFACE* table = nullptr;
  TraceLines trace;
};

using Kinds = ::testing::Types<LocalKind, ClientKind>;
TYPED_TEST_SUITE(ContainerKindTest, Kinds, testing_store::KindNames);

TYPED_TEST(ContainerKindTest, SharedOperationTable) {
  ASSERT_TRUE(this->kind.Open(this->C(), 1, 1));
  const STICKET_FACTORY* sfactory = nullptr;
  const MTICKET_FACTORY* mfactory = nullptr;
  clFOLDER_VARIABLES* variables = reinterpret_cast<clFOLDER_VARIABLES*>(1);
  int32_t raise = 2, lower = -1, missing = 5;
  const struct {
    int32_t type, id;
    uint32_t code;
    void* option;
    bool result;
  } cases[] = {
      {1, 1, STICKET_OP_GET_FACTORY, nullptr, false},
      {33, 999, STICKET_OP_GET_FACTORY, &sfactory, true},  // at any address
      {1, 1, MTICKET_OP_ADD_OPEN_COUNT, nullptr, false},
      {1, 1, MTICKET_OP_ADD_OPEN_COUNT, &raise, true},
      {1, 1, MTICKET_OP_ADD_OPEN_COUNT, &lower, true},
      {1, 2, MTICKET_OP_ADD_OPEN_COUNT, &missing, false},
      {0, 0, MTICKET_OP_GET_FOLDER_VARIABLES, nullptr, false},
      {0, 0, MTICKET_OP_GET_FOLDER_VARIABLES, &variables, true},
      {0, 0, MTICKET_OP_GET_FACTORY, nullptr, false},
      {0, 0, MTICKET_OP_GET_FACTORY, &mfactory, true},
      {0, 0, MTICKET_OP_SET_TRACE, &this->trace.record, true},
      {0, 0, 115, nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(this->C().Operation(c.type, c.id, c.code, c.option), c.result) << c.code;
  EXPECT_EQ(sfactory, SticketFactory());
  EXPECT_EQ(raise, 1);  // the old counts
  EXPECT_EQ(lower, 3);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(variables, nullptr);
  EXPECT_EQ(mfactory, MticketFactory());

  // The trace record set above carries the tickets' catch lines.
  auto throwing = [](void*, const char*, uint32_t, const void*, uint32_t) -> TICKET_BOOL {
    throw std::runtime_error("walk callback failed");
  };
  EXPECT_FALSE(
      this->table->pfnWalkParameter(this->C().context(), 1, 1, throwing, nullptr, "", 8000));
  EXPECT_EQ(this->trace.lines,
            Lines{std::string("0:") + TypeParam::kTicketName + "::WalkParameter(1, 1) catch(...)"});
  ASSERT_TRUE(this->C().Operation(0, 0, MTICKET_OP_SET_TRACE, nullptr));
  EXPECT_FALSE(
      this->table->pfnWalkParameter(this->C().context(), 1, 1, throwing, nullptr, "", 8000));
  EXPECT_EQ(this->trace.lines.size(), 1u);
}

TYPED_TEST(ContainerKindTest, GarbageCollectionNeedsAThreshold) {
  uint32_t threshold = 0;
  EXPECT_FALSE(this->kind.CollectGarbage(this->C(), 7, nullptr));
  EXPECT_FALSE(this->kind.CollectGarbage(this->C(), TICKET_ALL, nullptr));
  EXPECT_TRUE(this->kind.CollectGarbage(this->C(), 7, &threshold));
  EXPECT_TRUE(this->kind.CollectGarbage(this->C(), TICKET_ALL, &threshold));
  EXPECT_TRUE(this->kind.CollectGarbage(this->C(), 60, &threshold));  // no such type: nothing
}

}  // namespace
