// Cutting road polylines at DEM-cell edges: straight pieces along rows and columns, pieces through
// cell corners and along edges, vertices on edges, nodata cells, and, on random polylines, the
// invariants that every segment lies in its own cell and the segments add up to the road.
#include "pashtel/road_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "datatable/table_open.h"
#include "grid/grid_access.h"

namespace kestrand::pashtel {
namespace {

// A 6 x 5 grid of 10 m cells from (0, 0), elevations 100 + column; `holes` are nodata cells.
R4GRID_TYPE make_elev(const std::vector<std::pair<int, int>>& holes = {}) {
  R4GRID_TYPE g;
  CreateGrid(g, {.ncols = 6, .nrows = 5, .xmin = 0.0, .ymin = 0.0, .cellsize = 10.0, .initialValue = 0.0f});
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 6; ++c) g.val(c, r) = 100.0f + static_cast<float>(c);
  for (const auto& [c, r] : holes) g.val(c, r) = g.nodata;
  return g;
}

LINEVECTORTYPE make_roads(const std::vector<std::vector<std::pair<double, double>>>& lines) {
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, std::nullopt, static_cast<std::int64_t>(lines.size()));
  t.initializeSegments();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<double> xs, ys;
    for (const auto& [x, y] : lines[i]) {
      xs.push_back(x);
      ys.push_back(y);
    }
    t.setSegmentXY(static_cast<std::int64_t>(i + 1), xs, ys);
  }
  return t;
}

std::vector<ROADSEGMENT_TYPE> cut(const std::vector<std::vector<std::pair<double, double>>>& lines,
                                  const std::vector<std::pair<int, int>>& holes = {}) {
  R4GRID_TYPE elev = make_elev(holes);
  std::vector<ROADSEGMENT_TYPE> segs;
  cut_road_segments(make_roads(lines), elev, segs);
  return segs;
}

struct Expected {
  int col, row;
  double x1, y1, x2, y2;
};

void expect_segments(const std::vector<ROADSEGMENT_TYPE>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].column, want[k].col);
    EXPECT_EQ(got[k].row, want[k].row);
    EXPECT_NEAR(got[k].x[0], want[k].x1, 1e-9);
    EXPECT_NEAR(got[k].y[0], want[k].y1, 1e-9);
    EXPECT_NEAR(got[k].x[1], want[k].x2, 1e-9);
    EXPECT_NEAR(got[k].y[1], want[k].y2, 1e-9);
  }
}

TEST(ChopRoadSegments, StraightPiecesAreCutOnlyOnCrossedEdges) {
  // Inside one cell: one segment, vertex to vertex.
  expect_segments(cut({{{12, 13}, {17, 18}}}), {{2, 4, 12, 13, 17, 18}});
  // East through three cells: cut on the vertical edges, every segment in the start's row.
  expect_segments(
      cut({{{5, 25}, {35, 25}}}),
      {{1, 3, 5, 25, 10, 25}, {2, 3, 10, 25, 20, 25}, {3, 3, 20, 25, 30, 25}, {4, 3, 30, 25, 35, 25}});
  // South: cut on the horizontal edges only.
  expect_segments(cut({{{15, 38}, {15, 15}}}),
                  {{2, 2, 15, 38, 15, 30}, {2, 3, 15, 30, 15, 20}, {2, 4, 15, 20, 15, 15}});
  // West, with the record number of each polyline.
  const std::vector<ROADSEGMENT_TYPE> two = cut({{{12, 13}, {17, 18}}, {{25, 5}, {15, 5}}});
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].roadRecord, 1);
  EXPECT_EQ(two[1].roadRecord, 2);
  EXPECT_EQ(two[1].column, 3);
  EXPECT_EQ(two[2].column, 2);
}

