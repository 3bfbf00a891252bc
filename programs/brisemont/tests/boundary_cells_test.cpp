// The boundary cells of a basin polygon: snapping onto cell lines, the cells a segment meets and
// the points recorded in them, the corner rule and the reading of a polygon record.
#include "brisemont/boundary_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "brisemont_fixture.h"

namespace kestrand::brisemont::testing {
namespace {

using Recorded = std::vector<std::tuple<double, double, int>>;

GridGeometry grid10() {
  GridGeometry g;
  g.ncols = 10;
  g.nrows = 10;
  g.xllcorner = 0.0;
  g.yllcorner = 0.0;
  g.cellsize = 10.0;
  return g;
}

// One part through `ring` (not closed unless its last point repeats the first).
PolygonPoints one_part(const std::vector<std::pair<double, double>>& ring) {
  PolygonPoints p;
  p.PART_START = {1, static_cast<std::int32_t>(ring.size() + 1)};
  for (const auto& [x, y] : ring) {
    p.x.push_back(x);
    p.y.push_back(y);
  }
  return p;
}

BasinWindow whole_window(const GridGeometry& g) {
  return {-1, g.ncols + 2, -1, g.nrows + 2};
}

Recorded points_of(BasinCells& cells, std::int64_t col, std::int64_t row) {
  Recorded out;
  const std::int32_t k = cells.CELL_INDEX(col, row);
  if (k < 1) return out;
  const BOUNDARYCELL_TYPE& r = cells.BOUNDARY_CELL[static_cast<size_t>(k - 1)];
  for (std::int32_t i = 0; i < r.n; ++i) out.emplace_back(r.x[i], r.y[i], r.side[i]);
  return out;
}

TEST(SnapCoordinate, WithinOneHundredthOfALine) {
  struct Case {
    double v, want;
    bool onLine;
  } cases[] = {
      {30.005, 30.0, true},
      {39.995, 40.0, true},
      {30.02, 30.02, false},
      {39.98, 39.98, false},
      {30.0, 30.0, true},
      {35.0, 35.0, false},
      // Remainders of exactly 0.01 are not snapped (as the doubles hold them, near enough).
      {30.011, 30.011, false},
      // West or south of the origin the cell line below (floor) counts, as inside the grid.
      {-9.995, -10.0, true},
      {-0.004, 0.0, true},
      {-19.996, -20.0, true},
      {-5.0, -5.0, false},
      {-0.02, -0.02, false},
  };
  for (const Case& c : cases) {
    bool onLine = false;
    EXPECT_DOUBLE_EQ(snap_coordinate(c.v, 0.0, 10.0, onLine), c.want) << c.v;
    EXPECT_EQ(onLine, c.onLine) << c.v;
  }
  bool onLine = false;
  EXPECT_DOUBLE_EQ(snap_coordinate(1030.005, 1000.0, 10.0, onLine), 1030.0);
  EXPECT_TRUE(onLine);
}

// The recording example: one segment from (5, 5) to (25, 25) through the corners (10, 10) and
// (20, 20), where the vertical line is crossed first.
TEST(TraceBoundary, TheRecordingExample) {
  const GridGeometry g = grid10();
  BasinCells cells(g, whole_window(g));
  ASSERT_TRUE(trace_boundary(one_part({{5, 5}, {25, 25}}), cells));
  EXPECT_EQ(cells.BASIN_COL, (std::vector<std::int64_t>{1, 2, 2, 3, 3}));
  EXPECT_EQ(cells.BASIN_ROW, (std::vector<std::int64_t>{10, 10, 9, 9, 8}));
  EXPECT_EQ(points_of(cells, 1, 10), (Recorded{{0.5, 0.5, 0}, {1, 1, -1}}));
  EXPECT_EQ(points_of(cells, 2, 10), (Recorded{{0, 1, 3}, {0, 1, -2}}));
  EXPECT_EQ(points_of(cells, 2, 9), (Recorded{{0, 0, 4}, {1, 1, -1}}));
  EXPECT_EQ(points_of(cells, 3, 9), (Recorded{{0, 1, 3}, {0, 1, -2}}));
  EXPECT_EQ(points_of(cells, 3, 8), (Recorded{{0, 0, 4}, {0.5, 0.5, 0}}));
}

TEST(TraceBoundary, RecordRoomGrowsByTwo) {
  BOUNDARYCELL_TYPE r;
  std::vector<std::int32_t> room;
  for (int i = 1; i <= 5; ++i) {
    AppendCellPoint(r, 0.1 * i, 0.2 * i, i);
    room.push_back(r.nmax);
  }
  EXPECT_EQ(room, (std::vector<std::int32_t>{2, 2, 4, 4, 6}));
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.x[0], 0.1);  // earlier points stay
  EXPECT_EQ(r.side[1], 2);
}

TEST(TraceBoundary, StartAndEndPointsOnCellLines) {
  const GridGeometry g = grid10();
  struct Case {
    std::vector<std::pair<double, double>> ring;
    std::int64_t col, row;
    Recorded points;
  } cases[] = {
      // A first point on a vertical line belongs to the cell the segment enters.
      {{{30, 55}, {15, 55}}, 3, 5, {{1, 0.5, 1}, {0, 0.5, -3}}},
      {{{30, 55}, {45, 55}}, 4, 5, {{0, 0.5, 3}, {1, 0.5, -1}}},
      // On a horizontal line: north of it going north, south of it going south.
      {{{55, 30}, {55, 35}}, 6, 7, {{0.5, 0, 4}, {0.5, 0.5, 0}}},
      {{{55, 30}, {55, 25}}, 6, 8, {{0.5, 1, 2}, {0.5, 0.5, 0}}},
      // An end point on a vertical line: west of it arriving eastward, east of it on a vertical segment.
      {{{55, 55}, {60, 55}}, 6, 5, {{0.5, 0.5, 0}, {1, 0.5, -1}}},
      {{{60, 55}, {60, 58}}, 7, 5, {{0, 0.5, 3}, {0, 0.8, -3}}},
  };
  for (const Case& c : cases) {
    BasinCells cells(g, whole_window(g));
    ASSERT_TRUE(trace_boundary(one_part(c.ring), cells));
    const Recorded got = points_of(cells, c.col, c.row);
    ASSERT_EQ(got.size(), c.points.size()) << c.col << "," << c.row;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(std::get<0>(got[i]), std::get<0>(c.points[i]), 1e-12);
      EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(c.points[i]), 1e-12);
      EXPECT_EQ(std::get<2>(got[i]), std::get<2>(c.points[i]));
    }
  }
}

