// The sediment build's polygon rasteriser and its edge tracer: outlines and fills of squares,
// holes and neighbours on a template, the tracer's amounts, polygons past the grid's sides, seeded
// random convex polygons against exact clipping, and the option checks.
#include "variants/sediment/polygon_rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/rasterize_test_support.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::box;
using kestrand::testing::ConsoleCapture;
using kestrand::testing::frame;
using kestrand::testing::grid_rows;
using kestrand::testing::polygon_table;
using kestrand::testing::PolygonRings;
using kestrand::testing::Ring;
using kestrand::testing::Rows;
using kestrand::testing::show;
using Lines = std::vector<std::string>;

// The expected grid: `value` in the cells of columns c0..c1 and rows r0..r1, 0 elsewhere.
Rows block(int ncols, int nrows, int c0, int c1, int r0, int r1, std::int32_t value,
           std::int32_t outside = 0) {
  // Columns and rows count from 1 with both ends included, hence the - 1 on each index. Row 1 is
  // the northernmost.
  Rows rows(static_cast<size_t>(nrows), std::vector<std::int32_t>(static_cast<size_t>(ncols), outside));
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = value;
  return rows;
}

// A 12 x 12 template of 10 m cells from (0, 0): column c covers x in [10(c-1), 10c), row r covers y
// in [10(12-r), 10(13-r)).
const GRID_HEADER kFrame = frame(12, 12, 0.0, 0.0, 10.0);

// Burns the polygons into a fresh grid laid out by the frame f and returns its cells. The check on
// status is an EXPECT because ASSERT cannot be used in a function that returns a value.
Rows burn(const std::vector<PolygonRings>& polys, const GRID_HEADER& f = kFrame) {
  POLYVECTORTYPE t = polygon_table(polys);
  I4GRID_TYPE g;
  ConsoleCapture quiet;
  // With ival, useID and the single value all left out, cells get the polygon's record number: 1
  // for the first, 2 for the second.
  RasterizePoly(t, g, std::nullopt, std::nullopt, std::nullopt, &f);
  EXPECT_EQ(g.status, 0) << quiet.text();
  return grid_rows(g);
}

