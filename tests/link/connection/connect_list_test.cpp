// The connection list: ids, validity, failure counting, the erase of
// entries invalid for more than 60 seconds, diagnostic lines, and look-ups
// while other threads add and invalidate entries.
#include "link/connection/connect_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ticket/ticket_factory.h"

namespace {

using Entry = std::shared_ptr<sConnectEntry>;

// Fixture for the single-threaded tests. The list takes its time from `now_`, so a test lets
// entries age by adding seconds to the clock instead of sleeping. Each diagnostic line is kept
// with its level in `lines_`, in the order written.
class ConnectListTest : public ::testing::Test {
 protected:
  ConnectListTest() : list_([this] { return now_.load(); }) {
    list_.setDiagnosticSink(
        [this](uint32_t level, const std::string& line) { lines_.emplace_back(level, line); });
  }

  // The `clSOAP` reference is left empty, so these entries work without a communication object. A
  // test that looks at pooled contexts, or at the release of the pool, has to ask for `withPool`;
  // otherwise there is no pool from the start.
  static Entry MakeEntry(const std::string& url, bool withPool = false) {
    return std::make_shared<sConnectEntry>(
        url, std::weak_ptr<clSOAP>(),
        withPool ? std::make_shared<CSoapPoolWithCaching>(1) : nullptr);
  }
  Entry Add(const std::string& url, bool withPool = false) {
    return list_.push_back(MakeEntry(url, withPool));
  }

