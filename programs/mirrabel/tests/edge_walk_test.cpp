#include "mirrabel/edge_walk.h"

#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <tuple>
#include <vector>

#include "programs/mirrabel/tests/edge_fixtures.h"

namespace kestrand::mirrabel {
namespace {

using testfix::Touch;
using testfix::TouchLog;

// A 10 x 10 grid of unit cells from (0, 0): column c covers x c-1..c, row r covers y 10-r..11-r.
EdgeGeometry unit_grid() {
  EdgeGeometry g;
  g.NCOLS = 10;
  g.NROWS = 10;
  g.CS = 1.0;
  g.XMAX = 10.0;
  g.YMAX = 10.0;
  return g;
}

// The segment the vertex loop hands over for two raw vertices: snapped, measured and set up.
EdgeSegment segment(const EdgeGeometry& g, double x1, double y1, double x2, double y2) {
  EdgeSegment s;
  s.X1 = x1;
  s.Y1 = y1;
  s.X2 = x2;
  s.Y2 = y2;
  s.P1X = snap_to_grid_line(s.X1, g.XLL, g.CS);
  s.P1Y = snap_to_grid_line(s.Y1, g.YLL, g.CS);
  s.P2X = snap_to_grid_line(s.X2, g.XLL, g.CS);
  s.P2Y = snap_to_grid_line(s.Y2, g.YLL, g.CS);
  s.measure();
  s.set_up();
  return s;
}

std::vector<Touch> walk(const EdgeSegment& s, bool first = true) {
  TouchLog log;
  const EdgeGeometry g = unit_grid();
  trace_segment(g, s, first, log);
  return log.records();
}

TEST(SnapToGridLine, MovesCoordinatesWithinTheToleranceOntoTheLine) {
  // origin 100, cell size 2: lines at 100, 102, 104, ...
  struct Case {
    double v;
    double snapped;
    bool flag;
  };
  const Case cases[] = {
      {104.005, 104.0, true},   // just above a line
      {105.995, 106.0, true},   // just below a line
      {104.0, 104.0, true},     // exactly on (remainder 0)
      {104.02, 104.02, false},  // beyond the tolerance
      {105.98, 105.98, false},
      // West of the origin as east of any line: within the tolerance only, from either side.
      {99.995, 100.0, true},   // just below the origin
      {100.005, 100.0, true},  // just above it
      {99.0, 99.0, false},     // half a cell west: stays outside
      {99.98, 99.98, false},   // beyond the tolerance west
      {98.0, 98.0, true},      // on the line a cell outside
      {97.5, 97.5, false},     // more than a cell west: stays
      {96.005, 96.0, true},    // near a line west of the origin: onto it
      {97.995, 98.0, true},
  };
  for (const Case& c : cases) {
    double v = c.v;
    EXPECT_EQ(snap_to_grid_line(v, 100.0, 2.0), c.flag) << c.v;
    EXPECT_DOUBLE_EQ(v, c.snapped) << c.v;
  }
  double nan = std::nan("");
  EXPECT_FALSE(snap_to_grid_line(nan, 100.0, 2.0));
}

// A coordinate and its mirror image about the origin snap alike: the same distance from the
// nearest line, the same flag, the snapped values mirrored (seeded random offsets).
TEST(SnapToGridLine, BothSidesOfTheOriginAreTreatedAlike) {
  const unsigned seed = 103u;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> off(-0.03, 0.03);
  std::uniform_int_distribution<int> line(0, 40);
  for (int i = 0; i < 2000; ++i) {
    const double cs = 0.5 * (1 + i % 7);
    const double east = line(rng) * cs + off(rng);
    double a = 250.0 + east, b = 250.0 - east;
    const bool fa = snap_to_grid_line(a, 250.0, cs), fb = snap_to_grid_line(b, 250.0, cs);
    ASSERT_EQ(fa, fb) << "seed " << seed << " east " << east << " cs " << cs;
    ASSERT_NEAR(a - 250.0, 250.0 - b, 1e-9) << "seed " << seed << " east " << east << " cs " << cs;
    if (fa) {
      ASSERT_NEAR(std::remainder(a - 250.0, cs), 0.0, 1e-9);
    }
  }
}

TEST(TraceSegment, StartRecordsTakeTheCellOnTheSegmentsSide) {
  // (x1, y1, x2, y2) -> first record (col, row, x, y, code)
  struct Case {
    double x1, y1, x2, y2;
    std::int32_t col, row;
    double x, y;
    std::int32_t code;
  };
  const Case cases[] = {
      {3.0, 5.5, 1.5, 5.5, 3, 5, 1.0, 0.5, 1},    // vertical line, running west: west cell
      {3.0, 5.5, 4.5, 5.5, 4, 5, 0.0, 0.5, 3},    // running east: east cell
      {3.0, 5.5, 3.0, 7.5, 4, 5, 0.0, 0.5, 3},    // running north along the line
      {3.0, 5.5, 3.0, 3.5, 4, 5, 0.0, 0.5, 3},    // running south along the line
      {5.5, 5.0, 5.5, 3.5, 6, 6, 0.5, 1.0, 2},    // horizontal line, running south: south cell
      {5.5, 5.0, 5.5, 6.5, 6, 5, 0.5, 0.0, 4},    // running north: north cell
      {5.5, 5.0, 7.5, 5.0, 6, 5, 0.5, 0.0, 4},    // running east along the line
      {3.0, 5.0, 1.5, 3.5, 3, 6, 1.0, 1.0, 1},    // grid corner, running south-west
      {3.004, 5.5, 1.5, 5.5, 3, 5, 1.0, 0.5, 1},  // snapped onto the line first
      {3.5, 5.5, 3.7, 5.2, 4, 5, 0.5, 0.5, 0},    // inside the cell: a vertex record
  };
  for (const Case& c : cases) {
    const auto rec = walk(segment(unit_grid(), c.x1, c.y1, c.x2, c.y2));
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(std::make_tuple(rec[0].col, rec[0].row, rec[0].code), std::make_tuple(c.col, c.row, c.code))
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_DOUBLE_EQ(rec[0].x, c.x);
    EXPECT_DOUBLE_EQ(rec[0].y, c.y);
  }
  // A later segment records its start only on a grid line.
  EXPECT_EQ(walk(segment(unit_grid(), 3.5, 5.5, 3.7, 5.2), false).size(), 1u);
  EXPECT_EQ(walk(segment(unit_grid(), 3.0, 5.5, 3.7, 5.2), false).size(), 2u);
}

TEST(TraceSegment, EndRecordsLeaveTheCellTheSegmentArrivesIn) {
  struct Case {
    double x1, y1, x2, y2;
    std::int32_t col, row;
    double x, y;
    std::int32_t code;
  };
  const Case cases[] = {
      {1.5, 5.5, 3.0, 5.5, 3, 5, 1.0, 0.5, -1},  // east onto a vertical line: west cell
      {4.5, 5.5, 3.0, 5.5, 4, 5, 0.0, 0.5, -3},  // west onto it: east cell
      {3.0, 3.5, 3.0, 5.5, 4, 5, 0.0, 0.5, -3},  // along the line (DX = 0)
      {5.5, 3.5, 5.5, 5.0, 6, 6, 0.5, 1.0, -2},  // north onto a horizontal line: south cell
      {5.5, 6.5, 5.5, 5.0, 6, 5, 0.5, 0.0, -4},  // south onto it: north cell
      {3.5, 5.0, 5.5, 5.0, 6, 5, 0.5, 0.0, -4},  // along a horizontal line (DY = 0)
      {1.5, 3.5, 3.0, 5.0, 3, 6, 1.0, 1.0, -1},  // north-east onto a grid corner
      {3.0, 3.0, 3.0, 5.0, 4, 6, 0.0, 1.0, -3},  // north along a vertical line onto a corner
      {3.5, 5.5, 3.7, 5.2, 4, 5, 0.7, 0.2, 0},   // inside a cell
  };
  for (const Case& c : cases) {
    const auto rec = walk(segment(unit_grid(), c.x1, c.y1, c.x2, c.y2));
    ASSERT_FALSE(rec.empty());
    const Touch& e = rec.back();
    EXPECT_EQ(std::make_tuple(e.col, e.row, e.code), std::make_tuple(c.col, c.row, c.code))
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_NEAR(e.x, c.x, 1e-12);
    EXPECT_NEAR(e.y, c.y, 1e-12);
  }
}

TEST(TraceSegment, ThroughAGridCornerTheSideNeighbourGetsBothRecordsAndTheDiagonalNone) {
  // From (1.5, 1.5) north-east to (2.5, 2.5) through the corner (2, 2): column step first.
  const auto rec = walk(segment(unit_grid(), 1.5, 1.5, 2.5, 2.5));
  struct R {
    std::int32_t col, row;
    double x, y;
    std::int32_t code;
  };
  const R expected[] = {
      {2, 9, 0.5, 0.5, 0},                        // first vertex
      {2, 9, 1.0, 1.0, -1},                       // leaves east at the corner
      {3, 9, 0.0, 1.0, 3},                        // side neighbour: enters west ...
      {3, 9, 0.0, 1.0, -2},                       // ... and leaves north at the same corner
      {3, 8, 0.0, 0.0, 4},  {3, 8, 0.5, 0.5, 0},  // end vertex
  };
  ASSERT_EQ(rec.size(), std::size(expected));
  for (size_t i = 0; i < rec.size(); ++i) {
    EXPECT_EQ(std::make_tuple(rec[i].col, rec[i].row, rec[i].code),
              std::make_tuple(expected[i].col, expected[i].row, expected[i].code))
        << i;
    EXPECT_DOUBLE_EQ(rec[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(rec[i].y, expected[i].y) << i;
  }
  for (const Touch& t : rec) EXPECT_FALSE(t.col == 2 && t.row == 8) << "diagonal cell";
  // Moving west the corner's row step is measured in the new column: x = 1.
  const auto west = walk(segment(unit_grid(), 2.5, 1.5, 1.5, 2.5));
  ASSERT_EQ(west.size(), 6u);
  EXPECT_EQ(std::make_tuple(west[3].col, west[3].row, west[3].code), std::make_tuple(2, 9, -2));
  EXPECT_DOUBLE_EQ(west[3].x, 1.0);
}

TEST(TraceSegment, CrossingsWithinTheToleranceOfTheStartOrEnd) {
  // A vertical line 0.005 east of an unsnapped start: no leave record, the next cell is entered.
  EdgeSegment s;
  s.X1 = 1.995;
  s.Y1 = 1.5;
  s.X2 = 2.8;
  s.Y2 = 1.5;
  s.measure();
  s.set_up();
  auto rec = walk(s);
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(std::make_tuple(rec[0].col, rec[0].code), std::make_tuple(2, 0));
  EXPECT_EQ(std::make_tuple(rec[1].col, rec[1].code), std::make_tuple(3, 3));
  EXPECT_EQ(std::make_tuple(rec[2].col, rec[2].code), std::make_tuple(3, 0));

  // S0 - SY = ZERO2 exactly: the cell left gets its leave record, the row stays and the walk ends
  // without entering the next row; the end vertex is recorded in the cell it lies in.
  const EdgeGeometry g = unit_grid();
  bool found = false;
  for (int i = 0; i < 200000 && !found; ++i) {
    EdgeSegment v;
    v.X1 = 0.5;
    v.Y1 = 1.0 - (0.0101 + i * 1e-9);
    v.X2 = 0.5;
    const double sy = (1.0 - v.Y1) * (1.0 - v.Y1);
    const double guess = v.Y1 + std::sqrt(sy + ZERO2);
    double lo = guess, hi = guess;
    for (int k = 0; k < 40 && !found; ++k) {
      for (double y2 : {lo, hi}) {
        v.Y2 = y2;
        v.measure();
        if (v.S0 - sy == ZERO2 && !(sy > v.S0 - ZERO2)) {
          found = true;
          break;
        }
      }
      lo = std::nextafter(lo, -10.0);
      hi = std::nextafter(hi, 10.0);
    }
    if (!found) continue;
    v.set_up();
    TouchLog log;
    trace_segment(g, v, true, log);
    const auto r = log.records();
    SCOPED_TRACE(::testing::Message() << "Y1 " << v.Y1 << " Y2 " << v.Y2);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(std::make_tuple(r[0].col, r[0].row, r[0].code), std::make_tuple(1, 10, 0));
    EXPECT_EQ(std::make_tuple(r[1].col, r[1].row, r[1].code), std::make_tuple(1, 10, -2));
    EXPECT_EQ(std::make_tuple(r[2].col, r[2].row, r[2].code), std::make_tuple(1, 9, 0));
  }
  EXPECT_TRUE(found);
}

TEST(TraceSegment, ZeroLengthAndInCellSegmentsEndAtOnce) {
  // A zero-length last segment: both lines at the far sentinel; start and end in one cell.
  auto rec = walk(segment(unit_grid(), 4.5, 4.5, 4.5, 4.5));
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].code, 0);
  EXPECT_EQ(rec[1].code, 0);
  // A horizontal segment on a horizontal grid line lies in the row north of it; all y = 0.
  rec = walk(segment(unit_grid(), 1.5, 5.0, 4.5, 5.0));
  ASSERT_EQ(rec.size(), 8u);
  for (const Touch& t : rec) {
    EXPECT_EQ(t.row, 5);
    EXPECT_EQ(t.y, 0.0);
  }
}

}  // namespace
}  // namespace kestrand::mirrabel