TEST(SedimentRasterizePoly, SquaresHolesAndNeighbours) {
  // Clockwise: exactly its 16 cells (columns 4-7, rows 6-9).
  Rows got = burn({{box(30, 30, 70, 70)}});
  EXPECT_EQ(got, block(12, 12, 4, 7, 6, 9, 1)) << show(got);
  // Anticlockwise alone: its right-hand side is the outside.
  got = burn({{box(30, 30, 70, 70, false)}});
  // The arguments swap the usual values: 0 inside the square, 1 in all other cells of the grid.
  Rows want = block(12, 12, 4, 7, 6, 9, 0, 1);
  EXPECT_EQ(got, want) << show(got);
  // A hole keeps 0.
  got = burn({{box(20, 20, 100, 100), box(40, 40, 80, 80, false)}});
  // The outer ring spans x and y from 20 to 100, which is columns and rows 3 to 10. The hole spans
  // 40 to 80, which is 5 to 8 in both.
  want = block(12, 12, 3, 10, 3, 10, 1);
  for (int r = 5; r <= 8; ++r)
    for (int c = 5; c <= 8; ++c) want[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = 0;
  EXPECT_EQ(got, want) << show(got);
  // Two polygons sharing an edge through the middle of column 7: its cells go to the later one.
  got = burn({{box(20, 20, 65, 60)}, {box(65, 20, 100, 60)}});
  // The shared edge at x = 65 gives each polygon exactly half of column 7 (60 to 70). Both would
  // claim it, so the later record, 2, stays, and only columns 3 to 6 are set back to 1.
  want = block(12, 12, 3, 10, 7, 10, 2);
  for (int r = 7; r <= 10; ++r)
    for (int c = 3; c <= 6; ++c) want[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = 1;
  EXPECT_EQ(got, want) << show(got);
}

TEST(SedimentRasterizePoly, PolygonsPastEachSideFillUpToTheEdgeOnly) {
  // c0 to c1 and r0 to r1 are the cells left once the ring is cut at the grid's sides. For
  // "right", x from 80 to 150 is cut at 120, which leaves columns 9 to 12.
  struct Case {
    const char* side;
    Ring ring;
    int c0, c1, r0, r1;
  } cases[] = {
      {"left", box(-30, 20, 40, 60), 1, 4, 7, 10},
      {"right", box(80, 20, 150, 60), 9, 12, 7, 10},
      {"bottom", box(30, -40, 70, 40), 4, 7, 9, 12},
      {"top", box(30, 80, 70, 170), 4, 7, 1, 4},
      {"top right corner", box(70, 70, 200, 200), 8, 12, 1, 5},
      {"band across", box(-50, 50, 200, 80), 1, 12, 5, 7},
  };
  for (const Case& c : cases) {
    const Rows got = burn({{c.ring}});
    EXPECT_EQ(got, block(12, 12, c.c0, c.c1, c.r0, c.r1, 1)) << c.side << "\n" << show(got);
  }
  // Without a template grid the same (the grid burnt over as it is).
  POLYVECTORTYPE t = polygon_table({{box(80, 20, 150, 60)}});
  I4GRID_TYPE g;
  CreateGridOptions o;
  o.templateHeader = &kFrame;
  // The grid is burnt over as it stands, so it must start at 0 for the cells outside the polygon
  // to compare equal to block().
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  RasterizePoly(t, g, 5);
  EXPECT_EQ(grid_rows(g), block(12, 12, 9, 12, 7, 10, 5));
}

TEST(SedimentRasterizePoly, ScratchFileGridGivesTheCellsOfAnInMemoryGrid) {
  kestrand::testing::RasterScratchDir scratch;
  ASSERT_EQ(scratch.status, 0);
  // These corners lie off the cell lines, and the second polygon overlaps the first, so partly
  // covered cells and overwriting are exercised in both kinds of storage.
  POLYVECTORTYPE t =
      polygon_table({{box(12, 14, 87, 63), box(30, 30, 55, 45, false)}, {box(60, 5, 118, 33)}});
  Rows want;
  // The in-memory pass has to come first, since its cells become the expected result of the disk
  // pass.
  for (bool onDisk : {false, true}) {
    I4GRID_TYPE g;
    CreateGridOptions o;
    o.templateHeader = &kFrame;
    o.initialValue = 0.0f;
    o.onDisk = onDisk;
    CreateGrid(g, o);
    ASSERT_EQ(g.onDisk, onDisk);
    ConsoleCapture cap;
    RasterizePoly(t, g);
    EXPECT_EQ(g.status, 0) << cap.text();
    const Rows got = grid_rows(g);
    if (!onDisk) {
      want = got;
      // Finding a 2 shows that the second polygon was burnt, so the later comparison cannot pass
      // on two empty grids.
      EXPECT_NE(show(got).find('2'), std::string::npos) << show(got);
    } else {
      EXPECT_EQ(got, want) << show(got);
    }
    DestroyGrid(g);
  }
}

// ---- The edge tracer --------------------------------------------------------------------------

struct TracerGrid {
  // With the default 10 rows of 10 m, row r covers y from 10(10 - r) to 10(11 - r), so y = 50 is
  // the line between row 5 above and row 6 below.
  I4GRID_TYPE g;
  explicit TracerGrid(int ncols = 10, int nrows = 10) {
    CreateGridOptions o;
    o.ncols = ncols;
    o.nrows = nrows;
    o.xmin = 0.0;
    o.ymin = 0.0;
    o.cellsize = 10.0;
    o.initialValue = 0.0f;
    CreateGrid(g, o);
  }
};

TEST(SedimentEdgeTracer, EdgesOnAndAlongRowLines) {
  const GRID_HEADER tmpl = frame(10, 10, 0.0, 0.0, 10.0);
  {
    TracerGrid t;
    EdgeTracer tr(t.g, &tmpl);
    // The amount is the share of the cell on the right of the edge's direction. Heading east the
    // right is south, so row 6 is the row that counts.
    tr.TraceEdgeCells(0, 50, 100, 50, 3);  // eastward on a row line: the row below (row 6)
    // Columns 1 and 10 hold the ends of the edge, so their amounts are left unchecked; the lists
    // below still have to name them.
    for (int c = 2; c <= 9; ++c) {
      EXPECT_GT(tr.InGrid(c, 6), 0.9999f) << c;
      // The amount stays just under 1 in this direction, while the westward edge gives exactly 1.
      EXPECT_LT(tr.InGrid(c, 6), 1.0f) << c;
      EXPECT_EQ(tr.get(c, 6), 3);
    }
    EXPECT_EQ(tr.cols, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(tr.rows, std::vector<std::int32_t>(10, 6));
  }
  {
    TracerGrid t;
    EdgeTracer tr(t.g, &tmpl);
    // Heading west the right is north, so the same line now belongs to row 5, and the cells are
    // listed from column 10 down to 1.
    tr.TraceEdgeCells(100, 50, 0, 50, 3);  // westward on the same line: the row above, amounts of 1
    for (int c = 2; c <= 9; ++c) EXPECT_EQ(tr.InGrid(c, 5), 1.0f) << c;
    EXPECT_EQ(tr.cols.front(), 10);
    EXPECT_EQ(tr.cols.back(), 1);
  }
  for (bool east : {true, false}) {
    TracerGrid t;
    EdgeTracer tr(t.g, &tmpl);
    // y = 45 runs through the middle of row 6, so either direction leaves half of each cell on its
    // right.
    east ? tr.TraceEdgeCells(0, 45, 100, 45, 3) : tr.TraceEdgeCells(100, 45, 0, 45, 3);
    for (int c = 2; c <= 9; ++c) {
      EXPECT_FLOAT_EQ(tr.InGrid(c, 6), 0.5f) << c;
      // An amount of exactly one half still gives the positive value.
      EXPECT_EQ(tr.get(c, 6), 3);
    }
  }
}

TEST(SedimentEdgeTracer, RisingEdgeCrossingARowLineAndLongEdges) {
  TracerGrid t;
  EdgeTracer tr(t.g, nullptr);
  // Slope 1/2, entering column 2 at height 0.9 of row 6: it leaves through the row line at 0.2.
  tr.TraceEdgeCells(0, 44, 35, 61.5, 7);
  // The edge enters column 2 at y = 49 and reaches y = 50 at x = 12. Above it in row 6 is left a
  // triangle of 0.2 by 0.1 cells, so the amount is 1 - 0.2 * 0.1 / 2 = 0.99.
  EXPECT_NEAR(tr.InGrid(2, 6), 0.99f, 1e-6);
  // In row 5 the edge climbs from 50 to 54 over the remaining 0.8 of the column, and the triangle
  // below it is 0.8 * 0.4 / 2 = 0.16.
  EXPECT_NEAR(tr.InGrid(2, 5), 0.16f, 1e-6);
  EXPECT_EQ(tr.get(2, 6), 7);
  // A cell with less than half on the right is marked with the negated value, so it is known as an
  // edge cell without counting as inside.
  EXPECT_EQ(tr.get(2, 5), -7);

  TracerGrid wide(300, 4);
  EdgeTracer lt(wide.g, nullptr);
  lt.TraceEdgeCells(5, 12, 2995, 28, 1);  // across 300 columns
  ASSERT_GE(lt.cols.size(), 300u);
  for (size_t i = 1; i < lt.cols.size(); ++i) {
    // Successive cells share a side: one step along a row or a column, never a diagonal jump or a
    // gap.
    EXPECT_LE(std::abs(lt.cols[i] - lt.cols[i - 1]) + std::abs(lt.rows[i] - lt.rows[i - 1]), 1) << i;
  }
  EXPECT_EQ(lt.cols.front(), 1);
  EXPECT_EQ(lt.cols.back(), 300);

  // Two edges meeting inside one cell list it once; a zero-length edge and one outside list none.
  TracerGrid t2;
  EdgeTracer two(t2.g, nullptr);
  two.TraceEdgeCells(15, 15, 35, 15, 1);
  two.TraceEdgeCells(35, 15, 35, 45, 1);
  for (size_t i = 1; i < two.cols.size(); ++i)
    EXPECT_FALSE(two.cols[i] == two.cols[i - 1] && two.rows[i] == two.rows[i - 1]);
  // The first edge ends in column 4, row 9, and the second climbs through rows 9, 8, 7 and 6 of
  // that column. That makes four entries; listing the meeting cell twice would make five.
  EXPECT_EQ(std::count(two.cols.begin(), two.cols.end(), 4), 4);
  const size_t n = two.cols.size();
  two.TraceEdgeCells(55, 55, 55, 55, 1);
  // The grid ends at x = 100, so this edge lies wholly to the east of it.
  two.TraceEdgeCells(120, 5, 150, 50, 1);
  EXPECT_EQ(two.cols.size(), n);
}

// ---- Random convex polygons against exact clipping ---------------------------------------------

using Pt = std::pair<double, double>;

// The area of polygon `poly` (any orientation) inside the axis-aligned cell [x0,x1] x [y0,y1].
double clipped_area(std::vector<Pt> poly, double x0, double y0, double x1, double y1) {
  // One cut against one side: inside tests a point, and cross gives the point where a segment
  // meets that side.
  auto clip = [&](auto inside, auto cross) {
    std::vector<Pt> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      // cross is called only when the ends lie on opposite sides of the line, so the divisions in
      // atx and aty never have a zero divisor.
      if (ia != ib) out.push_back(cross(a, b));
    }
    poly = out;
  };
  auto atx = [](Pt a, Pt b, double x) {
    return Pt{x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)};
  };
  auto aty = [](Pt a, Pt b, double y) {
    return Pt{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y};
  };
  clip([&](Pt p) { return p.first >= x0; }, [&](Pt a, Pt b) { return atx(a, b, x0); });
  clip([&](Pt p) { return p.first <= x1; }, [&](Pt a, Pt b) { return atx(a, b, x1); });
  clip([&](Pt p) { return p.second >= y0; }, [&](Pt a, Pt b) { return aty(a, b, y0); });
  clip([&](Pt p) { return p.second <= y1; }, [&](Pt a, Pt b) { return aty(a, b, y1); });
  // Cross products of successive points add up to twice the signed area. For the square from (0,
  // 0) to (10, 10) they are 0, 100, 100 and 0, which gives 100. A polygon cut away entirely has no
  // points, so the loop is skipped and the area is 0.
  double area = 0.0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
    area += a.first * b.second - b.first * a.second;
  }
  // The sign depends only on the direction of the ring, so it is dropped.
  return std::fabs(area) / 2.0;
}