  // The diagnostic lines written so far that start with `prefix`.
  std::vector<std::pair<uint32_t, std::string>> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::pair<uint32_t, std::string>> found;
    for (const auto& line : lines_) {
      // With start position 0, `rfind` can match at index 0 only, so this tests for a prefix and
      // does not search the rest of the line.
      if (line.second.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  std::atomic<int64_t> now_{1700000000};
  clConnectList list_;
  std::vector<std::pair<uint32_t, std::string>> lines_;
};

// The clock stands still here, so invalid entry 2 stays in the list and keeps its id, and the next
// entry gets 3 instead of filling the gap. An empty list reports 0 as its highest id.
TEST_F(ConnectListTest, IdsStartAtOneAndGrowAcrossInvalidEntries) {
  EXPECT_EQ(list_.highestConnectID(), 0);
  Entry a = Add("http://10.0.0.1:1");
  Entry b = Add("http://10.0.0.2:1");
  ASSERT_TRUE(list_.setInvalid(b.get(), "test"));
  Entry c = Add("http://10.0.0.3:1");
  EXPECT_EQ(a->iConnectID, 1);
  EXPECT_EQ(b->iConnectID, 2);
  EXPECT_EQ(c->iConnectID, 3);
  EXPECT_EQ(c->iCallbackConnectID, 3);
  EXPECT_EQ(list_.highestConnectID(), 3);
  EXPECT_EQ(list_.size(), 3u);
  EXPECT_EQ(list_.push_back(nullptr), nullptr);
}

// An id is unique only among the entries now in the list. Here entry 2 is erased by the third add,
// the highest id left is 1, and the new entry becomes 2. Whoever still holds the erased entry then
// has the same `iConnectID` as the new one.
TEST_F(ConnectListTest, AnErasedHighestIdIsHandedOutAgain) {
  Add("http://10.0.0.1:1");
  Entry b = Add("http://10.0.0.2:1");
  ASSERT_TRUE(list_.setInvalid(b.get(), "test"));
  now_ += 61;
  Entry c = Add("http://10.0.0.3:1");
  EXPECT_EQ(c->iConnectID, 2) << "the garbage collection runs before the id is taken";
  EXPECT_EQ(list_.size(), 2u);
}

TEST_F(ConnectListTest, LookUpsFindOnlyValidEntries) {
  Entry a = Add("http://10.0.0.1:50");
  Entry b = Add("http://10.0.0.2:50");
  ASSERT_TRUE(list_.setInvalid(b.get(), "test"));
  // The look-ups all run while this table is initialised; the loop below only compares pointers.
  // The id beyond int32 is 4294967297, whose low 32 bits are 1, so a look-up that narrowed the id
  // would wrongly find `a`. The prefix case shows that an endpoint must match over its full
  // length.
  struct Case {
    const char* name;
    Entry found;
    Entry want;
  } cases[] = {
      {"valid id", list_.findConnectID(1), a},
      {"invalid id", list_.findConnectID(2), nullptr},
      {"unknown id", list_.findConnectID(3), nullptr},
      {"id beyond int32", list_.findConnectID((int64_t{1} << 32) + 1), nullptr},
      {"valid endpoint", list_.findEndpoint("http://10.0.0.1:50"), a},
      {"invalid endpoint", list_.findEndpoint("http://10.0.0.2:50"), nullptr},
      {"endpoint in other case", list_.findEndpoint("HTTP://10.0.0.1:50"), nullptr},
      {"endpoint prefix", list_.findEndpoint("http://10.0.0.1:5"), nullptr},
      {"NULL endpoint", list_.findEndpoint(nullptr), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.found, c.want) << c.name;
  EXPECT_EQ(list_.highestConnectID(), 2) << "invalid entries still count";
}

// Two entries may have the same endpoint; adding the second neither replaces nor merges the first.
// The look-up takes them in the order they were added and passes over invalid ones.
TEST_F(ConnectListTest, TheFirstValidEntryOfAnEndpointIsFound) {
  Entry a = Add("http://10.0.0.1:50");
  Entry b = Add("http://10.0.0.1:50");
  EXPECT_EQ(list_.findEndpoint("http://10.0.0.1:50"), a);
  list_.setInvalid(a.get(), "test");
  EXPECT_EQ(list_.findEndpoint("http://10.0.0.1:50"), b);
}

TEST_F(ConnectListTest, SetInvalidRefusesWhatItCannotMark) {
  Entry a = Add("http://10.0.0.1:1");
  // Made without `Add`, so it never enters the list: `setInvalid` must check membership and not
  // just mark whatever pointer it gets.
  Entry stranger = MakeEntry("http://10.0.0.9:1");
  struct Case {
    const char* name;
    sConnectEntry* entry;
    const char* reason;
  } cases[] = {
      {"NULL entry", nullptr, "r"},
      {"NULL reason", a.get(), nullptr},
      {"not in the list", stranger.get(), "r"},
  };
  for (const Case& c : cases) EXPECT_FALSE(list_.setInvalid(c.entry, c.reason)) << c.name;
  EXPECT_FALSE(a->isInvalid());
  EXPECT_FALSE(stranger->isInvalid());
}

// Marking twice succeeds but does not restart the 60 seconds, which count from the first mark. A
// failure reported through `setFail` behaves differently and does stamp the time again.
TEST_F(ConnectListTest, SettingAnInvalidEntryInvalidKeepsItsTime) {
  Entry a = Add("http://10.0.0.1:1");
  const int64_t first = now_;
  ASSERT_TRUE(list_.setInvalid(a.get(), "clCOMSOAP Logout"));
  EXPECT_EQ(a->invalidSince(), first);
  now_ += 30;
  EXPECT_TRUE(list_.setInvalid(a.get(), "again"));
  EXPECT_EQ(a->invalidSince(), first);

  auto marked = LinesStartingWith("clConnectList::setInvalid");
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].first, 2000u);
  EXPECT_EQ(
      marked[0].second,
      "clConnectList::setInvalid iConnectID=1 cRemoteEndpoint=http://10.0.0.1:1 clCOMSOAP Logout");
  // The repeated mark is still logged, but at level 0 instead of 2000.
  EXPECT_EQ(marked[1].first, 0u);
  // The expected ending is 22 characters long, its leading space included. The caller's reason
  // comes before the note that the entry was invalid already.
  EXPECT_EQ(marked[1].second.substr(marked[1].second.size() - 22), " again already invalid");
}

TEST_F(ConnectListTest, InvalidEntriesGoMoreThanSixtySecondsLaterAtTheNextAddOrInvalidation) {
  // Each case invalidates `a` at t0, moves the clock by `after` seconds and
  // then does `step`.
  struct Case {
    const char* name;
    int after;
    int step;  // 0 push_back, 1 setInvalid of another entry, 2 look-ups only
    bool erased;
  } cases[] = {
      {"add at 60 s", 60, 0, false},          {"add at 61 s", 61, 0, true},
      {"invalidation at 60 s", 60, 1, false}, {"invalidation at 61 s", 61, 1, true},
      {"look-ups at 600 s", 600, 2, false},
  };
  // Each case has its own list, so ids start at 1 again and nothing is left over from the case
  // before. The clock is shared and simply runs on, as only the time since the mark counts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clConnectList list([this] { return now_.load(); });
    Entry a = list.push_back(MakeEntry("http://10.0.0.1:1", true));
    Entry b = list.push_back(MakeEntry("http://10.0.0.2:1"));
    // Set by hand, as if logged in, so that the check at the end can tell an erase, which clears
    // it, from a mark alone, which leaves it at 1.
    a->bValid = 1;
    ASSERT_TRUE(list.setInvalid(a.get(), "test"));
    now_ += c.after;
    switch (c.step) {
      case 0:
        list.push_back(MakeEntry("http://10.0.0.3:1"));
        break;
      case 1:
        // `b` is marked at the current time, so it has been invalid for 0 seconds and stays, even
        // when this call erases `a`.
        list.setInvalid(b.get(), "test");
        break;
      // Looking up never collects: after 600 seconds the invalid entry is still in the list,
      // though no look-up returns it.
      default:
        list.findConnectID(1);
        list.findEndpoint("http://10.0.0.1:1");
        list.highestConnectID();
    }
    // Only the add brings a third entry. An add at 61 s thus leaves 3 - 1 = 2 entries, and an
    // invalidation at 61 s leaves 2 - 1 = 1.
    const size_t before = c.step == 0 ? 3u : 2u;
    EXPECT_EQ(list.size(), before - (c.erased ? 1u : 0u));
    // An erased entry has been released, though its holder still has it.
    EXPECT_EQ(a->soapPool() == nullptr, c.erased);
    EXPECT_EQ(a->bValid.load(), c.erased ? 0u : 1u);
  }
}

TEST_F(ConnectListTest, AnEntryHeldByACallerOutlivesItsErase) {
  Entry held = Add("http://10.0.0.1:1", true);
  held->setLocalEndpoint("http://10.0.0.100:50006");
  ASSERT_TRUE(list_.setInvalid(held.get(), "test"));
  now_ += 61;
  // This add runs the garbage collection that erases the held entry, so the one entry left in the
  // list is the new one.
  Add("http://10.0.0.2:1");
  ASSERT_EQ(list_.size(), 1u);
  // Everything stays usable: the released pool gives way to fresh contexts.
  svc::SoapPtr tmpl = svc::NewClientTemplate();
  svc::SoapPtr ctx;
  ASSERT_TRUE(held->getSoap(tmpl.get(), ctx));
  EXPECT_FALSE(ctx->omode & SOAP_IO_KEEPALIVE) << "without a pool the context is a one-call copy";
  held->releaseSoap(true, std::move(ctx));
  EXPECT_EQ(held->localEndpoint(), "http://10.0.0.100:50006");
  EXPECT_EQ(held->cRemoteEndpoint, "http://10.0.0.1:1");
  held->setFail(true);
  EXPECT_EQ(held->numFail(), 1u) << "an erased entry has no list, but still counts";
}

TEST_F(ConnectListTest, EraseLinesSayWhetherTheEntryHadFailures) {
  Entry failing = Add("http://10.0.0.1:1");
  Entry quiet = Add("http://10.0.0.2:1");
  // One failure is enough to change the erase line: it then carries the count and comes at level
  // 0, while an entry without failures is reported at level 2000 with no count.
  failing->setFail(true);
  list_.setInvalid(failing.get(), "test");
  list_.setInvalid(quiet.get(), "test");
  now_ += 61;
  list_.garbageCollection();
  EXPECT_EQ(list_.size(), 0u);
  auto erased = LinesStartingWith("clConnectList::garbageCollection erase");
  ASSERT_EQ(erased.size(), 2u);
  EXPECT_EQ(erased[0].first, 0u);
  // The spaces on both sides make the id match as a whole, so 1 would not be found within 10.
  EXPECT_NE(erased[0].second.find(" iConnectID=1 "), std::string::npos);
  EXPECT_NE(erased[0].second.find(" iNumFail=1 "), std::string::npos);
  EXPECT_EQ(erased[1].first, 2000u);
  EXPECT_NE(erased[1].second.find(" iConnectID=2 "), std::string::npos);
  EXPECT_EQ(erased[1].second.find("iNumFail"), std::string::npos);
}

// Five failures in a row are tolerated and the sixth sets the entry invalid, with no call to
// `setInvalid` from outside. From then on look-ups pass over it.
TEST_F(ConnectListTest, TheSixthConsecutiveFailureSetsTheEntryInvalid) {
  Entry a = Add("http://10.0.0.1:1", true);
  for (int i = 1; i <= 5; ++i) {
    a->setFail(true);
    EXPECT_FALSE(a->isInvalid()) << i;
  }
  EXPECT_EQ(a->numFail(), 5u);
  a->setFail(true);
  EXPECT_TRUE(a->isInvalid());
  EXPECT_EQ(a->invalidSince(), now_);
  EXPECT_EQ(list_.findConnectID(a->iConnectID), nullptr);

  now_ += 10;
  // A success cannot bring an invalid entry back: the count stays at 6 and the entry stays
  // invalid.
  a->setFail(false);
  EXPECT_EQ(a->numFail(), 6u) << "an invalid entry keeps its count";
  // The new time stamp also puts off the erase, since the 60 seconds now run from this failure.
  a->setFail(true);
  EXPECT_EQ(a->invalidSince(), now_) << "every further failure stamps the time anew";

  auto failed = LinesStartingWith("sConnectEntry::setFail");
  // The two lines come from the sixth and the seventh failure. The first five failures, and the
  // success reported to the invalid entry, write none.
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].first, 0u);
  const std::string& line = failed[0].second;
  EXPECT_EQ(line.rfind("sConnectEntry::setFail iConnectID=1 cRemoteEndpoint=http://10.0.0.1:1 "
                       "iNumFail=6 invalid(",
                       0),
            0u)
      << line;
  // The text within the brackets after `invalid` is not pinned down, so the line is checked by its
  // start and by its last 12 characters.
  EXPECT_EQ(line.substr(line.size() - 12), ") setInvalid") << line;
}

