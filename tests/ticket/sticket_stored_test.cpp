// What the memory ticket and the file ticket answer alike, through their
// tables as a host calls them: the table's layout, the operation table, the
// catch lines and the lock slots, one suite over both kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_ticket.h"
#include "kind_names.h"
#include "recording_sink.h"
#include "tests/support/temp_folder.h"
#include "ticket/sticket_file.h"
#include "ticket/sticket_mem.h"
#include "ticket/ticket_factory.h"

namespace {

using testing_store::FakeContainer;
using testing_store::HostTicket;
using testing_store::U64At;
using testing_store::WordAt;
using Lines = std::vector<std::string>;

struct MemKind {
  static constexpr const char* kName = "STICKET_MEM";
  STICKET_INTERFACE* Create(TICKET_WHOAMI who) { return STICKET_MEM::Create(std::move(who)); }
};

struct FileKind {
  static constexpr const char* kName = "STICKET_FILE";
  STICKET_INTERFACE* Create(TICKET_WHOAMI who) {
    return STICKET_FILE::Create(folder.File("t.xml").c_str(), std::move(who));
  }
  testsupport::TempFolder folder;
};

// A ticket (3, 7) of the kind inside a stand-in container.
template <typename Kind>
class StoredTicketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TICKET_WHOAMI who = container.Who();
    table = kind.Create(who);
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override { TICKET_Release(&table); }
  HostTicket Host() { return HostTicket(table); }
  std::string CatchLine(const char* function) {
    return std::string("0:") + Kind::kName + "::" + function + "(3, 7) catch(...)";
  }

  Kind kind;
  FakeContainer container;
  STICKET_INTERFACE* table = nullptr;
};

using Kinds = ::testing::Types<MemKind, FileKind>;
TYPED_TEST_SUITE(StoredTicketTest, Kinds, testing_store::KindNames);

TYPED_TEST(StoredTicketTest, TableLayout) {
  STICKET_INTERFACE* table = this->table;
  EXPECT_EQ(U64At(table, 0), 576u);
  EXPECT_EQ(WordAt<uint32_t>(table, 8), 2u);
  EXPECT_EQ(WordAt<uint32_t>(table, 12), 0u);
  EXPECT_NE(WordAt<void*>(table, 16), nullptr);
  const size_t filled[] = {24, 32, 40, 208, 216, 224, 232, 240, 408, 416};
  for (size_t offset = 24; offset < 576; offset += 8) {
    const bool expected =
        std::find(std::begin(filled), std::end(filled), offset) != std::end(filled);
    EXPECT_EQ(U64At(table, offset) != 0, expected) << offset;
  }
}