TEST(ChopRoadSegments, CornerEdgeVertexAndZeroLengthCases) {
  // Through the corner (10, 10): the two edges are crossed at one point, and the road goes from
  // the cell before the corner straight into the diagonal cell, with no piece of no length in the
  // cell beside the corner; the second segment starts where the first ends.
  const std::vector<ROADSEGMENT_TYPE> corner = cut({{{5, 5}, {15, 15}}});
  expect_segments(corner, {{1, 5, 5, 5, 10, 10}, {2, 4, 10, 10, 15, 15}});
  ASSERT_EQ(corner.size(), 2u);
  EXPECT_EQ(corner[1].x[0], corner[0].x[1]);
  EXPECT_EQ(corner[1].y[0], corner[0].y[1]);
  // The same through three corners, south-west and north-west, and a corner reached after a
  // crossing of one edge alone.
  expect_segments(
      cut({{{35, 35}, {5, 5}}}),
      {{4, 2, 35, 35, 30, 30}, {3, 3, 30, 30, 20, 20}, {2, 4, 20, 20, 10, 10}, {1, 5, 10, 10, 5, 5}});
  expect_segments(cut({{{25, 5}, {15, 15}}}), {{3, 5, 25, 5, 20, 10}, {2, 4, 20, 10, 15, 15}});
  expect_segments(cut({{{5, 2.5}, {25, 12.5}}}),
                  {{1, 5, 5, 2.5, 10, 5}, {2, 5, 10, 5, 20, 10}, {3, 4, 20, 10, 25, 12.5}});
  // A vertex on a cell edge ends its piece there; the next piece runs east from the cell east of
  // the edge, and a piece running west from the edge starts in the cell west of it.
  expect_segments(cut({{{5, 5}, {10, 5}, {15, 5}}}), {{1, 5, 5, 5, 10, 5}, {2, 5, 10, 5, 15, 5}});
  expect_segments(cut({{{15, 5}, {10, 5}, {5, 5}}}), {{2, 5, 15, 5, 10, 5}, {1, 5, 10, 5, 5, 5}});
  expect_segments(cut({{{5, 15}, {5, 10}, {5, 5}}}), {{1, 4, 5, 15, 5, 10}, {1, 5, 5, 10, 5, 5}});
  // Two equal vertices give nothing.
  expect_segments(cut({{{5, 5}, {5, 5}, {8, 5}}}), {{1, 5, 5, 5, 8, 5}});
}

TEST(ChopRoadSegments, NodataCellsAndTheOutsideDropPieces) {
  // The road runs east over the nodata cell (3, 3): its piece there is dropped, and so are the
  // pieces that touch the nodata cell at an end (a crossing point on its west edge takes the
  // elevation of the cell east of the edge); the road is taken up again beyond.
  const std::vector<ROADSEGMENT_TYPE> segs = cut({{{5, 25}, {48, 25}}}, {{3, 3}});
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].column, 1);
  EXPECT_EQ(segs[1].column, 4);
  EXPECT_NEAR(segs[1].x[0], 30.0, 1e-12);
  EXPECT_EQ(segs[2].column, 5);
  // Points of the last column east of its west edge (and of the top row north of its south edge)
  // have no elevation: the piece beyond x = 50 is dropped.
  const std::vector<ROADSEGMENT_TYPE> east = cut({{{45, 25}, {55, 25}}});
  ASSERT_EQ(east.size(), 1u);
  EXPECT_EQ(east[0].x[1], 50.0);
  // Wholly off the grid: nothing.
  EXPECT_TRUE(cut({{{-50, -50}, {-20, -5}}}).empty());
}

TEST(ChopRoadSegments, RandomRoadsLieInTheirCellsAndAddUp) {
  const unsigned seed = 20261217u;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> xs(0.0, 50.0), ys(0.0, 40.0);
  // Grid-aligned vertices now and then, so edges and corners are hit exactly.
  std::uniform_int_distribution<int> aligned(0, 3), cx(0, 5), cy(0, 4);
  R4GRID_TYPE elev = make_elev();
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<std::pair<double, double>> line;
    const int nv = 2 + trial % 5;
    for (int k = 0; k < nv; ++k) {
      if (aligned(rng) == 0) {
        line.emplace_back(10.0 * cx(rng), 10.0 * cy(rng));
      } else {
        line.emplace_back(xs(rng), ys(rng));
      }
    }
    std::vector<ROADSEGMENT_TYPE> segs;
    cut_road_segments(make_roads({line}), elev, segs);
    double road = 0.0;
    for (size_t k = 1; k < line.size(); ++k)
      road += std::hypot(line[k].first - line[k - 1].first, line[k].second - line[k - 1].second);
    double sum = 0.0;
    for (const ROADSEGMENT_TYPE& s : segs) {
      sum += std::hypot(s.x[1] - s.x[0], s.y[1] - s.y[0]);
      // No piece without length: each carries a stretch of road.
      EXPECT_FALSE(std::fabs(s.x[1] - s.x[0]) < 1e-7 && std::fabs(s.y[1] - s.y[0]) < 1e-7)
          << "seed " << seed << " trial " << trial;
      const double x0 = 10.0 * (s.column - 1), y0 = 10.0 * (5 - s.row);
      for (int e = 0; e < 2; ++e) {
        EXPECT_GE(s.x[e], x0 - 1e-6) << "seed " << seed << " trial " << trial;
        EXPECT_LE(s.x[e], x0 + 10.0 + 1e-6) << "seed " << seed << " trial " << trial;
        EXPECT_GE(s.y[e], y0 - 1e-6) << "seed " << seed << " trial " << trial;
        EXPECT_LE(s.y[e], y0 + 10.0 + 1e-6) << "seed " << seed << " trial " << trial;
      }
    }
    EXPECT_NEAR(sum, road, 1e-6 * (1.0 + road)) << "seed " << seed << " trial " << trial;
  }
}

}  // namespace
}  // namespace kestrand::pashtel
