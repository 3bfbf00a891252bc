/*
 * Burns polygon tables with RasterizePoly and compares the whole grid, or chosen rows of it, with
 * an expected result. That result comes from a cell-centre burn, from the same burn widened by the
 * cells the edges pass through, from GDAL where it is installed, or from rows written out by hand.
 * Most tests share one frame of 10 x 8 cells and give corners in cell units, which X and Y turn
 * into map coordinates. Y counts from the south while grid rows count from the north, so the band
 * from Y(0) to Y(1) is row 8, or index 7 in the row list.
 */
#include "datatable/rasterize_polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/cell_budget.h"
#include "tests/support/rasterize_test_support.h"

namespace kestrand {
namespace {

using testing::box;
using testing::centre_burn;
using testing::ConsoleCapture;
using testing::frame;
using testing::grid_rows;
using testing::polygon_table;
using testing::PolygonRings;
using testing::Ring;
using testing::Rows;
using testing::show;
using Lines = std::vector<std::string>;

// A frame with 10 m cells away from the origin, so that coordinates are not small integers.
const GRID_HEADER kFrame = frame(10, 8, 500000.0, 4100000.0, 10.0);
// x of a column border (0: western edge).
double X(double col) {
  // Fractions are allowed: X(2.5) is 500025, the middle of column 3, and negative or large values
  // lie off the grid.
  return 500000.0 + col * 10.0;
}
// y of a row border counted from the south.
double Y(double row) {
  // The row above border n is row 8 - n: Y(2) to Y(3) is row 6.
  return 4100000.0 + row * 10.0;
}

// One polygon record and the name printed when its check fails. The rings are closed, with the
// first corner repeated at the end, and a hole is a further ring.
struct ShapeCase {
  const char* name;
  PolygonRings rings;
};

// Polygons whose corners lie on cell corners: exactly the cells inside them are burnt, as a
// cell-centre burn and gdal_rasterize give them.
std::vector<ShapeCase> corner_shapes() {
  // The order matters to the scratch file test, which takes the U shape by its index 3.
  return {
      {"clockwise square", {box(X(2), Y(2), X(6), Y(5))}},
      {"L shape",
       {{{X(1), Y(1)}, {X(1), Y(7)}, {X(3), Y(7)}, {X(3), Y(3)}, {X(8), Y(3)}, {X(8), Y(1)}, {X(1), Y(1)}}}},
      {"L shape turned (concave corner at the north-east)",
       {{{X(1), Y(1)}, {X(1), Y(6)}, {X(9), Y(6)}, {X(9), Y(4)}, {X(4), Y(4)}, {X(4), Y(1)}, {X(1), Y(1)}}}},
      {"U shape",
       {{{X(1), Y(1)},
         {X(1), Y(7)},
         {X(3), Y(7)},
         {X(3), Y(3)},
         {X(6), Y(3)},
         {X(6), Y(7)},
         {X(8), Y(7)},
         {X(8), Y(1)},
         {X(1), Y(1)}}}},
      {"staircase",
       {{{X(0), Y(0)},
         {X(0), Y(8)},
         {X(2), Y(8)},
         {X(2), Y(6)},
         {X(4), Y(6)},
         {X(4), Y(4)},
         {X(6), Y(4)},
         {X(6), Y(2)},
         {X(10), Y(2)},
         {X(10), Y(0)},
         {X(0), Y(0)}}}},
      {"one cell wide", {box(X(4), Y(1), X(5), Y(7))}},
      {"square with a counter-clockwise hole",
       {box(X(1), Y(1), X(9), Y(7)), box(X(3), Y(3), X(6), Y(5), false)}},
  };
}

// Every side lies on a cell border, where a side could be given to the cell on either hand. With
// the template the outline has to take the inner one, or the result would be a row or column wider
// than the cell-centre burn.
TEST(RasterizePoly, CornerShapesBurnExactlyTheirInsideCells) {
  for (const ShapeCase& k : corner_shapes()) {
    POLYVECTORTYPE t = polygon_table({k.rings});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    RasterizePoly(t, g, 5, std::nullopt, std::nullopt, &kFrame);
    EXPECT_EQ(g.status, 0) << k.name;
    EXPECT_TRUE(cap.lines().empty()) << k.name;
    const Rows expected = centre_burn(kFrame, k.rings, 5);
    EXPECT_EQ(grid_rows(g), expected) << k.name << "\n"
                                      << show(grid_rows(g)) << "expected\n"
                                      << show(expected);
  }
}

// Runs the same shapes through an independent program, so that an error shared by RasterizePoly
// and the cell-centre reference would still show.
TEST(RasterizePoly, CornerShapesMatchGdalRasterize) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL is not installed";
  testing::TempDir dir;
  for (const ShapeCase& k : corner_shapes()) {
    POLYVECTORTYPE t = polygon_table({k.rings});
    I4GRID_TYPE g;
    RasterizePoly(t, g, 5, std::nullopt, std::nullopt, &kFrame);
    const std::optional<Rows> gdal = testing::gdal_burn(dir, kFrame, k.rings, 5);
    // An ASSERT, because the next line dereferences the result and there is none to read if the
    // GDAL run gave nothing.
    ASSERT_TRUE(gdal.has_value()) << k.name;
    EXPECT_EQ(grid_rows(g), *gdal) << k.name << "\n" << show(grid_rows(g)) << "gdal\n" << show(*gdal);
  }
}

// True when the segment touches the open box (x0, x1) x (y0, y1).
bool segment_meets_box(double ax, double ay, double bx, double by, double x0, double x1, double y0,
                       double y1) {
  // Clips the segment, with t running from 0 at a to 1 at b, against the four sides in turn; t0 to
  // t1 is the stretch still inside. A p below 0 means the segment enters across that side and can
  // raise t0; a p above 0 means it leaves and can lower t1.
  double t0 = 0.0, t1 = 1.0;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side, so the division below is not possible. It lies
    // wholly on one hand: a q of 0 is on the side itself, which is not part of the open box.
    if (p[i] == 0.0) {
      if (q[i] <= 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
  }
  // Strictly less, so that touching a corner does not count. For the unit box, the segment from
  // (0, 2) to (2, 0) meets only the corner (1, 1): t0 and t1 both become 0.5 and the answer is
  // false.
  return t0 < t1;
}

// The reference for a polygon in general position: a cell is burnt when the polygon covers any
// part of it (its centre lies inside, or an edge passes through it).
Rows touched_burn(const GRID_HEADER& h, const PolygonRings& rings, std::int32_t value) {
  // The centre burn supplies the cells deep inside, which no edge passes through; the loops below
  // add those that an edge crosses without the centre being covered.
  Rows out = centre_burn(h, rings, value);
  for (int r = 1; r <= h.nrows; ++r)
    for (int c = 1; c <= h.ncols; ++c) {
      // The south-west corner of the cell. Row 1 is the northernmost: with 20 rows of 5 m from y
      // 2000 it starts at 2000 + 19 * 5 = 2095.
      const double x0 = h.xmin + (c - 1) * h.cellsize, y0 = h.ymin + (h.nrows - r) * h.cellsize;
      // Hole rings count too, as the cells they pass through are partly polygon. Edges are pairs
      // of neighbouring points, so a ring must repeat its first point or its closing edge is
      // missed.
      for (const Ring& ring : rings)
        for (size_t i = 0; i + 1 < ring.size(); ++i)
          if (segment_meets_box(ring[i].first, ring[i].second, ring[i + 1].first, ring[i + 1].second, x0,
                                x0 + h.cellsize, y0, y0 + h.cellsize))
            out[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = value;
    }
  return out;
}

TEST(RasterizePoly, RandomPolygonsBurnEveryCellTheyCoverAndNoOther) {
  // Clockwise star-shaped polygons with slanting edges, some reaching beyond the grid: the outline
  // walk, the votes and the fills together must give exactly the cells the polygon covers.
  const GRID_HEADER f = frame(24, 20, 1000.0, 2000.0, 5.0);
  // A fixed seed makes a failing trial repeatable. Adding, dropping or reordering a draw changes
  // all the polygons after it.
  const unsigned seed = 7321u;
  std::mt19937 rng(seed);
  // The standard fixes the numbers of mt19937 but not how this distribution maps them, so a trial
  // may hold another polygon under another standard library.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    // Every fourth trial takes radii of 30 to 110 m instead of 8 to 43 m, on a grid of 120 x 100
    // m. The centre stays in the middle 60 percent of the grid both ways.
    const bool beyond = trial % 4 == 3;
    const double cx = 1000.0 + 120.0 * (0.2 + 0.6 * unit(rng));
    const double cy = 2000.0 + 100.0 * (0.2 + 0.6 * unit(rng));
    // Gives 3 to 14 corners.
    const int n = 3 + static_cast<int>(unit(rng) * 12);
    Ring ring;
    for (int k = 0; k < n; ++k) {
      // Corner k keeps to the middle 60 percent of its own sector, so the angle falls by at least
      // 0.4 of a sector from one corner to the next and the order never reverses. With n = 4,
      // corner 1 lies between -108 and -162 degrees.
      const double angle = -2.0 * M_PI * (k + 0.2 + 0.6 * unit(rng)) / n;  // clockwise
      const double radius = (beyond ? 30.0 : 8.0) + (beyond ? 80.0 : 35.0) * unit(rng);
      ring.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    // Closes the ring, which touched_burn needs in order to see the last edge.
    ring.push_back(ring.front());
    const PolygonRings rings = {ring};
    POLYVECTORTYPE t = polygon_table({rings});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    RasterizePoly(t, g, 9, std::nullopt, std::nullopt, &f);
    ASSERT_EQ(g.status, 0);
    const Rows expected = touched_burn(f, rings, 9);
    ASSERT_EQ(grid_rows(g), expected) << "seed " << seed << " trial " << trial << "\n"
                                      << show(grid_rows(g)) << "expected\n"
                                      << show(expected);
  }
}

TEST(RasterizePoly, HoleStaysEmptyAndItsRingCellsHoldTheValue) {
  // A hole whose corners lie inside cells: the cells its ring passes through belong to the
  // polygon, the cells it encloses stay 0.
  const PolygonRings rings = {
      box(X(1), Y(1), X(9), Y(7)),
      {{X(2.5), Y(2.5)}, {X(6.5), Y(2.5)}, {X(6.5), Y(5.5)}, {X(2.5), Y(5.5)}, {X(2.5), Y(2.5)}}};
  POLYVECTORTYPE t = polygon_table({rings});
  I4GRID_TYPE g;
  RasterizePoly(t, g, 3, std::nullopt, std::nullopt, &kFrame);
  ASSERT_EQ(g.status, 0);
  // The hole's ring runs through columns 3 and 7 and rows 3 and 6, which leaves columns 4 to 6 of
  // rows 4 and 5 empty.
  const Rows expected = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // northern row: y 70..80
                         {0, 3, 3, 3, 3, 3, 3, 3, 3, 0},   // y 60..70
                         {0, 3, 3, 3, 3, 3, 3, 3, 3, 0},   // y 50..60: the hole's north side
                         {0, 3, 3, 0, 0, 0, 3, 3, 3, 0},   // y 40..50
                         {0, 3, 3, 0, 0, 0, 3, 3, 3, 0},   // y 30..40
                         {0, 3, 3, 3, 3, 3, 3, 3, 3, 0},   // y 20..30: the hole's south side
                         {0, 3, 3, 3, 3, 3, 3, 3, 3, 0},   // y 10..20
                         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};  // y 0..10
  EXPECT_EQ(grid_rows(g), expected) << show(grid_rows(g));
}

TEST(RasterizePoly, SharedEdgeTakesTheLaterRecordsValue) {
  // The shared edge runs through the middle of column 5: its cells go to record 2.
  POLYVECTORTYPE t = polygon_table({{box(X(0), Y(2), X(4.5), Y(6))}, {box(X(4.5), Y(2), X(9), Y(6))}});
  I4GRID_TYPE g;
  // With no value and no IDs asked for, each polygon is burnt with its record number.
  RasterizePoly(t, g, std::nullopt, std::nullopt, std::nullopt, &kFrame);
  ASSERT_EQ(g.status, 0);
  const std::vector<std::int32_t> inside = {1, 1, 1, 1, 2, 2, 2, 2, 2, 0};
  const Rows rows = grid_rows(g);
  for (int r = 3; r <= 6; ++r)
    EXPECT_EQ(rows[static_cast<size_t>(r - 1)], inside) << "row " << r << "\n" << show(rows);
  // Rows 2 and 7 lie just beyond the boxes' north and south sides, which run along cell borders
  // and must not spill over.
  EXPECT_EQ(rows[1], std::vector<std::int32_t>(10, 0));
  EXPECT_EQ(rows[6], std::vector<std::int32_t>(10, 0));
}

TEST(RasterizePoly, NegativeValueGivesAPositiveOutlineAndANegativeInterior) {
  POLYVECTORTYPE t = polygon_table({{box(X(1), Y(1), X(6), Y(6))}});
  I4GRID_TYPE g;
  RasterizePoly(t, g, -4, std::nullopt, std::nullopt, &kFrame);
  ASSERT_EQ(g.status, 0);
  const Rows rows = grid_rows(g);
  for (int r = 3; r <= 7; ++r)
    for (int c = 2; c <= 6; ++c) {
      // The box covers columns 2 to 6 and rows 3 to 7, so 16 cells form the outline and the 9
      // within hold the negative value.
      const bool outline = r == 3 || r == 7 || c == 2 || c == 6;
      EXPECT_EQ(rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)], outline ? 4 : -4)
          << c << ',' << r;
    }
  EXPECT_EQ(rows[0][0], 0);
}