TEST_F(ConnectListTest, ASuccessResetsTheCount) {
  Entry a = Add("http://10.0.0.1:1");
  for (int i = 0; i < 5; ++i) a->setFail(true);
  a->setFail(false);
  EXPECT_EQ(a->numFail(), 0u);
  // A success with the count already at 0 writes no line, which is why just one recovery is
  // expected below.
  a->setFail(false);
  // That makes ten failures in total, but only five since the last success, one short of the
  // limit.
  for (int i = 0; i < 5; ++i) a->setFail(true);
  EXPECT_FALSE(a->isInvalid()) << "the count started again from 0";
  auto recovered = LinesStartingWith("sConnectEntry::setFail");
  ASSERT_EQ(recovered.size(), 1u) << "only a success after failures recovers";
  EXPECT_EQ(recovered[0].first, 1000u);
  EXPECT_EQ(
      recovered[0].second,
      "sConnectEntry::setFail iConnectID=1 cRemoteEndpoint=http://10.0.0.1:1 iNumFail=5 recover");
}

TEST_F(ConnectListTest, MarkInvalidClosesThePooledContexts) {
  Entry a = Add("http://10.0.0.1:1", true);
  // The cast is valid because `MakeEntry` creates a pool of exactly this type. The test's own
  // share lets it read the pool's count after the entry has been marked.
  auto pool = std::static_pointer_cast<CSoapPoolWithCaching>(a->soapPool());
  svc::SoapPtr tmpl = svc::NewClientTemplate();
  svc::SoapPtr ctx;
  ASSERT_TRUE(a->getSoap(tmpl.get(), ctx));
  a->releaseSoap(true, std::move(ctx));
  ASSERT_EQ(pool->pooled(), 1u);
  list_.setInvalid(a.get(), "test");
  EXPECT_EQ(pool->pooled(), 0u);
}

