#include "channel/valley/valley_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

namespace kestrand {
namespace {

// A tiled block holds what a plain dense block holds: random writes into blocks of random bounds
// (inside one tile and across several), read back cell by cell and walked row by row over the
// tiles made, which gives the written cells in scan order.
TEST(CellBlock, TiledCellsEqualADenseBlockOnRandomWrites) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int c1 = 1 + static_cast<int>(rng() % 50), r1 = 1 + static_cast<int>(rng() % 50);
    const int w = 1 + static_cast<int>(rng() % 200), h = 1 + static_cast<int>(rng() % 200);
    const int c2 = c1 + w - 1, r2 = r1 + h - 1;
    CellBlock<float> tiled;
    tiled.assign(c1, c2, r1, r2, -1.0f);
    std::vector<float> dense(static_cast<size_t>(w) * static_cast<size_t>(h), -1.0f);
    const int writes = static_cast<int>(rng() % 300);
    for (int k = 0; k < writes; ++k) {
      const int c = c1 + static_cast<int>(rng() % static_cast<unsigned>(w));
      const int r = r1 + static_cast<int>(rng() % static_cast<unsigned>(h));
      const auto v = static_cast<float>(rng() % 1000);
      tiled.at(c, r) = v;
      dense[static_cast<size_t>(r - r1) * static_cast<size_t>(w) + static_cast<size_t>(c - c1)] = v;
    }
    std::vector<std::tuple<int, int, float>> scanDense, scanTiled;
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2; ++c) {
        const float v =
            dense[static_cast<size_t>(r - r1) * static_cast<size_t>(w) + static_cast<size_t>(c - c1)];
        ASSERT_EQ(tiled.get(c, r), v) << "seed " << seed << " at " << c << "," << r;
        if (v != -1.0f) scanDense.emplace_back(c, r, v);
      }
    for (int r = r1; r <= r2; ++r)
      for (int tc = 0; tc < tiled.tilesAcross; ++tc) {
        const float* row = tiled.row_of_tile(tc, r);
        if (row == nullptr) continue;
        for (int c = tiled.first_col(tc); c <= tiled.last_col(tc); ++c)
          if (row[c - tiled.first_col(tc)] != -1.0f)
            scanTiled.emplace_back(c, r, row[c - tiled.first_col(tc)]);
      }
    EXPECT_EQ(scanTiled, scanDense) << "seed " << seed;
    // Only the tiles written are made.
    size_t made = 0;
    tiled.for_each_tile([&](float*, size_t) { ++made; });
    EXPECT_LE(made, static_cast<size_t>(writes)) << "seed " << seed;
    EXPECT_EQ(made > 0, writes > 0) << "seed " << seed;
    tiled.release();
    EXPECT_EQ(tiled.width(), 0);
  }
}

// The node weights' square over offsets reads its fill where nothing was written and is cleared
// back to it; the kernels' square gives one value to the four offsets (+-i, +-j).
TEST(OffsetSquares, TiledAndSymmetricSquaresHoldTheirOffsets) {
  TiledOffsetSquare<float> weights;
  weights.assign(100, 0.0f);
  weights.at(-100, 100) = 2.0f;
  weights.at(3, -4) = 0.5f;
  EXPECT_EQ(weights.get(-100, 100), 2.0f);
  EXPECT_EQ(weights.get(3, -4), 0.5f);
  EXPECT_EQ(weights.get(-3, 4), 0.0f);
  EXPECT_EQ(weights.get(100, -100), 0.0f);
  weights.clear();
  EXPECT_EQ(weights.get(-100, 100), 0.0f);
  EXPECT_EQ(weights.get(3, -4), 0.0f);

  SymmetricSquare<float> kernel;
  kernel.assign(7, 0.0f);
  for (int j = -7; j <= 7; ++j)
    for (int i = -7; i <= 7; ++i) kernel.at(i, j) = static_cast<float>(i * i + 10 * j * j);
  for (int j = -7; j <= 7; ++j)
    for (int i = -7; i <= 7; ++i) EXPECT_EQ(kernel.at(i, j), static_cast<float>(i * i + 10 * j * j));
  EXPECT_EQ(kernel.v.size(), 64u);  // one quadrant of 8 x 8 offsets
}

}  // namespace
}  // namespace kestrand