TEST(RasterizePoly, PolygonsReachingBeyondTheGridAreCutAndFilledInsideOnly) {
  struct Case {
    const char* name;
    PolygonRings rings;
  } cases[] = {
      {"over the western side", {box(X(-5), Y(-3), X(3.5), Y(20))}},
      {"a band across the whole grid", {box(X(-100), Y(2), X(100), Y(5))}},
      {"covering the whole grid", {box(X(-1), Y(-1), X(11), Y(9))}},
      {"a triangle with its corners far off the grid",
       {{{X(-50), Y(-50)}, {X(4), Y(60)}, {X(60), Y(-50)}, {X(-50), Y(-50)}}}},
      {"a U whose arms leave the grid to the north",
       {{{X(1), Y(1)},
         {X(1), Y(12)},
         {X(3), Y(12)},
         {X(3), Y(3)},
         {X(6), Y(3)},
         {X(6), Y(12)},
         {X(8), Y(12)},
         {X(8), Y(1)},
         {X(1), Y(1)}}}},
      {"an arch over the grid's northern edge: the gap under it stays empty",
       {{{X(1), Y(4)},
         {X(1), Y(12)},
         {X(8), Y(12)},
         {X(8), Y(4)},
         {X(6), Y(4)},
         {X(6), Y(10)},
         {X(3), Y(10)},
         {X(3), Y(4)},
         {X(1), Y(4)}}}},
  };
  // In the arch case only the legs reach the grid, as columns 2 to 3 and 7 to 8 of rows 1 to 4.
  // The bar that joins them lies above Y(10), beyond the 8 rows, so nothing drawn on the grid
  // closes the gap at the top.
  for (const Case& k : cases) {
    POLYVECTORTYPE t = polygon_table({k.rings});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    RasterizePoly(t, g, 6, std::nullopt, std::nullopt, &kFrame);
    EXPECT_EQ(g.status, 0) << k.name;
    EXPECT_TRUE(cap.lines().empty()) << k.name;
    // Cell centres suffice as a reference because the sides that cross the grid follow cell
    // borders, apart from X(3.5). The triangle's slanting sides stay clear of it: at the northern
    // edge they are near X(-21.5) and X(30.5), so every cell is covered.
    Rows expected = centre_burn(kFrame, k.rings, 6);
    // The western case's edge runs through the centres of column 4: its outline burns them.
    if (std::string(k.name) == "over the western side")
      for (auto& row : expected) row[3] = 6;
    EXPECT_EQ(grid_rows(g), expected) << k.name << "\n"
                                      << show(grid_rows(g)) << "expected\n"
                                      << show(expected);
  }
}