// True when the segment a-b runs through the open cell (0 < length inside).
bool crosses(Pt a, Pt b, double x0, double y0, double x1, double y1) {
  // t0 to t1 is the part of the segment, as fractions of its length, that is still inside after
  // each side is tested. From (-5, 5) to (15, 5) over a cell from 0 to 10, it shrinks to 0.25 to
  // 0.75.
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.first - a.first, dy = b.second - a.second;
  // The sides come in the order left, right, bottom, top; q is the distance of a from each side,
  // positive on the inner side.
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.first - x0, x1 - a.first, a.second - y0, y1 - a.second};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      // The segment is parallel to this side. Lying on the side or beyond it means it never enters
      // the open cell.
      if (q[k] <= 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    // A negative p means the segment is entering across this side, which can only raise t0; a
    // positive one means it is leaving, which can only lower t1.
    if (p[k] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  // Touching a corner leaves t0 equal to t1, so the small margin keeps such contacts from counting
  // as a crossing.
  return t1 - t0 > 1e-9;
}

TEST(SedimentRasterizePoly, RandomConvexPolygonsAgainstExactClipping) {
  const int n = 40;
  const double cs = 10.0;
  const GRID_HEADER f = frame(n, n, 1000.0, 2000.0, cs);
  int checked = 0;
  for (unsigned seed = 1; seed <= 25; ++seed) {
    // A fixed seed repeats the polygons from run to run, but the standard leaves the
    // distribution's exact results to the library. The checks therefore follow from each polygon's
    // geometry and not from stored grids.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The centre lies 120 to 280 from the origin and the radius is at most 110, so the polygon
    // stays between 10 and 390 in a grid 400 wide and is never cut by its sides.
    const double cx = 1000 + 120 + 160 * u(rng), cy = 2000 + 120 + 160 * u(rng), rad = 30 + 80 * u(rng);
    // Random points on an ellipse-ish circle, ordered clockwise (by decreasing angle): convex.
    std::vector<double> angles;
    // This gives 3 to 11 corners: seed 9 makes a triangle and seed 8 makes 11 corners.
    for (int k = 0; k < 3 + static_cast<int>(seed % 9); ++k) angles.push_back(6.283185307179586 * u(rng));
    // Reverse iterators sort the angles downwards. The clockwise order matters, since a lone
    // anticlockwise ring would fill the outside.
    std::sort(angles.rbegin(), angles.rend());
    std::vector<Pt> poly;
    for (double a : angles) poly.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
    Ring ring(poly.begin(), poly.end());
    // The ring repeats its first point to close; poly stays open because the loops over it wrap
    // round with the remainder.
    ring.push_back(ring.front());
    const Rows got = burn({{ring}}, f);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) {
        // Lower left corner of the cell. Rows count from the top, so row 1 starts at y = 2390 and
        // row 40 at y = 2000.
        const double x0 = 1000 + (c - 1) * cs, y0 = 2000 + (n - r) * cs;
        const double area = clipped_area(poly, x0, y0, x0 + cs, y0 + cs) / (cs * cs);
        const std::int32_t v = got[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
        SCOPED_TRACE("seed " + std::to_string(seed) + " col " + std::to_string(c) + " row " +
                     std::to_string(r) + " area " + std::to_string(area));
        // Cells clear of the polygon and cells wholly covered have a certain answer; the 1e-12
        // margins absorb rounding in the exact area.
        if (area < 1e-12) {
          EXPECT_EQ(v, 0);
          continue;
        }
        if (area > 1.0 - 1e-12) {
          EXPECT_EQ(v, 1);
          continue;
        }
        int edges = 0;
        bool vertex = false;
        for (size_t i = 0; i < poly.size(); ++i) {
          edges += crosses(poly[i], poly[(i + 1) % poly.size()], x0, y0, x0 + cs, y0 + cs);
          vertex = vertex || (poly[i].first >= x0 && poly[i].first <= x0 + cs && poly[i].second >= y0 &&
                              poly[i].second <= y0 + cs);
        }
        // Only a cell cut by one edge, with no corner in it, has an expected value here. Areas
        // within 1e-4 of one half are left out because rounding could tip them either way.
        if (edges == 1 && !vertex && std::fabs(area - 0.5) > 1e-4) {
          EXPECT_EQ(v, area >= 0.5 ? 1 : 0);
          ++checked;
        }
      }
  }
  EXPECT_GT(checked, 500);  // the rule was put to the test on many boundary cells
}

// ---- Options -------------------------------------------------------------------------------------

TEST(SedimentRasterizePoly, OptionChecksInOrder) {
  const Lines head = {"", " ERROR: RasterizePoly in DataTableModule"};
  // Builds the whole expected report: the two head lines, then each message with the leading blank
  // that the console output has.
  auto lines = [&](Lines body) {
    Lines l = head;
    for (auto& b : body) l.push_back(" " + b);
    return l;
  };
  // The first polygon has ID 4 and the second ID 0, so one table serves both the valid ID and the
  // zero ID cases.
  POLYVECTORTYPE withId = polygon_table({{box(30, 30, 70, 70)}, {box(80, 80, 100, 100)}}, {4, 0});
  POLYVECTORTYPE noId = polygon_table({{box(30, 30, 70, 70)}});
  // An empty optional means that the argument is not given. That differs from false or 0: a useID
  // of false is refused together with a single value, while leaving it out is not.
  struct Case {
    const char* what;
    const POLYVECTORTYPE* table;
    std::optional<std::int32_t> ival;
    std::optional<bool> useID;
    std::optional<std::int32_t> single;
    std::optional<double> buffer;
    std::optional<bool> skipZero;
    Lines want;
  } cases[] = {
      {"ival and useID",
       &withId,
       2,
       true,
       {},
       {},
       {},
       lines({"Cannot specify both single value and polygon ID as outputs"})},
      {"useID without ID field", &noId, {}, true, {}, {}, {}, lines({"Polygon ID field is not recognized"})},
      {"singleValue with ival",
       &withId,
       2,
       {},
       4,
       {},
       {},
       lines({"If ival argument is valid, cannot specify a SingleValue"})},
      {"singleValue with useID false",
       &withId,
       {},
       false,
       4,
       {},
       {},
       lines({"If ival argument is valid, cannot specify a SingleValue"})},
      {"buffer with ival",
       &withId,
       2,
       {},
       {},
       50.0,
       {},
       lines({"Can only specify a buffer for SingleValue"})},
      {"ival of 0", &withId, 0, {}, {}, {}, {}, lines({"ival must be positive"})},
      {"zero singleValue",
       &withId,
       {},
       {},
       0,
       {},
       {},
       lines({"Cannot use zero as singleValue argument",
              "This rasterization algorithm uses zero to flag cells outside the polygon"})},
      {"singleValue without ID field",
       &noId,
       {},
       {},
       3,
       {},
       {},
       lines({"SingleValue argument requires polygon ID", "Polygon ID field is not recognized"})},
      {"an ID of 0", &withId, {}, true, {}, {}, {}, lines({"ID value of zero encountered"})},
  };
  for (const Case& c : cases) {
    I4GRID_TYPE g;
    ConsoleCapture cap;
    RasterizePoly(*c.table, g, c.ival, c.useID, c.single, &kFrame, c.buffer, c.skipZero);
    EXPECT_EQ(g.status, -1) << c.what;
    // The report must match in full, so a refusal may add no second complaint.
    EXPECT_EQ(cap.lines(), c.want) << c.what;
  }
  // Accepted: ival with a zero buffer; useID false without ival burns record numbers; an ID of 0
  // passed over with skipZeroID.
  for (int k = 0; k < 3; ++k) {
    I4GRID_TYPE g;
    ConsoleCapture cap;
    if (k == 0) RasterizePoly(withId, g, 2, std::nullopt, std::nullopt, &kFrame, 0.0);
    if (k == 1) RasterizePoly(noId, g, std::nullopt, false, std::nullopt, &kFrame);
    if (k == 2) RasterizePoly(withId, g, std::nullopt, true, std::nullopt, &kFrame, std::nullopt, true);
    EXPECT_EQ(g.status, 0) << k << cap.text();
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    // The first polygon gets ival 2, record number 1 or ID 4 in turn. Only the ival run also burns
    // the second polygon, in columns 9 to 10 and rows 3 to 4, because the ID run passes over its
    // ID of 0.
    Rows want = block(12, 12, 4, 7, 6, 9, k == 0 ? 2 : k == 1 ? 1 : 4);
    if (k == 0)
      for (int r = 3; r <= 4; ++r)
        for (int c = 9; c <= 10; ++c) want[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = 2;
    EXPECT_EQ(grid_rows(g), want) << k;
  }
  // This grid was never created and no template is given, so there is no frame to burn on.
  I4GRID_TYPE none;
  ConsoleCapture cap;
  RasterizePoly(noId, none, 1);
  EXPECT_EQ(cap.lines(), lines({"No template or grid to rasterize to"}));
  // The single-value mode with a buffer: the polygon of that ID, grown.
  I4GRID_TYPE g;
  RasterizePoly(withId, g, std::nullopt, std::nullopt, 4, &kFrame, 10.0, true);
  EXPECT_EQ(g.status, 0);
  // Row 5 covers y from 70 to 80, just above the polygon's top at 70, so only the buffer of 10 can
  // have filled it.
  EXPECT_EQ(grid_rows(g)[4][4], 4);  // row 5, column 5: inside one cell of the buffer
  // The far corner cell lies beyond the buffer, which shows that the growth is limited.
  EXPECT_EQ(grid_rows(g)[0][0], 0);
}

}  // namespace
}  // namespace kestrand::sediment