TYPED_TEST(StoredTicketTest, OperationTable) {
  uint32_t count;
  void* folder_variables = reinterpret_cast<void*>(1);
  TICKET_IDENTITY identity{};
  const STICKET_FACTORY* factory = nullptr;
  int32_t unknown_id = 42;
  uint32_t hops = 4;
  const struct {
    uint32_t code;
    void* option;
    bool result;
  } cases[] = {
      {STICKET_OP_SAVE, nullptr, true},
      {STICKET_OP_UNLOAD, nullptr, true},
      {STICKET_OP_CLEAR, nullptr, true},
      {STICKET_OP_SET_PARTIAL, nullptr, true},
      {STICKET_OP_GET_COUNT, nullptr, false},
      {STICKET_OP_GET_COUNT, &count, true},
      {STICKET_OP_GET_LOADED_COUNT, nullptr, false},
      {STICKET_OP_GET_LOADED_COUNT, &count, true},
      {STICKET_OP_RESEND_NOTIF, nullptr, false},
      {STICKET_OP_RESEND_NOTIF, &unknown_id, false},
      {STICKET_OP_DEL_NOTIF, nullptr, false},
      {STICKET_OP_DEL_NOTIF, &hops, true},
      {STICKET_OP_CLOSE_NOTIF, &hops, false},
      {9, &count, false},
      {STICKET_OP_GET_FOLDER_VARIABLES, nullptr, false},
      {STICKET_OP_GET_FOLDER_VARIABLES, &folder_variables, true},
      {STICKET_OP_GET_IDENTITY, nullptr, false},
      {STICKET_OP_GET_IDENTITY, &identity, true},
      {STICKET_OP_GET_FACTORY, nullptr, false},
      {STICKET_OP_GET_FACTORY, &factory, true},
      {13, &count, false},
      {MTICKET_OP_DELETE, &count, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(this->Host().Operation(c.code, c.option), c.result) << c.code;
  EXPECT_EQ(hops, 5u);
  EXPECT_EQ(folder_variables, nullptr);
  EXPECT_EQ(identity.pContainerInterface, &this->container.table);
  EXPECT_EQ(identity.iTicketType, 3);
  EXPECT_EQ(identity.iTicketId, 7);
  EXPECT_EQ(factory, SticketFactory());
}

TYPED_TEST(StoredTicketTest, ExceptionsAreTracedAndAnswerFalse) {
  ASSERT_TRUE(this->Host().SetInt("A", 1));
  auto throwing = [](void*, const char*, uint32_t, const void*, uint32_t) -> TICKET_BOOL {
    throw std::runtime_error("walk callback failed");
  };
  EXPECT_FALSE(this->Host().Walk(throwing, nullptr));
  EXPECT_EQ(this->container.traces, Lines{this->CatchLine("WalkParameter")});
  // A NULL context answers false without a trace.
  STICKET_INTERFACE* table = this->table;
  EXPECT_FALSE(table->pfnGetParameter(nullptr, "A", TICKET_VT_INT, nullptr, TICKET_INDEX_SINGLE));
  EXPECT_FALSE(table->pfnSetParameter(nullptr, "A", TICKET_VT_INT, nullptr, TICKET_INDEX_SINGLE));
  EXPECT_FALSE(table->pfnSetMultiParameter(nullptr, nullptr));
  EXPECT_FALSE(table->pfnOperation(nullptr, STICKET_OP_SAVE, nullptr));
  uint32_t owner = 5;
  EXPECT_FALSE(table->pfnLock(nullptr, 3, &owner, 1));
  EXPECT_EQ(this->container.traces.size(), 1u);
}

TYPED_TEST(StoredTicketTest, Locks) {
  HostTicket t = this->Host();
  struct Step {
    int32_t slot;
    uint32_t owner;
    bool acquire;
    bool result;
    uint32_t owner_after;
  } steps[] = {
      {3, 5, true, true, 5},
      {3, 6, true, false, 5},  // a refusal names the holder
      {3, 5, false, true, TICKET_LOCK_FREE},
      {3, 5, true, true, 5},
      {3, 5, true, true, 5},
      {3, 7, true, false, 5},  // held by 5
      {3, 5, false, true, 5},  // one hold left
      {3, 5, false, true, TICKET_LOCK_FREE},
      {3, 5, false, true, TICKET_LOCK_FREE},  // already free
      {20, 5, true, false, 5},
      {-1, 5, true, false, 5},
      {3, TICKET_LOCK_FORCE, true, false, TICKET_LOCK_FORCE},
      {9, 5, true, true, 5},
      {3, 5, true, true, 5},
      {4, 6, true, true, 6},
      {TICKET_LOCK_ALL, 5, true, false, 5},   // release only
      {TICKET_LOCK_ALL, 5, false, true, 5},   // 6 still holds slot 4
      {TICKET_LOCK_ALL, 5, false, false, 5},  // nothing left to free
      {4, TICKET_LOCK_FORCE, false, true, TICKET_LOCK_FORCE},
      {TICKET_LOCK_ALL, 5, false, false, TICKET_LOCK_FREE},  // all free now
      {1, 8, true, true, 8},
      {TICKET_LOCK_ALL, TICKET_LOCK_FORCE, false, true, TICKET_LOCK_FORCE},
      {1, 9, true, true, 9},
  };
  int n = 0;
  for (const Step& s : steps) {
    uint32_t owner = s.owner;
    EXPECT_EQ(t.Lock(s.slot, &owner, s.acquire), s.result) << "step " << n;
    EXPECT_EQ(owner, s.owner_after) << "step " << n;
    ++n;
  }
  EXPECT_FALSE(t.Lock(3, nullptr, true));
}

// Both kinds answer through the same functions, apart from the file
// ticket's reads.
TEST(StoredTickets, ShareTheirWriteAndSharedSlots) {
  testsupport::TempFolder folder;
  STICKET_INTERFACE* file = STICKET_CreateStandalone(folder.File("t.xml").c_str());
  STICKET_INTERFACE* mem = STICKET_CreateStandalone(nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(mem, nullptr);
  for (size_t offset : {208, 216, 224, 232, 240, 408, 416})
    EXPECT_EQ(U64At(file, offset), U64At(mem, offset)) << offset;
  for (size_t offset : {24, 32, 40}) EXPECT_NE(U64At(file, offset), U64At(mem, offset)) << offset;
  TICKET_Release(&file);
  TICKET_Release(&mem);
}

}  // namespace