TEST(RasterizePoly, PolygonInTheLastColumnOrTopRowIsBurnt) {
  // Wholly inside the last column, wholly inside the top row, and one only touching the western
  // edge from outside (nothing).
  POLYVECTORTYPE t = polygon_table({{box(X(9.2), Y(2.2), X(9.8), Y(4.8))},
                                    {box(X(2.2), Y(7.3), X(4.7), Y(7.9))},
                                    {box(X(-3), Y(2), X(0), Y(4))}});
  I4GRID_TYPE g;
  RasterizePoly(t, g, std::nullopt, std::nullopt, std::nullopt, &kFrame);
  ASSERT_EQ(g.status, 0);
  const Rows rows = grid_rows(g);
  EXPECT_EQ(rows[0], (std::vector<std::int32_t>{0, 0, 2, 2, 2, 0, 0, 0, 0, 0})) << show(rows);
  for (int r = 4; r <= 6; ++r) EXPECT_EQ(rows[static_cast<size_t>(r - 1)][9], 1) << show(rows);
  // Counts the whole grid, so that a trace of the third box in column 1 would show: 3 cells in
  // column 10 and 3 in row 1 make the 6.
  int burnt = 0;
  for (const auto& row : rows)
    for (auto v : row) burnt += v != 0;
  EXPECT_EQ(burnt, 6) << show(rows);
}

