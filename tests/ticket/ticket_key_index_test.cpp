// The store's hash index and key order on their own: the index with chosen
// hashes (runs that collide and wrap around the table's end, where erasing
// must shift the right slots back), the order through block splits and
// merges, in byte order.
#include "ticket/ticket_key_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ticket/ticket_key_order.h"
#include "ticket/ticket_param_entry.h"

namespace {

struct FreeEntry {
  void operator()(TICKET_PARAM_ENTRY* entry) const { TICKET_PARAM_ENTRY::Free(entry); }
};
using EntryPtr = std::unique_ptr<TICKET_PARAM_ENTRY, FreeEntry>;

EntryPtr MakeEntry(const std::string& key) {
  return EntryPtr(TICKET_PARAM_ENTRY::Make(key, TICKET_VALUE::Number(1)));
}

std::string KeyOf(size_t i) { return "Job/Key/" + std::to_string(i); }

TEST(KeyIndex, CollidingRunsStayFindableThroughInsertsAndErases) {
  struct Case {
    const char* name;
    std::function<uint64_t(size_t)> hash;
  } cases[] = {
      {"one home slot for all", [](size_t) { return uint64_t{5}; }},
      // Low bits all ones: every run starts at the last slot and wraps.
      {"runs wrapping the end", [](size_t i) { return (i % 3) * 1024 + 1023; }},
      {"two interleaved runs", [](size_t i) { return uint64_t{i % 2 == 0 ? 2u : 3u}; }},
      {"spread", [](size_t i) { return std::hash<size_t>()(i) * 0x9E3779B97F4A7C15ull; }},
  };
  constexpr size_t kCount = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EntryPtr> entries;
    std::vector<std::string> keys;
    TICKET_KEY_INDEX index;
    for (size_t i = 0; i < kCount; ++i) {
      keys.push_back(KeyOf(i));
      entries.push_back(MakeEntry(keys.back()));
      index.ReserveOneMore();
      index.Insert(entries.back().get(), c.hash(i));
    }
    ASSERT_EQ(index.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(index.Find(keys[i], c.hash(i)), entries[i].get());
    // A key with the hash of a stored one but other bytes is not found.
    EXPECT_EQ(index.Find("Job/Key/missing", c.hash(0)), nullptr);

    std::vector<size_t> order(kCount);
    for (size_t i = 0; i < kCount; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<bool> erased(kCount, false);
    for (size_t n = 0; n < kCount; ++n) {
      const size_t gone = order[n];
      index.Erase(entries[gone].get());
      erased[gone] = true;
      // Checking everything after every erase is quadratic; every 17th
      // erase and the last few are enough to see a lost slot.
      if (n % 17 != 0 && n + 5 < kCount) continue;
      for (size_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(index.Find(keys[i], c.hash(i)), erased[i] ? nullptr : entries[i].get())
            << "key " << i << " after " << n + 1 << " erases";
      }
    }
    EXPECT_EQ(index.size(), 0u);
  }
}

// Room made ahead (as a file load does) moves the stored entries, and later
// inserts and room asked for fewer keys than are stored keep them findable.
TEST(KeyIndex, ReserveKeepsTheEntriesFindable) {
  const auto hash = [](size_t i) { return (i % 3) * 1024 + 1023; };  // runs that wrap
  std::vector<EntryPtr> entries;
  std::vector<std::string> keys;
  TICKET_KEY_INDEX index;
  index.Reserve(0);  // nothing to make room for
  EXPECT_EQ(index.Find("a", HashText("a")), nullptr);
  const auto add = [&](size_t count) {
    for (size_t n = 0; n < count; ++n) {
      const size_t i = keys.size();
      keys.push_back(KeyOf(i));
      entries.push_back(MakeEntry(keys.back()));
      index.ReserveOneMore();
      index.Insert(entries.back().get(), hash(i));
    }
  };
  const auto all = [&](const char* when) {
    ASSERT_EQ(index.size(), keys.size()) << when;
    for (size_t i = 0; i < keys.size(); ++i)
      ASSERT_EQ(index.Find(keys[i], hash(i)), entries[i].get()) << when << ", key " << i;
  };
  index.Reserve(40);
  add(100);
  all("after growing past the room");
  index.Reserve(5000);
  all("after making room for more");
  add(200);
  all("after adding into the room");
  index.Reserve(10);
  all("after asking for less room than is used");
}

TEST(KeyIndex, ClearForgetsAndTheIndexIsUsableAgain) {
  TICKET_KEY_INDEX index;
  EXPECT_EQ(index.Find("a", HashText("a")), nullptr);  // no slots yet
  EntryPtr a = MakeEntry("a");
  index.ReserveOneMore();
  index.Insert(a.get(), HashText("a"));
  index.Clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.Find("a", HashText("a")), nullptr);
  index.ReserveOneMore();
  index.Insert(a.get(), HashText("a"));
  EXPECT_EQ(index.Find("a", HashText("a")), a.get());
}

std::vector<std::string> OrderKeys(const TICKET_KEY_ORDER& order) {
  std::vector<std::string> keys;
  order.ForEach([&](const TICKET_PARAM_ENTRY* e) { keys.emplace_back(e->key()); });
  return keys;
}

// Walks the order by positions, as the store's walk does.
std::vector<std::string> PositionKeys(const TICKET_KEY_ORDER& order) {
  std::vector<std::string> keys;
  for (auto at = order.Begin(); !order.AtEnd(at); at = order.Next(at))
    keys.emplace_back(order.At(at)->key());
  return keys;
}

TEST(KeyOrder, KeepsByteOrderThroughSplitsAndMerges) {
  // Enough keys for many blocks; some with bytes above 0x7F, which sort
  // after ASCII, and prefixes, which sort before their extensions.
  std::vector<std::string> keys;
  for (size_t i = 0; i < 3000; ++i) {
    std::string key = "K" + std::to_string(i * 7919 % 3000);
    if (i % 5 == 0) key += "\xC3\xA9";
    if (i % 7 == 0) key += "/";
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::string> sorted = keys;  // std::string orders bytes unsigned

  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> arrange;
  } cases[] = {
      {"ascending", [](std::vector<std::string>&) {}},
      {"descending", [](std::vector<std::string>& k) { std::reverse(k.begin(), k.end()); }},
      {"random",
       [](std::vector<std::string>& k) { std::shuffle(k.begin(), k.end(), std::mt19937(9)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arrival = keys;
    c.arrange(arrival);
    std::vector<EntryPtr> entries;
    TICKET_KEY_ORDER order;
    for (const std::string& key : arrival) {
      entries.push_back(MakeEntry(key));
      order.Insert(entries.back().get());
    }
    ASSERT_EQ(OrderKeys(order), sorted);
    ASSERT_EQ(PositionKeys(order), sorted);

    // Bounds of stored keys and of keys between them.
    for (size_t i = 0; i < sorted.size(); i += 97) {
      const auto lower = order.LowerBound(sorted[i]);
      ASSERT_FALSE(order.AtEnd(lower));
      EXPECT_EQ(order.At(lower)->key(), sorted[i]);
      const auto upper = order.UpperBound(sorted[i]);
      if (i + 1 < sorted.size()) {
        ASSERT_FALSE(order.AtEnd(upper));
        EXPECT_EQ(order.At(upper)->key(), sorted[i + 1]);
      } else {
        EXPECT_TRUE(order.AtEnd(upper));
      }
      const std::string between = sorted[i] + std::string(1, '\0');
      const auto next = order.LowerBound(between);
      if (i + 1 < sorted.size()) {
        EXPECT_EQ(order.At(next)->key(), sorted[i + 1]);
      }
    }
    EXPECT_TRUE(order.AtEnd(order.LowerBound("\xFF")));
    EXPECT_EQ(order.At(order.UpperBound(""))->key(), sorted.front());

    // Erasing in a random order; the rest stays sorted and complete.
    std::vector<size_t> gone(entries.size());
    for (size_t i = 0; i < gone.size(); ++i) gone[i] = i;
    std::shuffle(gone.begin(), gone.end(), std::mt19937(11));
    std::vector<bool> erased(entries.size(), false);
    for (size_t n = 0; n < gone.size(); ++n) {
      order.Erase(entries[gone[n]].get());
      erased[gone[n]] = true;
      if (n % 250 != 0 && n + 3 < gone.size()) continue;
      std::vector<std::string> rest;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (!erased[i]) rest.emplace_back(entries[i]->key());
      }
      std::sort(rest.begin(), rest.end());
      ASSERT_EQ(PositionKeys(order), rest) << "after " << n + 1 << " erases";
    }
    EXPECT_TRUE(order.AtEnd(order.Begin()));
  }
}

}  // namespace
