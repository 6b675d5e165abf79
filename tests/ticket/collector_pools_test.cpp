#include "ticket/collector_pools.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ticket/ticket_param_collector.h"

namespace {

TEST(TextPool, EqualTextsShareOneCopyThroughGrowthMovesAndClear) {
  TextPool pool;
  // Texts of every length to 40 and beyond the 8-byte steps, many sharing
  // long prefixes, so that the table grows several times.
  std::vector<std::string> texts = {"", "a", "ab", "abc", std::string(100, 'x')};
  for (int i = 0; i < 3000; ++i)
    texts.push_back("Job/Section" + std::to_string(i % 13) + "/Param" + std::to_string(i));
  for (int i = 1; i <= 40; ++i) texts.push_back(std::string(static_cast<size_t>(i), 'k'));
  std::vector<const char*> first;
  for (const std::string& t : texts) first.push_back(pool.Intern(t));
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_STREQ(first[i], texts[i].c_str()) << i;
    for (size_t j = i + 1; j < texts.size() && j < i + 50; ++j)
      ASSERT_NE(first[i], first[j]) << i << " " << j;
  }
  // Asked again, from other storage: the same copies.
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string copy = texts[i];
    ASSERT_EQ(pool.Intern(copy), first[i]) << i;
  }
  // A text that is a prefix of another, and one of equal length and hash
  // input except its last byte, are told apart.
  EXPECT_NE(pool.Intern("Job/Section1/Param1"), pool.Intern("Job/Section1/Param14"));
  EXPECT_NE(pool.Intern("Job/Section1/Param1"), pool.Intern("Job/Section1/Param2"));

  // Room made ahead rehashes what is there; the copies stay.
  pool.Reserve(20000);
  for (size_t i = 0; i < texts.size(); i += 7) ASSERT_EQ(pool.Intern(texts[i]), first[i]) << i;

  TextPool moved = std::move(pool);
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(moved.Intern(texts[i]), first[i]) << i;
  // The moved-from pool is empty: it makes new copies.
  const char* again = pool.Intern(texts[7]);
  EXPECT_NE(again, first[7]);
  EXPECT_STREQ(again, texts[7].c_str());
  moved.Clear();
  EXPECT_STREQ(moved.Intern("after clear"), "after clear");
  EXPECT_EQ(moved.Intern("after clear"), moved.Intern(std::string("after clear")));
}

TEST(NumberPool, NumbersAreToldApartByTheirBytes) {
  NumberPool<double> doubles;
  const double nan_a = std::bit_cast<double>(0x7FF8000000000000ULL);
  const double nan_b = std::bit_cast<double>(0x7FF8000000000001ULL);
  const double* zero = doubles.Intern(0.0);
  const double* negative_zero = doubles.Intern(-0.0);
  EXPECT_NE(zero, negative_zero);
  EXPECT_EQ(std::bit_cast<uint64_t>(*negative_zero), 0x8000000000000000ULL);
  EXPECT_NE(doubles.Intern(nan_a), doubles.Intern(nan_b));
  EXPECT_EQ(doubles.Intern(nan_a), doubles.Intern(nan_a));
  EXPECT_EQ(doubles.Intern(0.0), zero);

  NumberPool<int32_t> ints;
  std::vector<const int32_t*> stored;
  for (int32_t i = -5000; i < 5000; ++i) stored.push_back(ints.Intern(i * 7919));
  for (int32_t i = -5000; i < 5000; ++i) {
    const int32_t* at = stored[static_cast<size_t>(i + 5000)];
    ASSERT_EQ(*at, i * 7919);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % alignof(int32_t), 0u);
    ASSERT_EQ(ints.Intern(i * 7919), at);
  }
  NumberPool<int32_t> moved = std::move(ints);
  EXPECT_EQ(moved.Intern(7919), stored[5001]);
  EXPECT_NE(ints.Intern(7919), stored[5001]);  // the moved-from pool starts over
  NumberPool<uint64_t> wides;
  const uint64_t* top = wides.Intern(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(top) % alignof(uint64_t), 0u);
  EXPECT_EQ(wides.Intern(std::numeric_limits<uint64_t>::max()), top);
}

TEST(Collector, PooledKeysAndTextsMatchWhatAddRecords) {
  TICKET_PARAM_COLLECTOR collector(true);
  const int32_t seven = 7;
  ASSERT_TRUE(collector.Add("Job/Status", TICKET_VT_STRING, "Done", TICKET_INDEX_SINGLE));
  const TICKET_MULTIPAR* before = collector.GetTable(false);
  const char* added_key = before[0].key;
  collector.Reserve(1000);  // a hint: no record, and the pooled key stays
  EXPECT_EQ(collector.count(), 1u);
  const char* key = collector.PoolKey("Job/Status");
  EXPECT_EQ(key, added_key);
  const char* other = collector.PoolKey(std::string_view("Job/StatusX", 10));
  EXPECT_EQ(key, other);  // the view's bytes only, not what follows them
  ASSERT_TRUE(collector.AddPooled(key, TICKET_VT_INT, &seven, 0));
  ASSERT_TRUE(collector.AddPooledText(key, std::string_view("Done and more", 4), 1));
  ASSERT_TRUE(collector.AddPooledText(collector.PoolKey("Job/Empty"), "", TICKET_INDEX_SINGLE));
  const TICKET_BINSTR huge{"x", std::numeric_limits<uint64_t>::max()};
  EXPECT_FALSE(collector.AddPooled(key, TICKET_VT_BINSTR, &huge, 2));  // as Add refuses it
  ASSERT_EQ(collector.count(), 4u);
  const TICKET_MULTIPAR* t = collector.GetTable(false);
  EXPECT_EQ(t[0].key, t[1].key);
  EXPECT_EQ(t[1].key, t[2].key);
  EXPECT_EQ(t[1].type, TICKET_VT_INT);
  EXPECT_EQ(*static_cast<const int32_t*>(t[1].value), 7);
  EXPECT_NE(t[1].value, &seven);
  EXPECT_EQ(t[1].index, 0u);
  EXPECT_EQ(t[2].type, TICKET_VT_STRING);
  EXPECT_EQ(t[2].value, t[0].value);  // "Done" pooled once
  EXPECT_EQ(t[2].index, 1u);
  EXPECT_STREQ(t[3].key, "Job/Empty");
  EXPECT_STREQ(static_cast<const char*>(t[3].value), "");
  EXPECT_EQ(t[4].key, nullptr);
}

}  // namespace
