#include "ticket/sticket_mem.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host_ticket.h"
#include "recording_sink.h"
#include "ticket/ticket_factory.h"
#include "walk_recorder.h"

namespace {

using testing_store::FakeContainer;
using testing_store::HostTicket;
using testing_store::Rec;
using testing_store::RecordingSink;
using testing_store::WalkRecorder;
using testing_store::WordAt;
using Calls = std::vector<std::string>;

// A memory ticket (3, 7) inside a stand-in container.
class MemTicketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TICKET_WHOAMI who = container.Who();
    table = STICKET_MEM::Create(who);
  }
  void TearDown() override { TICKET_Release(&table); }

  // Activates notification id with the sink and subscribes it for keys.
  void Subscribe(int32_t id, RecordingSink& sink, const char* const* keys = nullptr) {
    // Must come before EnDis: for an id that is not active, EnDis(id, true) removes instead of
    // subscribing and still answers true, so the ASSERT below would not notice.
    container.Activate(id, sink.table);
    ASSERT_TRUE(Host().EnDis(id, true, keys));
    // Drops the create-clear and the values sent by subscribing, so tests see later calls alone.
    sink.calls.clear();
  }
  std::string Content() {
    // Entries come in key order as key=type:value, so an integer reads A=2:i1 and a string
    // Job/Name=4:''. Array elements carry their index, as in Job/L[0]=4:'x'.
    WalkRecorder recorder;
    Host().Walk(WalkRecorder::Callback, &recorder);
    return recorder.Joined();
  }
  HostTicket Host() { return HostTicket(table); }

  FakeContainer container;
  STICKET_INTERFACE* table = nullptr;
};

TEST_F(MemTicketTest, DeliveryFollowsTheFilters) {
  RecordingSink job_only, everything;
  const char* job[] = {"Job/*", nullptr};
  Subscribe(1, job_only, job);
  Subscribe(2, everything);
  ASSERT_TRUE(Host().Set("Job/Identification/Status", TICKET_VT_STRING, "Ready"));
  ASSERT_TRUE(Host().SetInt("CMM/RenderIntentRGB", 2));
  // A log line holds the ticket's type and id, the key and the value; strings are quoted and
  // integers carry an i.
  EXPECT_EQ(job_only.calls, (Calls{"set 3/7 Job/Identification/Status='Ready'"}));
  EXPECT_EQ(everything.calls,
            (Calls{"set 3/7 Job/Identification/Status='Ready'", "set 3/7 CMM/RenderIntentRGB=i2"}));
}

// Null is a legal value for a string, while a TICKET_VT_INT record with a null value fails, as the
// next test shows.
TEST_F(MemTicketTest, NullStringIsStoredAndDeliveredAsEmpty) {
  RecordingSink sink;
  Subscribe(1, sink);
  ASSERT_TRUE(Host().Set("Job/Name", TICKET_VT_STRING, nullptr));
  TICKET_MULTIPAR records[] = {Rec("Job/Note", TICKET_VT_STRING, nullptr), {}};
  ASSERT_TRUE(Host().SetMulti(records));
  EXPECT_EQ(sink.calls, (Calls{"set 3/7 Job/Name=''", "multi 3/7 Job/Note=''"}));
  EXPECT_EQ(Content(), "Job/Name=4:'' Job/Note=4:''");
}

