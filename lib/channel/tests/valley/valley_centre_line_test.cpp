#include "channel/valley/valley_centre_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "channel/valley/valley_floor_mask.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;

I4GRID_TYPE grid_of(int ncols, int nrows) {
  I4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 10.0;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  return g;
}

R4GRID_TYPE real_grid_of(int ncols, int nrows) {
  R4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 10.0;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  return g;
}

// Seeded random floors: blobs of a few labels, some cells negated (filled holes).
I4GRID_TYPE random_floor(std::mt19937& rng, int ncols, int nrows) {
  I4GRID_TYPE g = grid_of(ncols, nrows);
  const int blobs = 1 + static_cast<int>(rng() % 5);
  for (int b = 0; b < blobs; ++b) {
    const int cx = 1 + static_cast<int>(rng() % static_cast<unsigned>(ncols));
    const int cy = 1 + static_cast<int>(rng() % static_cast<unsigned>(nrows));
    const int rad = 1 + static_cast<int>(rng() % 15);
    const std::int32_t label = 1 + static_cast<std::int32_t>(rng() % 3);
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c)
        if ((c - cx) * (c - cx) + (r - cy) * (r - cy) <= rad * rad)
          g.val(c, r) = rng() % 17 == 0 ? -label : label;
  }
  return g;
}

// The windows of the kernel around every boundary cell, in row order.
void edge_by_windows(const I4GRID_TYPE& m, const OffsetSquare<float>& dist, R4GRID_TYPE& edge) {
  const int R = dist.K;
  for (int r = 1; r <= m.nrows; ++r)
    for (int c = 1; c <= m.ncols; ++c) edge.val(c, r) = m.val(c, r) != 0 ? 1.0e20f : 0.0f;
  for (int r = 1; r <= m.nrows; ++r)
    for (int c = 1; c <= m.ncols; ++c) {
      if (m.val(c, r) != 0) continue;
      bool boundary = false;
      for (int rr = std::max(1, r - 1); rr <= std::min(m.nrows, r + 1); ++rr)
        for (int cc = std::max(1, c - 1); cc <= std::min(m.ncols, c + 1); ++cc)
          if (std::abs(m.val(cc, rr)) >= 1) boundary = true;
      if (!boundary) continue;
      for (int j = std::max(1, r - R); j <= std::min(m.nrows, r + R); ++j)
        for (int i = std::max(1, c - R); i <= std::min(m.ncols, c + R); ++i)
          if (edge.val(i, j) > 0.0f) edge.val(i, j) = std::min(edge.val(i, j), dist.at(i - c, j - r));
    }
}

TEST(ValleyEdgeDistance, EqualsTheKernelWindowsOnRandomFloors) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 64), nrows = 1 + static_cast<int>(rng() % 64);
    const float maxRadius = 5.0f + static_cast<float>(rng() % 120);
    int R = 0;
    OffsetSquare<float> dist;
    valley_mask_kernel(maxRadius, 10.0, R, dist);
    const I4GRID_TYPE floor = random_floor(rng, ncols, nrows);
    R4GRID_TYPE fast = real_grid_of(ncols, nrows), plain = real_grid_of(ncols, nrows);
    valley_edge_distance(floor, 10.0, maxRadius, fast);
    edge_by_windows(floor, dist, plain);
    EXPECT_EQ(fast.cells, plain.cells)
        << "seed " << seed << ", " << ncols << " x " << nrows << ", " << maxRadius;
  }
}

// The windows of the kernel around every centre node, in node order.
void zones_by_windows(const I4GRID_TYPE& m, const std::vector<std::pair<int, int>>& cells,
                      const OffsetSquare<float>& dist, R4GRID_TYPE& toCenter, I4GRID_TYPE& center) {
  const int R = dist.K;
  for (size_t k = 0; k < m.cells.size(); ++k) {
    toCenter.cells[k] = m.cells[k] >= 1 ? 1.0e20f : 0.0f;
    center.cells[k] = 0;
  }
  for (size_t k = 0; k < cells.size(); ++k) {
    const auto [c0, r0] = cells[k];
    for (int r = std::max(1, r0 - R); r <= std::min(m.nrows, r0 + R); ++r)
      for (int c = std::max(1, c0 - R); c <= std::min(m.ncols, c0 + R); ++c)
        if (dist.at(c - c0, r - r0) < toCenter.val(c, r)) {
          toCenter.val(c, r) = dist.at(c - c0, r - r0);
          center.val(c, r) = static_cast<std::int32_t>(k + 1);
        }
  }
}

