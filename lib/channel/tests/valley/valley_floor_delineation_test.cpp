#include "channel/valley/valley_floor_delineation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dem/d8.h"

namespace kestrand {
namespace {

// A grid from rows of values, northern row first.
I4GRID_TYPE grid_from(const std::vector<std::vector<std::int32_t>>& rows) {
  I4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = static_cast<int>(rows[0].size());
  o.nrows = static_cast<int>(rows.size());
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 10.0;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c)
      g.val(c, r) = rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  return g;
}

std::vector<std::vector<std::int32_t>> rows_of(const I4GRID_TYPE& g) {
  std::vector<std::vector<std::int32_t>> rows;
  for (int r = 1; r <= g.nrows; ++r) {
    rows.emplace_back();
    for (int c = 1; c <= g.ncols; ++c) rows.back().push_back(g.val(c, r));
  }
  return rows;
}

TEST(KeepConnectedFloor, OnlyFloorJoinedToTheChannelThroughItsLabelStays) {
  // Channel cells are negative. Label 2 touches channel 1's floor only through label 1 cells: it is
  // dropped, as is the detached patch of label 1.
  I4GRID_TYPE g =
      grid_from({{1, 1, 0, 0, 1}, {1, -1, 1, 0, 0}, {0, 1, 2, 2, 0}, {0, 0, 0, 0, 0}, {3, -3, 0, 1, 1}});
  keep_connected_floor(g);
  EXPECT_EQ(rows_of(g),
            (std::vector<std::vector<std::int32_t>>{
                {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {3, 3, 0, 0, 0}}));
}

TEST(FillEnclosedHoles, AOneCellHoleIsFilledWithTheNegatedLabel) {
  I4GRID_TYPE g = grid_from(
      {{0, 0, 0, 0, 0, 0}, {0, 4, 4, 4, 4, 0}, {0, 4, 0, 4, 4, 0}, {0, 4, 4, 4, 4, 0}, {0, 0, 0, 0, 0, 0}});
  I4GRID_TYPE iedge = grid_from(std::vector<std::vector<std::int32_t>>(5, std::vector<std::int32_t>(6, 0)));
  // 10 m cells: the outer ring (22 cells, 2200 m^2) is below the 10000 limit too, but its largest
  // neighbour label fills it: a closed grid border encloses it. With 30 m cells it is not.
  fill_enclosed_holes(g, iedge, 30.0);
  EXPECT_EQ(g.val(3, 3), -4);
  EXPECT_EQ(g.val(1, 1), 0);
  EXPECT_EQ(iedge.val(3, 3), 2);   // the hole is the second edge run
  EXPECT_EQ(iedge.val(1, 1), -1);  // the outer ring, run 1, measured and left open
}

// The recursive measure and fill, as a reference for the explicit stack (small grids only).
struct Recursive {
  I4GRID_TYPE& m;
  I4GRID_TYPE& e;
  std::vector<std::int32_t> visited;
  float area = 0.0f;
  float cellArea;
  void nb(int c, int r, int d, int& nc, int& nr) const {
    nc = std::clamp(c + kD8ColStep[static_cast<size_t>(d + 1)], 1, m.ncols);
    nr = std::clamp(r + kD8RowStep[static_cast<size_t>(d + 1)], 1, m.nrows);
  }
  size_t at(int c, int r) const { return static_cast<size_t>((r - 1) * m.ncols + (c - 1)); }
  void trace(int c, int r, std::int32_t n) {
    e.val(c, r) = n;
    for (int d = 0; d < 8; ++d) {
      int nc, nr;
      nb(c, r, d, nc, nr);
      if (e.val(nc, nr) == -1 && visited[at(nc, nr)] == 0) trace(nc, nr, n);
    }
  }
  void measure(int c, int r, std::int32_t n) {
    e.val(c, r) = -n;
    visited[at(c, r)] = n;
    area += cellArea;
    if (area >= 10000.0f) return;
    for (int d = 0; d < 8; ++d) {
      int nc, nr;
      nb(c, r, d, nc, nr);
      if (m.val(nc, nr) == 0 && visited[at(nc, nr)] == 0 && (e.val(nc, nr) == 0 || e.val(nc, nr) == n))
        measure(nc, nr, n);
    }
  }
  void fill(int c, int r, std::int32_t n, std::int32_t label) {
    e.val(c, r) = n;
    m.val(c, r) = -label;
    for (int d = 0; d < 8; ++d) {
      int nc, nr;
      nb(c, r, d, nc, nr);
      if (visited[at(nc, nr)] == n && e.val(nc, nr) == -n) fill(nc, nr, n, label);
    }
  }
  std::int32_t max3(int c, int r) const {
    std::int32_t v = std::numeric_limits<std::int32_t>::min();
    for (int rr = std::max(1, r - 1); rr <= std::min(m.nrows, r + 1); ++rr)
      for (int cc = std::max(1, c - 1); cc <= std::min(m.ncols, c + 1); ++cc) v = std::max(v, m.val(cc, rr));
    return v;
  }
  void run() {
    visited.assign(m.cells.size(), 0);
    for (int r = 1; r <= m.nrows; ++r)
      for (int c = 1; c <= m.ncols; ++c) e.val(c, r) = m.val(c, r) == 0 && max3(c, r) >= 1 ? -1 : 0;
    std::int32_t n = 0;
    for (int r = 1; r <= m.nrows; ++r)
      for (int c = 1; c <= m.ncols; ++c) {
        if (e.val(c, r) != -1 || visited[at(c, r)] != 0) continue;
        ++n;
        trace(c, r, n);
        area = 0.0f;
        measure(c, r, n);
        if (area > 0.0f && area < 10000.0f) {
          const std::int32_t label = max3(c, r);
          if (label >= 1) fill(c, r, n, label);
        }
      }
  }
};

TEST(FillEnclosedHoles, EqualsTheRecursiveMeasureOnRandomFloors) {
  // 20 m cells: a measure stops at 25 cells, so many regions reach the limit part-way and the order
  // of the search decides which cells later measures may enter.
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 3 + static_cast<int>(rng() % 40), nrows = 3 + static_cast<int>(rng() % 40);
    std::vector<std::vector<std::int32_t>> rows(static_cast<size_t>(nrows),
                                                std::vector<std::int32_t>(static_cast<size_t>(ncols), 0));
    std::bernoulli_distribution floor(0.55 + 0.05 * (seed % 5));
    for (auto& row : rows)
      for (auto& v : row) v = floor(rng) ? 1 + static_cast<std::int32_t>(rng() % 2) : 0;
    I4GRID_TYPE fast = grid_from(rows), plain = grid_from(rows);
    I4GRID_TYPE fastEdge = grid_from(rows), plainEdge = grid_from(rows);
    fill_enclosed_holes(fast, fastEdge, 20.0);
    Recursive ref{plain, plainEdge, {}, 0.0f, 400.0f};
    ref.run();
    EXPECT_EQ(fast.cells, plain.cells) << "seed " << seed;
    EXPECT_EQ(fastEdge.cells, plainEdge.cells) << "seed " << seed;
  }
}

}  // namespace
}  // namespace kestrand
