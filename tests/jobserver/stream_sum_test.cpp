// The checksum that stands for discarded attachments: the same however the
// stream is cut, and different when a byte or the order changes.
#include "tests/jobserver/stream_sum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pattern.h"

namespace {

using testsupport::Pattern;

std::string SumOf(const std::string& bytes, const std::vector<size_t>& cuts) {
  js::StreamSum sum;
  size_t at = 0;
  for (size_t cut : cuts) {
    sum.Add(bytes.data() + at, cut - at);
    at = cut;
  }
  sum.Add(bytes.data() + at, bytes.size() - at);
  EXPECT_EQ(sum.size(), bytes.size());
  return sum.Hex();
}

TEST(StreamSum, NineKnownBytesGiveTheWordSums) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
  // Words 0x0807060504030201 and 0x09 (padded): a = their sum, b = w1 + a.
  EXPECT_EQ(SumOf(bytes, {}), "080706050403020a100e0c0a0806040b");
  EXPECT_EQ(SumOf("", {}), "00000000000000000000000000000000");
}

TEST(StreamSum, AnyCutGivesTheSameSum) {
  const std::string bytes = Pattern(1000, 7);
  const std::string whole = SumOf(bytes, {});
  const std::vector<std::vector<size_t>> cuts = {
      {1}, {7}, {8}, {9}, {1, 2, 3, 4, 5, 6, 7}, {3, 11, 500}, {16, 999}, {0, 0, 1000}, {997, 998},
  };
  for (const auto& c : cuts) {
    std::string label;
    for (size_t at : c) label += std::to_string(at) + " ";
    EXPECT_EQ(SumOf(bytes, c), whole) << label;
  }
  std::vector<size_t> every;
  for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
  EXPECT_EQ(SumOf(bytes, every), whole) << "byte by byte";
}

TEST(StreamSum, AChangedByteOrSwappedWordsChangeTheSumAndAPaddingZeroOnlyTheSize) {
  const std::string bytes = Pattern(64, 3);
  const std::string whole = SumOf(bytes, {});
  std::string changed = bytes;
  changed[37] ^= 1;
  EXPECT_NE(SumOf(changed, {}), whole);
  std::string swapped = bytes.substr(8, 8) + bytes.substr(0, 8) + bytes.substr(16);
  EXPECT_NE(SumOf(swapped, {}), whole) << "the order of words counts";
  // A zero byte inside the open last word is padding already: only the
  // size tells those apart. One that starts a new word counts in b.
  for (size_t size : {size_t{61}, size_t{64}}) {
    js::StreamSum shorter, longer;
    shorter.Add(bytes.data(), size);
    longer.Add(bytes.data(), size);
    longer.Add("\0", 1);
    EXPECT_EQ(longer.size(), shorter.size() + 1);
    if (size % 8 != 0) {
      EXPECT_EQ(longer.Hex(), shorter.Hex()) << size;
    } else {
      EXPECT_NE(longer.Hex(), shorter.Hex()) << size;
    }
  }
}

}  // namespace