TEST(CentreZones, EqualTheKernelWindowsOnRandomFloors) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 64), nrows = 1 + static_cast<int>(rng() % 64);
    const float maxRadius = 5.0f + static_cast<float>(rng() % 200);
    int R = 0;
    OffsetSquare<float> dist;
    valley_mask_kernel(maxRadius, 10.0, R, dist);
    const I4GRID_TYPE floor = random_floor(rng, ncols, nrows);
    // A walk of centre nodes, some on one cell, with ties at equal distance on a lattice.
    std::vector<std::pair<int, int>> cells;
    int c = 1 + static_cast<int>(rng() % static_cast<unsigned>(ncols));
    int r = 1 + static_cast<int>(rng() % static_cast<unsigned>(nrows));
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) {
      cells.emplace_back(c, r);
      if (rng() % 5 != 0) {
        c = std::clamp(c + 2 * static_cast<int>(rng() % 3) - 2, 1, ncols);
        r = std::clamp(r + 2 * static_cast<int>(rng() % 3) - 2, 1, nrows);
      }
    }
    R4GRID_TYPE fastTo = real_grid_of(ncols, nrows), plainTo = real_grid_of(ncols, nrows);
    I4GRID_TYPE fastC = grid_of(ncols, nrows), plainC = grid_of(ncols, nrows);
    centre_zones(floor, cells, dist, 10.0, maxRadius, fastTo, fastC);
    zones_by_windows(floor, cells, dist, plainTo, plainC);
    EXPECT_EQ(fastC.cells, plainC.cells) << "seed " << seed;
    EXPECT_EQ(fastTo.cells, plainTo.cells) << "seed " << seed;
  }
}

TEST(LengthModeWidths, WholeMetresOfTheCentreWidthTimesTheNodeLength) {
  // A channel of five nodes up a column of a 1 x 4 floor grid of 1 m cells, node 1 (the root) below
  // it; nodes 2 to 5 lie in centre zones 1 to 4, whose widths are 12.7, 0.9, 25.0 and 30.0 m.
  CHANNELNODELIST_TYPE list;
  list.Initialize(5);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 10.0);
  for (std::int64_t i = 1; i <= 5; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.col = 1;
    nd.row = 8 - static_cast<int>(i);
    nd.down = i - 1;
    nd.length = i == 3 ? 0.0f : 10.0f;
    nd.reach = i <= 2 ? 1 : 2;
    if (i < 5) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
  ChannelFloor f;
  f.ncols = 1;
  f.nrows = 4;
  f.c0 = 0;
  f.r0 = 2;  // node i's row 8 - i is grid row 6 - i: nodes 2..5 on rows 4..1, node 1 on row 5 (off)
  I4GRID_TYPE center = grid_of(1, 4);
  for (int r = 1; r <= 4; ++r) center.val(1, r) = 6 - r - 1;  // node i+1 (rows 4..1) in zone i
  const std::vector<float> widths = {12.7f, 0.9f, 25.0f, 30.0f};
  std::vector<float> valWidth(2, 0.0f), reachLen(2, 0.0f);
  ConsoleCapture cap;
  add_length_mode_widths(list, 1, f, center, widths, 1.0, 1, valWidth, reachLen);
  // Node 1 (off the grid, no width yet) passes; node 2 (zone 1): 12 x 10; node 3 (zone 2, 0.9 m:
  // no whole metre) adds nothing, so its missing length goes unnoticed; node 4: 25 x 10; node 5:
  // 30 x 10.
  EXPECT_EQ(valWidth, (std::vector<float>{120.0f, 550.0f}));
  EXPECT_EQ(reachLen, (std::vector<float>{10.0f, 20.0f}));
  EXPECT_TRUE(cap.lines().empty());
  // A node of no length with a width prints its line.
  list.node[4].length = 0.0f;
  std::fill(valWidth.begin(), valWidth.end(), 0.0f);
  std::fill(reachLen.begin(), reachLen.end(), 0.0f);
  add_length_mode_widths(list, 1, f, center, widths, 1.0, 1, valWidth, reachLen);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{" nodeLength returned nodata for node 4"});
}

}  // namespace
}  // namespace kestrand