// `releaseSoap` decides two things from its flag: whether the context goes back to the pool, and
// whether the entry counts a failure or resets its count. In the third row the pooled context is
// taken out and freed, so the pool falls from 1 to 0 while the count goes from 0 to 1.
TEST_F(ConnectListTest, ReleaseSoapPoolsSuccessesAndFreesFailures) {
  Entry a = Add("http://10.0.0.1:1", true);
  auto pool = std::static_pointer_cast<CSoapPoolWithCaching>(a->soapPool());
  svc::SoapPtr tmpl = svc::NewClientTemplate();
  struct Case {
    bool ok;
    size_t pooled;
    uint32_t fails;
  } cases[] = {
      {false, 0, 1},
      {true, 1, 0},
      {false, 0, 1},  // it took the pooled context, and freed it
      {true, 1, 0},
  };
  for (const Case& c : cases) {
    svc::SoapPtr ctx;
    ASSERT_TRUE(a->getSoap(tmpl.get(), ctx));
    a->releaseSoap(c.ok, std::move(ctx));
    EXPECT_EQ(pool->pooled(), c.pooled);
    EXPECT_EQ(a->numFail(), c.fails);
  }
}

TEST_F(ConnectListTest, FoldersAndCallbacksAreReadAsTheyWereSet) {
  Entry a = Add("http://10.0.0.1:1");
  a->setFolder(sConnectEntry::eFolder::kPreview, "/p");
  a->setFolder(sConnectEntry::eFolder::kThumbnail, "/p/t");
  a->setFolder(sConnectEntry::eFolder::kJDF, "/j");
  EXPECT_EQ(a->folder(sConnectEntry::eFolder::kPreview), "/p");
  EXPECT_EQ(a->folder(sConnectEntry::eFolder::kThumbnail), "/p/t");
  EXPECT_EQ(a->folder(sConnectEntry::eFolder::kJDF), "/j");

  EXPECT_EQ(a->hostCallbacks().pGUINotification, nullptr);
  GUI_NOTIFICATION_FN fn = [](void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              const char*) {};
  GUI2_NOTIFICATION_FN fn2 = [](void*, int32_t, int32_t, int32_t, int32_t, const TICKET_MULTIPAR*) {
  };
  int user1 = 0, user2 = 0;
  // Both setters write the same user pointer, so the later call wins: after the next line `pUser`
  // is `&user2` for both callbacks.
  a->setGUINotification(&user1, fn);
  a->setGUI2Notification(&user2, fn2);
  sConnectEntry::sHostCallbacks callbacks = a->hostCallbacks();
  EXPECT_EQ(callbacks.pGUINotification, fn);
  EXPECT_EQ(callbacks.pGUI2Notification, fn2);
  EXPECT_EQ(callbacks.pUser, &user2);
}

