#include "common/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

TEST(HashText, DependsOnEveryByteAndTheLength) {
  const std::string base = "Job/Identification/Status/12345";
  const uint64_t h = HashText(base);
  for (size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] ^= 1;
    EXPECT_NE(HashText(changed), h) << i;
  }
  EXPECT_NE(HashText(std::string_view("ab\0", 3)), HashText("ab"));
  EXPECT_NE(HashText(""), HashText(std::string_view("\0", 1)));
}

// Tables that keep the seed at hand and those that do not must agree, or a
// hash made for one would not find its entry in another.
TEST(HashText, EveryHashUsesTheOneSeedOfTheProcess) {
  const uint64_t seed = HashSeed();
  EXPECT_EQ(HashSeed(), seed);
  for (const std::string_view text : {"", "a", "Job/Status", "0123456789abcdef0123456789"}) {
    EXPECT_EQ(HashText(text, seed), HashText(text)) << text;
    // Only here another seed: it shows that the seed goes into every hash.
    EXPECT_NE(HashText(text, seed ^ 1), HashText(text)) << text;
  }
  EXPECT_EQ(HashBits(42, seed), MixBits(42 ^ seed));
  EXPECT_NE(MixBits(1), MixBits(2));
}

}  // namespace
