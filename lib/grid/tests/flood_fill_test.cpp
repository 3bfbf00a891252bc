/*
 * Checks the two flood fills, Flood_I4queue and Flood_I4recursive, against the same expectations:
 * from a seed cell, the value spreads to zero cells joined through their four sides and stops at
 * any other value. Most tests loop over a table of both functions, on hand-drawn grids whose
 * result can be followed by eye. Random grids are compared with a slow reference that shares no
 * code with the fills, and one large open grid tests depth. Columns and rows are 1-based, column
 * first.
 */
#include "grid/flood_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/grid/tests/grid_ops_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using gridops_test::cells_of;
using gridops_test::make_grid;
using gridops_test::Owned;
using gridops_test::ScratchScope;
using testing::ConsoleCapture;

using Fill = void (*)(I4GRID_TYPE&, int, int, std::int32_t);
struct Named {
  // Also the routine name expected in the console report, so it must match what the fill prints,
  // not just label a failure.
  const char* name;
  Fill fill;
};
const Named kFills[] = {{"Flood_I4queue", Flood_I4queue}, {"Flood_I4recursive", Flood_I4recursive}};

// A plain reference: repeated sweeps until no zero cell beside a filled cell is left.
std::vector<std::int32_t> reference_fill(std::vector<std::int32_t> cells, int ncols, int nrows, int col,
                                         int row, std::int32_t value) {
  // Marks the filled cells apart from their values. The seed is marked whatever it holds, so a
  // seed on a wall still spreads to its zero neighbours.
  std::vector<char> in(cells.size(), 0);
  // Turns a 1-based column and row into an index, row by row: with 4 columns, (2, 3) gives 2 * 4 +
  // 1 = 9.
  auto at = [&](int c, int r) { return static_cast<size_t>(r - 1) * ncols + (c - 1); };
  in[at(col, row)] = 1;
  bool grew = true;
  while (grew) {
    grew = false;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) {
        if (in[at(c, r)] || cells[at(c, r)] != 0) continue;
        // Each edge test comes before its lookup, so at() is not asked for a cell outside the
        // grid. Diagonal neighbours do not count.
        const bool touch = (c > 1 && in[at(c - 1, r)]) || (c < ncols && in[at(c + 1, r)]) ||
                           (r > 1 && in[at(c, r - 1)]) || (r < nrows && in[at(c, r + 1)]);
        // A mark is seen by later cells of the same sweep, so growth right or down can run far at
        // once, while growth left or up needs further sweeps. Every repeated sweep has marked a
        // new cell, so the loop ends.
        if (touch) in[at(c, r)] = 1, grew = true;
      }
  }
  for (size_t i = 0; i < cells.size(); ++i)
    if (in[i]) cells[i] = value;
  return cells;
}

// Zero is what marks a cell as open, so cells filled with it could not be told from cells still to
// fill.
TEST(FloodFill, ZeroValueIsRefused) {
  for (const Named& f : kFills) {
    Owned<std::int32_t> g;
    make_grid<std::int32_t>(g.g, false, {{0, 0}, {0, 0}});
    ConsoleCapture capture;
    f.fill(g.g, 1, 1, 0);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"", std::string(" ERROR: ") + f.name + " in Grid_Module",
                                        " Cannot use zero for flood fill"}));
    EXPECT_EQ(g->cells, (std::vector<std::int32_t>(4, 0)));
  }
}

// The three 9s form a diagonal wall touching only at corners. The fill from (1, 1) takes (2, 1)
// and (1, 2) and must not slip between them to the zeros beyond.
TEST(FloodFill, DiagonalGapDoesNotLeakAndNodataBounds) {
  ScratchScope scratch;
  const std::vector<std::vector<std::int32_t>> rows = {
      {0, 0, 9, 0},
      {0, 9, 0, 0},
      {9, 0, -9999, 0},
      {0, 0, -9999, 0},
  };
  const std::vector<std::int32_t> expected = {
      5, 5, 9, 0, 5, 9, 0, 0, 9, 0, -9999, 0, 0, 0, -9999, 0,
  };
  for (const Named& f : kFills) {
    for (bool disk : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + " " + gridops_test::storage_label(disk));
      Owned<std::int32_t> g;
      make_grid(g.g, disk, rows);
      f.fill(g.g, 1, 1, 5);
      EXPECT_EQ(cells_of(g.g), expected);
      EXPECT_EQ(g->status, 0);
      // The fill leaves a scratch-file grid in cell access.
      if (disk) {
        EXPECT_TRUE(g->cellAccess);
      }
    }
  }
}

// The seed (2, 1) holds 3 and becomes 7, then the fill goes left to (1, 1) and down to (1, 2). The
// zero at (3, 2) stays, as both its neighbours hold 1.
TEST(FloodFill, SeedHoldingValueIsOverwrittenAndFillsFromThere) {
  for (const Named& f : kFills) {
    Owned<std::int32_t> g;
    make_grid<std::int32_t>(g.g, false, {{0, 3, 1}, {0, 1, 0}});
    f.fill(g.g, 2, 1, 7);
    EXPECT_EQ(g->cells, (std::vector<std::int32_t>{7, 7, 1, 7, 1, 0})) << f.name;
  }
}

TEST(FloodFill, BothFormsEqualPlainReferenceOnRandomGrids) {
  const unsigned seed = 4242;
  std::mt19937 rng(seed);
  std::bernoulli_distribution wall(0.35);
  for (int trial = 0; trial < 30; ++trial) {
    const int ncols = 1 + static_cast<int>(rng() % 64);
    const int nrows = 1 + static_cast<int>(rng() % 64);
    std::vector<std::vector<std::int32_t>> rows(static_cast<size_t>(nrows),
                                                std::vector<std::int32_t>(static_cast<size_t>(ncols)));
    for (auto& r : rows)
      for (auto& v : r) v = wall(rng) ? 1 : 0;
    // The seed may land on a wall cell, which the fills and the reference must treat alike.
    const int col = 1 + static_cast<int>(rng() % ncols);
    const int row = 1 + static_cast<int>(rng() % nrows);
    Owned<std::int32_t> q, d;
    make_grid(q.g, false, rows);
    make_grid(d.g, false, rows);
    // Taken before the fills run, since it needs the untouched cells of q.
    const auto expected = reference_fill(q->cells, ncols, nrows, col, row, 3);
    Flood_I4queue(q.g, col, row, 3);
    Flood_I4recursive(d.g, col, row, 3);
    EXPECT_EQ(q->cells, expected) << "seed " << seed << " trial " << trial;
    EXPECT_EQ(d->cells, expected) << "seed " << seed << " trial " << trial;
  }
}

TEST(FloodFill, LargeRegionFillsWithoutStackOverflow) {
  // 1000 x 1000 open cells: a recursive fill would need up to a million levels, far beyond any
  // thread's stack. Fills of 8192 x 8192 cells are timed in bench/grid/flood_fill_bench.cpp.
  for (const Named& f : kFills) {
    Owned<std::int32_t> g;
    CreateGridOptions o;
    o.ncols = 1000;
    o.nrows = 1000;
    o.cellsize = 1.0;
    o.initialValue = 0.0f;
    CreateGrid(g.g, o);
    // The count below reads g->cells directly, which holds the cells only for a memory grid.
    ASSERT_FALSE(g->onDisk);
    f.fill(g.g, 500, 500, 4);
    std::int64_t filled = 0;
    for (std::int32_t v : g->cells) filled += v == 4;
    EXPECT_EQ(filled, 1000000) << f.name;
  }
}

}  // namespace
}  // namespace kestrand