TEST_F(ConnectListTest, ReleaseAllEmptiesTheList) {
  Entry a = Add("http://10.0.0.1:1", true);
  Entry b = Add("http://10.0.0.2:1");
  list_.setInvalid(b.get(), "test");
  a->bValid = 1;
  std::vector<sConnectEntry*> loggedOut;
  // The callback runs only for entries whose `bValid` is set, here `a`. After that every entry is
  // released and the list is empty, so the next add starts at id 1 again.
  list_.releaseAll([&](sConnectEntry& entry) { loggedOut.push_back(&entry); });
  EXPECT_EQ(loggedOut, std::vector<sConnectEntry*>{a.get()}) << "only a logged-in entry logs out";
  EXPECT_EQ(list_.size(), 0u);
  EXPECT_EQ(list_.highestConnectID(), 0);
  EXPECT_EQ(a->bValid.load(), 0u);
  EXPECT_EQ(a->soapPool(), nullptr);
  EXPECT_EQ(list_.push_back(MakeEntry("http://10.0.0.3:1"))->iConnectID, 1);
}

TEST_F(ConnectListTest, TheProcessListIsOne) {
  clConnectList* list = clConnectList::getInstance();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(clConnectList::getInstance(), list);
}

// Threads add, invalidate and look up entries at once while the clock moves
// on, so that entries are erased while others hold them.
TEST(ConnectListThreads, LookUpsWhileEntriesAreAddedInvalidatedAndErased) {
  // Declared before the list, whose clock function refers to it, so that it outlives the list.
  std::atomic<int64_t> now{1700000000};
  clConnectList list([&now] { return now.load(); });
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<int> found{0};
  constexpr int kAdds = 400;

  // The adder invalidates every even id itself; the invalidator takes ids
  // divisible by 3 near the top. Ids that are odd and not divisible by 3
  // stay valid, so the look-ups always have something to find.
  std::thread adder([&] {
    // The clock moves 20 s after every 16th add. Id 2, for example, is marked at 20 s; once the
    // step at `i` = 64 brings the clock to 100 s it has been invalid for 80 s, and the next add
    // can erase it. The newest id never gets that old before a higher one follows, so no id is
    // reused.
    for (int i = 0; i < kAdds; ++i) {
      auto entry = std::make_shared<sConnectEntry>("http://10.0.0." + std::to_string(i % 8) + ":1",
                                                   std::weak_ptr<clSOAP>(),
                                                   std::make_shared<CSoapPoolWithCaching>(1));
      list.push_back(entry);
      if (entry->iConnectID % 2 == 0) list.setInvalid(entry.get(), "adder");
      if (i % 16 == 0) now += 20;
    }
    stop = true;
  });
  std::thread invalidator([&] {
    int n = 0;
    while (!stop) {
      // Picks one of the six highest ids in turn. While the list is still short this can give 0 or
      // a negative number, which finds nothing because ids start at 1.
      const int32_t id = list.highestConnectID() - (n++ % 6);
      if (id % 3 != 0) continue;
      // Another thread may have invalidated or erased the entry since its id was computed, so a
      // null result is normal. The shared pointer keeps a found entry alive until it has been
      // marked.
      if (Entry entry = list.findConnectID(id)) list.setInvalid(entry.get(), "invalidator");
    }
  });
  std::vector<std::thread> lookers;
  for (int t = 0; t < 2; ++t) {
    lookers.emplace_back([&] {
      // Each thread has its own template, since a gSOAP context must not be used by several
      // threads at once.
      svc::SoapPtr tmpl = svc::NewClientTemplate();
      int n = 0;
      // At least 200 rounds run even if the adder ends first. The six highest ids are then 395 to
      // 400, of which 395 and 397 are never invalidated, so each looker is sure to find something.
      while (!stop || n < 200) {
        const int32_t id = list.highestConnectID() - (n++ % 6);
        if (Entry entry = list.findConnectID(id)) {
          ++found;
          if (entry->iConnectID != id) ++wrong;
          // Successes only: failures would invalidate the entries that
          // must stay valid.
          entry->setFail(false);
          svc::SoapPtr ctx;
          if (entry->getSoap(tmpl.get(), ctx)) entry->releaseSoap(true, std::move(ctx));
          (void)entry->localEndpoint();
        }
        // The adder spreads its entries over the same eight endpoints, so many entries share each
        // one and the look-up may return any that is valid at that moment.
        const std::string url = "http://10.0.0." + std::to_string(n % 8) + ":1";
        if (Entry entry = list.findEndpoint(url.c_str())) {
          if (entry->cRemoteEndpoint != url) ++wrong;
        }
      }
    });
  }
  adder.join();
  invalidator.join();
  for (std::thread& looker : lookers) looker.join();

  EXPECT_EQ(wrong, 0);
  EXPECT_GT(found, 0);
  // No id was handed out twice or lost: the ids that nobody invalidated are
  // all there, the ones the adder invalidated are not.
  EXPECT_EQ(list.highestConnectID(), kAdds);
  // Odd ids divisible by 3, such as 3 or 9, are not checked: whether the invalidator got to them
  // depends on how the threads ran.
  for (int32_t id = 1; id <= kAdds; ++id) {
    const bool found = list.findConnectID(id) != nullptr;
    if (id % 2 == 0) {
      EXPECT_FALSE(found) << id;
    } else if (id % 3 != 0) {
      EXPECT_TRUE(found) << id;
    }
  }
  EXPECT_LT(list.size(), static_cast<size_t>(kAdds)) << "invalid entries were erased on the way";
}

}  // namespace