TEST(RasterizePoly, IdsAndZeroIds) {
  const PolygonRings a = {box(X(0), Y(0), X(3), Y(3))};
  const PolygonRings b = {box(X(4), Y(0), X(6), Y(3))};
  const PolygonRings c = {box(X(7), Y(0), X(10), Y(3))};
  {
    POLYVECTORTYPE t = polygon_table({a, b, c}, {11, 0, 13});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    RasterizePoly(t, g, std::nullopt, true, std::nullopt, &kFrame);
    // The zero ID stops the run at record 2. Record 1 is already burnt and stays, and record 3 is
    // not reached, so a failed call can leave a partly filled grid.
    EXPECT_NE(g.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: RasterizePoly in DataTableModule", " ID value of zero encountered"}));
    EXPECT_EQ(grid_rows(g)[7], (std::vector<std::int32_t>{11, 11, 11, 0, 0, 0, 0, 0, 0, 0}));
  }
  {
    POLYVECTORTYPE t = polygon_table({a, b, c}, {11, 0, 13});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    // The last argument makes a zero ID pass quietly: record 2 leaves no cells and record 3 is
    // still burnt.
    RasterizePoly(t, g, std::nullopt, true, std::nullopt, &kFrame, std::nullopt, true);
    EXPECT_EQ(g.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(grid_rows(g)[7], (std::vector<std::int32_t>{11, 11, 11, 0, 0, 0, 0, 13, 13, 13}));
  }
  {
    // A single value burns the polygon whose ID it is; ival with usePolygonID false burns ival.
    POLYVECTORTYPE t = polygon_table({a, b, c}, {11, 12, 13});
    I4GRID_TYPE g;
    RasterizePoly(t, g, std::nullopt, std::nullopt, 12, &kFrame);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(grid_rows(g)[7], (std::vector<std::int32_t>{0, 0, 0, 0, 12, 12, 0, 0, 0, 0}));
    // The grid of the call before is passed again. Columns 5 and 6 held 12 and must now hold 8
    // like the rest.
    RasterizePoly(t, g, 8, false, std::nullopt, &kFrame);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(grid_rows(g)[7], (std::vector<std::int32_t>{8, 8, 8, 0, 8, 8, 0, 8, 8, 8}));
  }
}

TEST(RasterizePoly, ArgumentChecksReportInOrder) {
  const PolygonRings a = {box(X(0), Y(0), X(3), Y(3))};
  // One row a case, so that the arguments can be compared down the columns.
  // clang-format off
  struct Case {
    const char* name;
    bool withID;
    std::optional<std::int32_t> ival;
    std::optional<bool> useID;
    std::optional<std::int32_t> single;
    std::optional<double> buffer;
    // The lines expected after the blank line and the heading. Several cases break more than one
    // rule, and the message shows which check comes first: the first case also has a single value
    // and a buffer, yet only the clash of ival and IDs is reported.
    Lines messages;
  } cases[] = {
      {"ival and IDs", true, 1, true, 5, 2.0, {" Cannot specify both single value and polygon ID as outputs"}},
      {"IDs without an ID field", false, std::nullopt, true, 5, std::nullopt, {" Polygon ID field is not recognized"}},
      {"usePolygonID false with a single value", true, std::nullopt, false, 5, 2.0,
       {" If ival argument is valid, cannot specify a SingleValue"}},
      {"ival with a buffer", true, 1, std::nullopt, std::nullopt, 2.0, {" Can only specify a buffer for SingleValue"}},
      {"single value zero", true, std::nullopt, std::nullopt, 0, std::nullopt,
       {" Cannot use zero as singleValue argument",
        " This rasterization algorithm uses zero to flag cells outside the polygon"}},
      {"single value without an ID field", false, std::nullopt, std::nullopt, 4, std::nullopt,
       {" SingleValue argument requires polygon ID", " Polygon ID field is not recognized"}},
  };
  // clang-format on
  for (const Case& k : cases) {
    POLYVECTORTYPE t = k.withID ? polygon_table({a}, {4}) : polygon_table({a});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    RasterizePoly(t, g, k.ival, k.useID, k.single, &kFrame, k.buffer);
    EXPECT_EQ(g.status, -1) << k.name;
    Lines expected = {"", " ERROR: RasterizePoly in DataTableModule"};
    expected.insert(expected.end(), k.messages.begin(), k.messages.end());
    EXPECT_EQ(cap.lines(), expected) << k.name;
    // A refused call still leaves a grid of the template's size filled with 0, which can be read.
    EXPECT_EQ(grid_rows(g), Rows(8, std::vector<std::int32_t>(10, 0))) << k.name;
  }
  {
    POLYVECTORTYPE t = polygon_table({a});
    I4GRID_TYPE g;  // never created, and no template
    ConsoleCapture cap;
    RasterizePoly(t, g, 1);
    EXPECT_EQ(g.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: RasterizePoly in DataTableModule",
                                  " No template or grid to rasterize to"}));
  }
}

