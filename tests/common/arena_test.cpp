#include "common/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

TEST(Arena, PiecesAreAlignedApartAndStay) {
  Arena arena;
  struct Piece {
    unsigned char* at;
    size_t size;
    unsigned char fill;
  };
  std::vector<Piece> pieces;
  // Small and large pieces mixed: a large one gets a chunk of its own while
  // the small ones go on filling theirs.
  const size_t sizes[] = {1, 3, 8, 0, 17, 5000, 2, 64, 100000, 7, 300, 1};
  const size_t aligns[] = {1, 2, 4, 8, 16};
  for (int round = 0; round < 200; ++round) {
    const size_t size = sizes[round % 12];
    const size_t align = aligns[round % 5];
    auto* at = static_cast<unsigned char*>(arena.Allocate(size, align));
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % align, 0u) << round;
    const auto fill = static_cast<unsigned char>(round);
    std::memset(at, fill, size);
    pieces.push_back({at, size, fill});
  }
  auto intact = [&] {
    for (const Piece& p : pieces)
      for (size_t i = 0; i < p.size; ++i)
        if (p.at[i] != p.fill) return false;
    return true;
  };
  EXPECT_TRUE(intact());
  Arena moved = std::move(arena);
  EXPECT_TRUE(intact());  // the memory moved along
  // The moved-from arena is empty and works on its own.
  auto* fresh = static_cast<unsigned char*>(arena.Allocate(16, 8));
  std::memset(fresh, 0xEE, 16);
  EXPECT_TRUE(intact());
  arena.Clear();
  moved.Clear();
  EXPECT_NE(moved.Allocate(4, 4), nullptr);
}

}  // namespace