// A segment starting at a grid corner towards the north-east marks the corner's north-west cell;
// a cell the boundary enters later is numbered all the same.
TEST(TraceBoundary, CornerRuleMarksTheCellOnTheLeft) {
  const GridGeometry g = grid10();
  BasinCells cells(g, whole_window(g));
  ASSERT_TRUE(trace_boundary(one_part({{30, 30}, {35, 38}}), cells));
  EXPECT_EQ(cells.CELL_INDEX(3, 7), -1);  // north-west of the corner (30, 30)
  EXPECT_EQ(cells.CELL_INDEX(4, 7), 1);
  // Points within 0.01 of the previous kept point give no segment.
  BasinCells again(g, whole_window(g));
  ASSERT_TRUE(trace_boundary(one_part({{55, 55}, {55.005, 55.005}, {55.002, 55.0}}), again));
  EXPECT_EQ(again.N_CELLS(), 0);
}

TEST(TraceBoundary, PointsOutsideTheWindowAreADamagedRecord) {
  const GridGeometry g = grid10();
  BasinCells cells(g, {1, 4, 1, 4});
  EXPECT_FALSE(trace_boundary(one_part({{15, 85}, {85, 85}}), cells));
  BasinCells nan(g, whole_window(g));
  EXPECT_FALSE(trace_boundary(one_part({{15, 85}, {std::nan(""), 85}}), nan));
  // A point far beyond the grid, where the walk's quantities overflow, fails at once and records
  // nothing (the walk could not advance towards it).
  BasinCells far(g, whole_window(g));
  EXPECT_FALSE(trace_boundary(one_part({{40, 40}, {-1.5e308, 30}}), far));
  EXPECT_EQ(far.N_CELLS(), 0);
}

class PolygonRecord : public BrisemontTest {};

TEST_F(PolygonRecord, PartStartsAndPointsAreReadAndChecked) {
  RawRecord two;
  two.xmin = 0;
  two.xmax = 30;
  two.ymin = 0;
  two.ymax = 30;
  two.parts = {0, 5};
  two.points = box_ring(0, 0, 30, 30);
  const Ring inner = box_ring(10, 10, 20, 20);
  two.points.insert(two.points.end(), inner.begin(), inner.end());
  RawRecord bad = two;
  bad.parts = {0, 11};  // beyond the points
  const auto [shp, shx] = shapefile_bytes({two, bad});
  write_binary_file(data("p.shp"), shp);
  ByteFile f;
  ASSERT_TRUE(f.open(data("p.shp")));
  BasinRecord b;
  b.N_PARTS = 2;
  b.N_POINTS = 10;
  b.SHP_POS = 100 + 8 + 44;
  PolygonPoints pts;
  std::int64_t end = 0;
  ASSERT_TRUE(read_polygon_points(b, f, pts, end));
  EXPECT_EQ(pts.PART_START, (std::vector<std::int32_t>{1, 6, 11}));
  EXPECT_EQ(pts.x[6], 10.0);
  EXPECT_EQ(pts.y[7], 20.0);
  EXPECT_EQ(end, b.SHP_POS + 8 + 160);
  // The second record's part start lies beyond its points; a count beyond the file too.
  b.SHP_POS = end + 8 + 44;
  EXPECT_FALSE(read_polygon_points(b, f, pts, end));
  b.N_POINTS = 1000;
  EXPECT_FALSE(read_polygon_points(b, f, pts, end));
}

}  // namespace
}  // namespace kestrand::brisemont::testing