namespace {

TEST_F(ConnectListTest, AnErasedEntrysContainerStaysReadableUntilItsKeeperGoes) {
  const MTICKET_FACTORY* factory = MticketFactory();
  ASSERT_TRUE(factory && factory->pfnCreateClient);
  MTICKET_INTERFACE* container = factory->pfnCreateClient();
  ASSERT_NE(container, nullptr);
  auto keeper = std::make_shared<ContainerKeeper>();
  Entry entry = Add("http://10.0.0.9:1");
  entry->setTicketClient(container);
  entry->setContainerKeeper(keeper);
  // Connected through a bridge that takes the connect and counts every
  // other call, which would reach whatever connection has the id by then.
  static std::atomic<int> reached{0};
  // The bridge's functions are plain function pointers and cannot capture, so the counter is
  // static. It is reset here because it would otherwise keep its value when the test is repeated
  // in one process.
  reached = 0;
  NOTIFICATION_INTERFACE bridge{};
  bridge.cbSize = sizeof bridge;
  bridge.nVersion = NOTIFICATION_INTERFACE_VERSION;
  bridge.bClient = 1;
  bridge.pfnMClientConnect2 = [](void*, int32_t* id, NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST,
                                 const char* const*) -> TICKET_BOOL {
    // The one expected connect passes a sink and is not counted; a call without one is.
    if (!sink) ++reached;
    if (id) *id = 1;
    return 1;
  };
  bridge.pfnMClientConnect = [](void*, int32_t*, NOTIFICATION_INTERFACE*, TICKET_BOOL,
                                const char* const*) -> TICKET_BOOL {
    ++reached;
    return 1;
  };
  // This stub, like the one below, reports success. A call that got through would therefore show
  // twice: in the counter, and as a true result where the test expects false.
  bridge.pfnMLock = [](void*, int32_t, int32_t, int32_t, uint32_t*, TICKET_BOOL) -> TICKET_BOOL {
    ++reached;
    return 1;
  };
  bridge.pfnMOperation = [](void*, int32_t, int32_t, uint32_t, void*) -> TICKET_BOOL {
    ++reached;
    return 1;
  };
  const int32_t types[] = {TICKET_ALL, -1};
  ASSERT_TRUE(container->pfnConnect2(container->context, &bridge, types, nullptr));
  // A copy of ticket (1, 4) with one value, as the server's pushes make it.
  std::shared_ptr<NOTIFICATION_INTERFACE> server = entry->notificationInterface();
  // The entry's own interface plays the server here: it creates the ticket in the container and
  // sets the value without going through the bridge.
  ASSERT_TRUE(server->pfnMOperation(server->context, 1, 4, MTICKET_OP_CREATE_CLEAR, nullptr));
  int32_t copies = 3;
  TICKET_MULTIPAR values[] = {{"Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE, 0},
                              {nullptr, 0, nullptr, 0, 0}};
  ASSERT_TRUE(server->pfnMSetMultiParameter(server->context, 1, 4, values));
  // Gives up the test's share before the erase, so that the test itself does not hold on to the
  // interface.
  server.reset();

  ASSERT_TRUE(list_.setInvalid(entry.get(), "failed"));
  now_ += 61;
  list_.garbageCollection();
  EXPECT_EQ(list_.size(), 0u) << "erased";
  // The erase takes the container away from the entry, and the keeper now holds it. That is why
  // the raw `container` pointer can still be used below.
  EXPECT_EQ(entry->ticketClient(), nullptr);
  EXPECT_EQ(keeper->size(), 1u) << "the container the host holds is kept";
  int32_t read = 0;
  EXPECT_TRUE(container->pfnGetParameter(container->context, 1, 4, "Job/Copies", TICKET_VT_INT,
                                         &read, TICKET_INDEX_SINGLE));
  EXPECT_EQ(read, 3) << "the copy still reads";
  const int32_t more = 5;
  EXPECT_FALSE(container->pfnSetParameter(container->context, 1, 4, "Job/Copies", TICKET_VT_INT,
                                          &more, TICKET_INDEX_SINGLE))
      << "a write has no server to go to";
  uint32_t owner = 0;
  // Locking and deleting fail like the write above, while reading works, because only reading can
  // be answered from the local copy.
  EXPECT_FALSE(container->pfnLock(container->context, 1, 4, 0, &owner, 1));
  EXPECT_FALSE(container->pfnOperation(container->context, 1, 4, MTICKET_OP_DELETE, nullptr));
  keeper.reset();  // frees the container, before the bridge it names goes
  // Read only after the keeper has gone, so that calls made while the container is being freed
  // would be counted too.
  EXPECT_EQ(reached.load(), 0) << "cut off: nothing reached the bridge, its release included";
}

}  // namespace
