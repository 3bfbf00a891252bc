// The walk's spill files: a grid's cells read back from its tiles exactly as the grid holds them,
// whatever the tile size, cache size and order of reading; a grid that cannot be spilled is read
// where it is; the painted cells read back in the order added.
#include "ulvenar/spilled_cells.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "tests/support/temp_dir.h"

namespace kestrand::ulvenar {
namespace {

template <typename T>
void fill_random(GridT<T>& g, int ncols, int nrows, unsigned seed) {
  DEM_TYPE frame;
  frame.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
  CreateGrid(g, {.templateHeader = &frame, .initialValue = 0.0f});
  ASSERT_EQ(g.status, 0);
  ASSERT_EQ(g.cells.size(), static_cast<size_t>(ncols) * static_cast<size_t>(nrows));
  std::mt19937 rng(seed);
  for (T& v : g.cells) {
    if constexpr (std::is_same_v<T, float>) {
      v = std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
    } else {
      v = static_cast<T>(rng());
    }
  }
}

struct TileCase {
  int ncols, nrows, side, slots;
};

template <typename T>
void check_tiles_read_back(const TileCase& c, unsigned seed) {
  kestrand::testing::TempDir dir;
  GridT<T> grid;
  fill_random(grid, c.ncols, c.nrows, seed);
  TiledCells<T> tiles;
  ASSERT_TRUE(tiles.spill(grid, dir.path() + "/", c.side, c.slots));
  // Row by row, column by column, then in a random order that keeps evicting tiles.
  for (int r = 1; r <= c.nrows; ++r)
    for (int col = 1; col <= c.ncols; ++col) ASSERT_EQ(tiles.at(col, r), grid.val(col, r)) << col << "," << r;
  for (int col = c.ncols; col >= 1; --col)
    for (int r = c.nrows; r >= 1; --r) ASSERT_EQ(tiles.at(col, r), grid.val(col, r)) << col << "," << r;
  std::mt19937 rng(seed + 1000);
  for (int i = 0; i < 4 * c.ncols * c.nrows; ++i) {
    const int col = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.ncols));
    const int r = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.nrows));
    ASSERT_EQ(tiles.at(col, r), grid.val(col, r)) << col << "," << r;
  }
  EXPECT_FALSE(tiles.failed());
  // Nothing is left in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TiledCells, EveryCellReadsBackAsTheGridHoldsIt) {
  const std::vector<TileCase> cases{
      {7, 6, 3, 2},      // partial tiles on both edges, two cached tiles
      {65, 3, 8, 1},     // one cached tile: every new tile evicts the last
      {10, 10, 4, 100},  // more slots than tiles
      {1, 1, 64, 128},   // one cell
      {64, 128, 64, 1},  // tiles that fit exactly
      {33, 17, 1, 5},    // one cell a tile
  };
  unsigned seed = 1;
  for (const TileCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ncols) + "x" + std::to_string(c.nrows) + " side " + std::to_string(c.side) +
                 " slots " + std::to_string(c.slots) + " seed " + std::to_string(seed));
    check_tiles_read_back<float>(c, seed++);
    check_tiles_read_back<std::int32_t>(c, seed++);
  }
}

TEST(WalkLayer, SpilledGridIsReleasedAndOneThatCannotBeSpilledIsReadWhereItIs) {
  kestrand::testing::TempDir dir;
  struct Case {
    std::string folder;
    bool spilled;
  };
  for (const Case& c : {Case{dir.path() + "/", true}, Case{dir.path() + "/no such folder/", false}}) {
    SCOPED_TRACE(c.folder);
    R4GRID_TYPE grid;
    R4GRID_TYPE copy;
    fill_random(grid, 9, 5, 7);
    fill_random(copy, 9, 5, 7);
    WalkLayer<float> layer;
    layer.take(grid, c.folder, 2, 3);
    EXPECT_TRUE(layer.present());
    EXPECT_EQ(grid.sized, !c.spilled);  // a spilled grid is given back
    for (int r = 1; r <= 5; ++r)
      for (int col = 1; col <= 9; ++col) EXPECT_EQ(layer.at(col, r), copy.val(col, r)) << col << "," << r;
    EXPECT_FALSE(layer.failed());
  }
  // An unsized grid is not spilled and leaves the layer absent.
  I4GRID_TYPE none;
  WalkLayer<std::int32_t> absent;
  EXPECT_FALSE(absent.present());
  TiledCells<std::int32_t> tiles;
  EXPECT_FALSE(tiles.spill(none, dir.path() + "/"));
}

TEST(PaintedCells, CellsReadBackInTheOrderAddedAcrossBufferFlushes) {
  kestrand::testing::TempDir dir;
  PaintedCells cells;
  ASSERT_TRUE(cells.open(dir.path() + "/"));
  struct Added {
    std::int64_t flat;
    std::int32_t ofe;
    bool withSlope;
    float slope;
  };
  std::vector<Added> added;
  std::mt19937 rng(3);
  // More than one buffer's worth, with index 0 and cells with and without a gradient.
  for (int i = 0; i < 150000; ++i) {
    const Added a{static_cast<std::int64_t>(rng() % 5000000), static_cast<std::int32_t>(rng() % 9000) + 1,
                  rng() % 3 != 0, static_cast<float>(static_cast<int>(rng() % 2000) - 1000) / 7.0f};
    added.push_back(i == 0 ? Added{0, 1, false, 0.0f} : a);
    cells.add(added.back().flat, added.back().ofe, added.back().withSlope, added.back().slope);
  }
  size_t at = 0;
  bool same = true;
  ASSERT_TRUE(cells.replay([&](std::int64_t flat, std::int32_t ofe, bool withSlope, float slope) {
    if (at >= added.size()) {
      same = false;
      return;
    }
    const Added& a = added[at++];
    same = same && a.flat == flat && a.ofe == ofe && a.withSlope == withSlope &&
           (!withSlope || a.slope == slope);
  }));
  EXPECT_TRUE(same);
  EXPECT_EQ(at, added.size());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace kestrand::ulvenar