TEST(RasterizePoly, BurnsOverAnExistingGridAndItsCellsBoundTheFill) {
  I4GRID_TYPE g;
  CreateGridOptions o;
  o.templateHeader = &kFrame;
  // Cells start at 0, the value that stands for not burnt; the fill spreads over such cells and
  // stops at others.
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  // A wall of 9s across the polygon's middle: the fill from each side stops at it.
  for (int c = 1; c <= 10; ++c) SetI4Cell(g, c, 4, 9);
  POLYVECTORTYPE t = polygon_table({{box(X(1), Y(1), X(8), Y(7))}});
  // Without a template the burn goes into the grid as it stands, wall included.
  RasterizePoly(t, g, 2);
  ASSERT_EQ(g.status, 0);
  const Rows rows = grid_rows(g);
  // Without a template the north side lies a row higher and the east side a column further.
  EXPECT_EQ(rows[3], (std::vector<std::int32_t>{9, 2, 9, 9, 9, 9, 9, 9, 2, 9})) << show(rows);
  // Rows 5 and 3 lie on either side of the wall in row 4, so both parts of the interior must be
  // filled on their own. Row 1 belongs to the shifted north side, and row 8 is outside.
  EXPECT_EQ(rows[4][4], 2) << show(rows);
  EXPECT_EQ(rows[2][4], 2) << show(rows);
  EXPECT_EQ(rows[0][4], 2) << show(rows);
  EXPECT_EQ(rows[7][4], 0) << show(rows);
}