TEST_F(MemTicketTest, MultiSetDeliversTheRecordsThatChanged) {
  RecordingSink job_only, everything;
  const char* job[] = {"Job/*", nullptr};
  Subscribe(1, job_only, job);
  Subscribe(2, everything);
  const int32_t one = 1, two = 2;
  TICKET_MULTIPAR records[] = {Rec("Job/A", TICKET_VT_INT, &one),
                               Rec("Job/B", TICKET_VT_INT, nullptr),  // fails
                               Rec("CMM/C", TICKET_VT_INT, &two),
                               {}};
  ASSERT_TRUE(Host().SetMulti(records));
  EXPECT_EQ(everything.calls, (Calls{"multi 3/7 Job/A=i1 CMM/C=i2"}));
  EXPECT_EQ(job_only.calls, (Calls{"multi 3/7 Job/A=i1"}));
  // The outcome of each record is written back into the caller's array. The overall answer is true
  // even with a failed record, so a caller must look here to find the failure.
  EXPECT_EQ(records[0].result, 1);
  EXPECT_EQ(records[1].result, 0);

  // Nothing that changed, or nothing the filter allows: no call.
  job_only.calls.clear();
  everything.calls.clear();
  TICKET_MULTIPAR failing[] = {Rec("Job/B", TICKET_VT_INT, nullptr), {}};
  // Still true although its single record failed.
  ASSERT_TRUE(Host().SetMulti(failing));
  TICKET_MULTIPAR other[] = {Rec("CMM/D", TICKET_VT_INT, &one), {}};
  ASSERT_TRUE(Host().SetMulti(other));
  EXPECT_EQ(job_only.calls, Calls{});
  EXPECT_EQ(everything.calls, (Calls{"multi 3/7 CMM/D=i1"}));
}

TEST_F(MemTicketTest, RecordsBehindAnEmptyKeyAreNotDelivered) {
  // The store stops at "", so a stale result byte behind it is no change.
  RecordingSink sink;
  Subscribe(1, sink);
  const int32_t one = 1;
  TICKET_MULTIPAR records[] = {Rec("A", TICKET_VT_INT, &one),
                               Rec("", TICKET_VT_INT, &one),
                               Rec("B", TICKET_VT_INT, &one),
                               {}};
  // Pretends an earlier call had marked B as stored. Delivery that went by the result byte alone
  // would send B=i1 too, a value the ticket does not hold.
  records[2].result = 1;
  ASSERT_TRUE(Host().SetMulti(records));
  EXPECT_EQ(sink.calls, (Calls{"multi 3/7 A=i1"}));
  EXPECT_EQ(Content(), "A=2:i1");
}

TEST_F(MemTicketTest, OperationsReachEverySubscriberWhateverItsFilter) {
  RecordingSink job_only, everything;
  const char* job[] = {"Job/*", nullptr};
  Subscribe(1, job_only, job);
  Subscribe(2, everything);
  ASSERT_TRUE(Host().SetInt("CMM/X", 1));
  everything.calls.clear();
  uint32_t count = 99;
  ASSERT_TRUE(Host().Operation(STICKET_OP_GET_COUNT, &count));
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(Host().Operation(STICKET_OP_CLEAR));
  // An in-out counter: the ticket raises it from 4 to 5 and passes the raised value on as hop=5.
  uint32_t hops = 4;
  ASSERT_TRUE(Host().Operation(STICKET_OP_DEL_NOTIF, &hops));
  EXPECT_EQ(hops, 5u);
  // This ticket does not take the operation, and the logs below have no line for it.
  EXPECT_FALSE(Host().Operation(STICKET_OP_CLOSE_NOTIF, &hops));
  EXPECT_EQ(job_only.calls, (Calls{"op 3/7 2", "op 3/7 7 hop=5"}));
  EXPECT_EQ(everything.calls, job_only.calls);
  EXPECT_EQ(Content(), "");
}

