/*
 * Checks the upslope painter against a slow, independent answer. Random acyclic D8 layers are
 * painted from many start cells, and each result is compared cell by cell with a test that simply
 * follows the flow path down from that cell. A second, hand-made 3 x 3 layer holds a cycle and
 * checks both the failure result and that the painter still works afterwards. Both tests reuse one
 * painter across paints, so anything left in its lists by an earlier paint would show up as wrong
 * cells.
 */
#include "dem/upslope_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "grid/grid.h"

namespace kestrand {
namespace {

// A D8 layer on an ncols x nrows frame: random codes that descend a tilted random surface (no
// cycles), -1 where no neighbour is lower.
I4GRID_TYPE random_layer(std::mt19937_64& rng, int ncols, int nrows) {
  I4GRID_TYPE d8;
  GRID_HEADER frame;
  frame.SetHeader(ncols, nrows, 0.0, 0.0, 1.0);
  CreateGrid(d8, {.templateHeader = &frame, .initialValue = -1.0f});
  std::uniform_real_distribution<double> u(0.0, 10.0);
  std::vector<double> z(static_cast<size_t>(ncols) * static_cast<size_t>(nrows));
  // The whole surface must exist before any code is chosen, because the next loop looks at
  // neighbours on all sides.
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) z[static_cast<size_t>(flat_index(d8, c, r))] = u(rng) + c + 2.0 * r;
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      double best = 0.0;
      for (int d = 1; d <= 8; ++d) {
        const int nc = c + kD8ColStep[static_cast<size_t>(d)];
        const int nr = r + kD8RowStep[static_cast<size_t>(d)];
        if (!d8.inside(nc, nr)) continue;
        const double drop =
            z[static_cast<size_t>(flat_index(d8, c, r))] - z[static_cast<size_t>(flat_index(d8, nc, nr))];
        // Strictly lower only: every step descends, so no path can return to a cell. Equal drops
        // keep the lowest direction.
        if (drop > best) {
          best = drop;
          d8.val(c, r) = d;
        }
      }
    }
  return d8;
}

// The plain test: a cell is upslope of (pc, pr) when its D8 path reaches it.
bool drains_to(const I4GRID_TYPE& d8, int c, int r, int pc, int pr) {
  // The step limit ends the walk on a layer with a cycle that misses the target.
  for (std::int64_t steps = 0; steps <= d8.cellCount(); ++steps) {
    const int k = d8.val(c, r);
    if (k < 1) return false;
    c += kD8ColStep[static_cast<size_t>(k)];
    r += kD8RowStep[static_cast<size_t>(k)];
    // Compared only after a step, so the target does not count as upslope of itself, matching the
    // start cell the painter leaves unpainted.
    if (c == pc && r == pr) return true;
    if (!d8.inside(c, r)) return false;
  }
  return false;
}

TEST(UpslopePainter, OnePainterPaintsManyUpslopeAreasExactly) {
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    const int ncols = 5 + static_cast<int>(rng() % 40);
    const int nrows = 5 + static_cast<int>(rng() % 40);
    I4GRID_TYPE d8 = random_layer(rng, ncols, nrows);
    I4GRID_TYPE painted;
    CreateGrid(painted, {.templateHeader = &d8, .initialValue = 0.0f});
    UpslopePainter painter(d8);
    // Holds raw pointers into both arrays, so the grids may be refilled in place but not resized
    // while it is in use.
    UpslopeMemoryCells cells{d8.cells.data(), painted.cells.data()};
    for (int p = 1; p <= 12; ++p) {
      const int pc = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(ncols));
      const int pr = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(nrows));
      std::fill(painted.cells.begin(), painted.cells.end(), 0);
      std::int64_t visits = 0;
      ASSERT_TRUE(painter.paint(cells, pc, pr, p, [&](int, int) { ++visits; }));
      std::int64_t upslope = 0;
      for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
          const bool up = drains_to(d8, c, r, pc, pr);
          upslope += up ? 1 : 0;
          ASSERT_EQ(painted.val(c, r), up ? p : 0) << c << "," << r;
        }
      EXPECT_EQ(visits, upslope + 1);  // the start and each painted cell
    }
  }
}

TEST(UpslopePainter, ACycleThroughTheStartEndsThePaintAndLeavesThePainterReady) {
  // (1,1) -> (2,1) -> (2,2) -> (1,2) -> (1,1); (3,1) drains west into the cycle, (3,2) south.
  I4GRID_TYPE d8;
  GRID_HEADER frame;
  frame.SetHeader(3, 3, 0.0, 0.0, 1.0);
  CreateGrid(d8, {.templateHeader = &frame, .initialValue = 7.0f});
  d8.val(1, 1) = 1;
  d8.val(2, 1) = 7;
  d8.val(2, 2) = 5;
  d8.val(1, 2) = 3;
  d8.val(3, 1) = 5;
  I4GRID_TYPE painted;
  CreateGrid(painted, {.templateHeader = &d8, .initialValue = 0.0f});
  UpslopePainter painter(d8);
  UpslopeMemoryCells cells{d8.cells.data(), painted.cells.data()};
  // From (2,1) the walk goes upstream through (1,1), (1,2) and (2,2), whose code leads back to the
  // start.
  EXPECT_FALSE(painter.paint(cells, 2, 1, 4));
  // Off the cycle the same painter works on: (3,3) gathers (3,2) and (3,1) is not above it.
  std::fill(painted.cells.begin(), painted.cells.end(), 0);
  EXPECT_TRUE(painter.paint(cells, 3, 3, 9));
  // Index 5 is column 3 of row 2: (2 - 1) * 3 + (3 - 1).
  EXPECT_EQ(painted.cells, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 9, 0, 0, 0}));
}

}  // namespace
}  // namespace kestrand