TEST(RasterizePoly, ScratchFileGridGivesTheSameCells) {
  testing::RasterScratchDir scratch;
  ASSERT_EQ(scratch.status, 0);
  // The second box overlaps the foot of the U, so the comparison also covers a record burnt over
  // an earlier one.
  POLYVECTORTYPE t = polygon_table({corner_shapes()[3].rings, {box(X(2.5), Y(0.5), X(9.5), Y(2.5))}});
  I4GRID_TYPE memory;
  RasterizePoly(t, memory, std::nullopt, std::nullopt, std::nullopt, &kFrame);
  ASSERT_EQ(memory.status, 0);
  I4GRID_TYPE disk;
  {
    // A budget of 4 cells is too small for the 80 of this grid and forces the scratch file. The
    // scope ends with the block, and the grid in memory was made before it.
    CellBudgetScope budget(std::int64_t{4});
    ConsoleCapture quiet;
    RasterizePoly(t, disk, std::nullopt, std::nullopt, std::nullopt, &kFrame);
  }
  ASSERT_EQ(disk.status, 0);
  // Without this check the test could pass by comparing two grids in memory.
  ASSERT_TRUE(disk.onDisk);
  EXPECT_EQ(grid_rows(disk), grid_rows(memory)) << show(grid_rows(disk)) << "memory\n"
                                                << show(grid_rows(memory));
  ConsoleCapture cap;
  // Giving up the file-backed grid must print nothing. The scratch directory object was declared
  // first and so is destroyed after the grids.
  DestroyGrid(disk);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(RasterizePoly, BufferWidensTheBurntCellsWithTheSingleValue) {
  POLYVECTORTYPE t = polygon_table({{box(X(4), Y(3), X(6), Y(5))}}, {7});
  I4GRID_TYPE g;
  // The buffer is in map units: 10.0 is one cell here. Its cells take the single value 7, like the
  // polygon's own.
  RasterizePoly(t, g, std::nullopt, std::nullopt, 7, &kFrame, 10.0);
  ASSERT_EQ(g.status, 0);
  const Rows rows = grid_rows(g);
  // The box is columns 5 and 6 of rows 4 and 5. Cells diagonal to its corners are 14.1 m away from
  // centre to centre, more than the buffer, so rows 3 and 6 gain only the two columns of the box.
  const std::vector<std::int32_t> edge = {0, 0, 0, 0, 7, 7, 0, 0, 0, 0};
  const std::vector<std::int32_t> wide = {0, 0, 0, 7, 7, 7, 7, 0, 0, 0};
  EXPECT_EQ(rows[2], edge) << show(rows);
  EXPECT_EQ(rows[3], wide) << show(rows);
  EXPECT_EQ(rows[4], wide) << show(rows);
  EXPECT_EQ(rows[5], edge) << show(rows);
  EXPECT_EQ(rows[0], std::vector<std::int32_t>(10, 0));
}

}  // namespace
}  // namespace kestrand