// A new subscriber is brought up to date in two steps: a create-clear (op 105) that names its
// filter keys, then one multi call with the stored values the filter allows. An empty ticket has
// no second step.
TEST_F(MemTicketTest, SubscribingSendsTheTicket) {
  RecordingSink sink;
  container.Activate(1, sink.table);
  // Empty ticket: only the create-clear.
  ASSERT_TRUE(Host().EnDis(1, true));
  EXPECT_EQ(sink.calls, (Calls{"op 3/7 105"}));
  sink.calls.clear();

  ASSERT_TRUE(Host().SetInt("Job/A", 1));
  // Each append adds one element, so x gets index 0 and y index 1. Sink logs leave index 0 out,
  // giving Job/L='x' and Job/L='y'[1].
  ASSERT_TRUE(Host().Set("Job/L", TICKET_VT_STRING, "x", TICKET_INDEX_APPEND));
  ASSERT_TRUE(Host().Set("Job/L", TICKET_VT_STRING, "y", TICKET_INDEX_APPEND));
  ASSERT_TRUE(Host().SetInt("CMM/B", 2));
  sink.calls.clear();
  RecordingSink other;
  container.Activate(2, other.table);
  // Other/Key matches nothing stored, yet the create-clear still names it, so the sink learns the
  // whole filter.
  const char* keys[] = {"Job/*", "Other/Key", nullptr};
  ASSERT_TRUE(Host().EnDis(2, true, keys));
  EXPECT_EQ(other.calls,
            (Calls{"op 3/7 105 Job/* Other/Key", "multi 3/7 Job/A=i1 Job/L='x' Job/L='y'[1]"}));

  // Resend: the same again.
  other.calls.clear();
  // The id is passed by address and no keys are given: the resend uses the filter remembered from
  // EnDis.
  int32_t id = 2;
  ASSERT_TRUE(Host().Operation(STICKET_OP_RESEND_NOTIF, &id));
  EXPECT_EQ(other.calls,
            (Calls{"op 3/7 105 Job/* Other/Key", "multi 3/7 Job/A=i1 Job/L='x' Job/L='y'[1]"}));

  // Further keys accumulate; NULL clears the filter to all keys.
  other.calls.clear();
  const char* more[] = {"CMM/B", nullptr};
  ASSERT_TRUE(Host().EnDis(2, true, more));
  // Keys are listed sorted, not in order of arrival: CMM/B was added last and comes first.
  EXPECT_EQ(other.calls.at(0), "op 3/7 105 CMM/B Job/* Other/Key");
  other.calls.clear();
  ASSERT_TRUE(Host().EnDis(2, true, nullptr));
  EXPECT_EQ(other.calls.at(0), "op 3/7 105");
  EXPECT_EQ(other.calls.at(1), "multi 3/7 CMM/B=i2 Job/A=i1 Job/L='x' Job/L='y'[1]");
  // Notification 1 heard nothing of notification 2's syncs.
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(MemTicketTest, SubscriptionRules) {
  RecordingSink sink;
  // Subscribing needs one concrete id, so -1 and NOTIFICATION_ALL are refused. Removal does accept
  // NOTIFICATION_ALL, as shown further down.
  EXPECT_FALSE(Host().EnDis(-1, true));
  EXPECT_FALSE(Host().EnDis(NOTIFICATION_ALL, true));
  // No active notification of that id: the call removes, and answers true.
  EXPECT_TRUE(Host().EnDis(5, true));
  Subscribe(1, sink);
  // One sink serves both ids, so a change would be logged twice while both subscriptions stand. A
  // single line later proves that exactly one was removed.
  Subscribe(2, sink);
  ASSERT_TRUE(Host().EnDis(1, false));
  ASSERT_TRUE(Host().SetInt("A", 1));
  EXPECT_EQ(sink.calls, (Calls{"set 3/7 A=i1"}));  // only subscription 2 left
  sink.calls.clear();
  ASSERT_TRUE(Host().EnDis(NOTIFICATION_ALL, false));
  ASSERT_TRUE(Host().SetInt("A", 2));
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(MemTicketTest, AGoneNotificationDropsItsSubscription) {
  RecordingSink sink;
  Subscribe(1, sink);
  container.Deactivate(1);
  // Made while id 1 is inactive. The change itself succeeds, but activating the same id and sink
  // afterwards does not revive the subscription; that takes a new EnDis.
  ASSERT_TRUE(Host().SetInt("A", 1));
  container.Activate(1, sink.table);  // back, but the subscription is gone
  ASSERT_TRUE(Host().SetInt("A", 2));
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(MemTicketTest, AThrowingSinkIsDroppedAndTheOthersStillHear) {
  RecordingSink bad, good;
  Subscribe(1, bad);
  Subscribe(2, good);
  // The hook runs before the sink logs its call, which is why the log stays empty after the throw.
  bad.during = [] { throw std::runtime_error("sink failed"); };
  ASSERT_TRUE(Host().SetInt("A", 1));
  // The sink could record again from here on, so its empty log shows that one failure ended the
  // subscription and did not just skip one delivery.
  bad.during = nullptr;
  ASSERT_TRUE(Host().SetInt("A", 2));
  EXPECT_TRUE(bad.calls.empty());
  EXPECT_EQ(good.calls, (Calls{"set 3/7 A=i1", "set 3/7 A=i2"}));
  // A single trace, naming notification 1: the second change no longer reaches the failing sink.
  EXPECT_EQ(container.traces,
            (std::vector<std::string>{"0:STICKET::NotifySetParameter(3, 7, 1) catch(...)"}));
}

TEST_F(MemTicketTest, SinkWithoutSlotsAndSinksThatCallBack) {
  RecordingSink empty_slots;
  // The ticket must skip a null slot, not call through it, and go on to the next subscriber.
  empty_slots.table.pfnMSetParameter = nullptr;
  empty_slots.table.pfnMSetMultiParameter = nullptr;
  Subscribe(1, empty_slots);
  RecordingSink reentrant;
  Subscribe(2, reentrant);
  int32_t calls_back = 0;
  // Told of a change, the sink reads the ticket and drops its own subscription.
  reentrant.during = [&] {
    int32_t value = 0;
    EXPECT_TRUE(Host().Get("A", TICKET_VT_INT, &value));
    calls_back = value;
    EXPECT_TRUE(Host().EnDis(2, false));
  };
  ASSERT_TRUE(Host().SetInt("A", 5));
  ASSERT_TRUE(Host().SetInt("A", 6));
  // The sink read 5, so the new value is stored before sinks are told.
  EXPECT_EQ(calls_back, 5);
  EXPECT_EQ(reentrant.calls, (Calls{"set 3/7 A=i5"}));
}

// Records its name when run; queues `next` (if any) on the ticket when run.
struct AfterStep {
  std::vector<std::string>* order;
  const char* name;
  STICKET_INTERFACE* ticket;
  AfterStep* next;
  // A static function fits a plain function pointer, with the step travelling as the context; the
  // step must stay alive until it has run.
  static void Run(void* context) {
    auto* step = static_cast<AfterStep*>(context);
    step->order->push_back(step->name);
    if (step->next) HostTicket(step->ticket).QueueAfter(Run, step->next);
  }
};

TEST_F(MemTicketTest, AfterNotificationsRunOnceEverySinkWasTold) {
  RecordingSink first, second;
  Subscribe(1, first);
  Subscribe(2, second);
  std::vector<std::string> order;
  AfterStep tail{&order, "queued by an after-function", table, nullptr};
  AfterStep head{&order, "queued by a sink", table, &tail};
  first.during = [&] {
    order.push_back("first sink");
    // Queued during the first sink's call yet run after the second sink. Running head then queues
    // tail, which also runs before SetInt returns.
    Host().QueueAfter(AfterStep::Run, &head);
  };
  second.during = [&] { order.push_back("second sink"); };
  ASSERT_TRUE(Host().SetInt("A", 1));
  EXPECT_EQ(order, (std::vector<std::string>{"first sink", "second sink", "queued by a sink",
                                             "queued by an after-function"}));
  // A null function is refused, not queued.
  EXPECT_FALSE(Host().QueueAfter(nullptr, nullptr));
}

// Merge copies the source values that pass the filter and, without the clear flag, leaves other
// keys such as Keep alone. It answers false when no value was set.
TEST_F(MemTicketTest, Merge) {
  STICKET_INTERFACE* source = STICKET_CreateStandalone(nullptr);
  HostTicket src(source);
  ASSERT_TRUE(src.SetInt("Job/A", 1));
  ASSERT_TRUE(src.Set("Job/L", TICKET_VT_STRING, "x", TICKET_INDEX_APPEND));
  ASSERT_TRUE(src.Set("Job/L", TICKET_VT_STRING, "y", TICKET_INDEX_APPEND));
  ASSERT_TRUE(src.SetInt("CMM/B", 2));
  ASSERT_TRUE(Host().SetInt("Keep", 9));

  RecordingSink sink;
  Subscribe(1, sink);
  const char* none[] = {"Nothing/*", nullptr};
  EXPECT_FALSE(Host().Merge(source, none, false));
  EXPECT_EQ(Content(), "Keep=2:i9");
  const char* job[] = {"Job/*", nullptr};
  ASSERT_TRUE(Host().Merge(source, job, false));
  EXPECT_EQ(Content(), "Job/A=2:i1 Job/L[0]=4:'x' Job/L[1]=4:'y' Keep=2:i9");
  // The whole merge arrives as one multi call, not as one set per key.
  EXPECT_EQ(sink.calls, (Calls{"multi 3/7 Job/A=i1 Job/L='x' Job/L='y'[1]"}));

  sink.calls.clear();
  // False does not mean unchanged here: the clear came first, removed all four values and was
  // announced as op 2.
  EXPECT_FALSE(Host().Merge(source, none, true));  // cleared, then nothing to set
  EXPECT_EQ(Content(), "");
  EXPECT_EQ(sink.calls, (Calls{"op 3/7 2"}));
  EXPECT_FALSE(Host().Merge(nullptr, nullptr, false));
  TICKET_Release(&source);
}

TEST_F(MemTicketTest, MergeIntoItselfWithClearKeepsTheValues) {
  ASSERT_TRUE(
      Host().Set("Job/Name", TICKET_VT_STRING, "a rather long text that lives on the heap"));
  ASSERT_TRUE(Host().SetInt("Job/Copies", 3));
  // Source and target are the same ticket, so the values must be taken out before the clear. The
  // long text would expose a value that merely pointed into the emptied store.
  ASSERT_TRUE(Host().Merge(table, nullptr, true));
  EXPECT_EQ(Content(), "Job/Copies=2:i3 Job/Name=4:'a rather long text that lives on the heap'");
}

TEST(StandaloneTicket, FactoryAndRelease) {
  const STICKET_FACTORY* factory = SticketFactory();
  EXPECT_EQ(testing_store::U64At(factory, 0), 192u);
  EXPECT_EQ(testing_store::U64At(factory, 8), 1u);
  EXPECT_EQ(testing_store::U64At(factory, 32), 4u);
  for (size_t offset = 40; offset < 192; offset += 8)
    EXPECT_EQ(testing_store::U64At(factory, offset), 0u);
  auto create = WordAt<STICKET_INTERFACE* (*)(const char*)>(factory, 16);
  auto release = WordAt<void (*)(void*)>(factory, 24);

  STICKET_INTERFACE* table = create(nullptr);
  ASSERT_NE(table, nullptr);
  HostTicket t(table);
  TICKET_IDENTITY identity{};
  ASSERT_TRUE(t.Operation(STICKET_OP_GET_IDENTITY, &identity));
  EXPECT_EQ(identity.pContainerInterface, nullptr);
  EXPECT_EQ(identity.iTicketType, -2);
  EXPECT_EQ(identity.iTicketId, -2);
  const STICKET_FACTORY* answered = nullptr;
  ASSERT_TRUE(t.Operation(STICKET_OP_GET_FACTORY, &answered));
  EXPECT_EQ(answered, factory);
  // A stand-alone ticket takes no subscriptions.
  EXPECT_FALSE(t.EnDis(0, true));
  ASSERT_TRUE(t.SetInt("A", 1));
  uint32_t owner = 5, other = 6;
  EXPECT_TRUE(t.Lock(3, &owner, true));
  EXPECT_FALSE(t.Lock(3, &other, true));
  release(&table);
  EXPECT_EQ(table, nullptr);
  release(&table);  // a NULL variable is left alone
  EXPECT_EQ(table, nullptr);
  release(nullptr);

  const MTICKET_FACTORY* containers = MticketFactory();
  EXPECT_EQ(testing_store::U64At(containers, 0), 200u);
  EXPECT_EQ(testing_store::U64At(containers, 40), 4u);
  EXPECT_NE(testing_store::U64At(containers, 16), 0u);
  EXPECT_NE(testing_store::U64At(containers, 24), 0u);
  EXPECT_EQ(WordAt<void*>(containers, 32), reinterpret_cast<void*>(release));
}

}  // namespace
