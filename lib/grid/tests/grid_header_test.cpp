/*
 * Pins down how GRID_HEADER turns coordinates into cells and back, derives its extent and clips
 * line segments to it. Most tests share one small grid whose rows count downward from the north,
 * so a larger y gives a smaller row. GetColRow and GetXY skip the number 0 west and north of the
 * grid, while cell_position uses it, and results of the two numberings must not be mixed. The
 * extent ends at the lower-left corners of the last column and top row, which is why clipping
 * stops at 90 and not at 100.
 */
#include "grid/grid_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;

// 10 x 10 cells of 10 m with the lower-left corner at (0, 0).
GRID_HEADER ten_by_ten() {
  GRID_HEADER h;
  h.SetHeader(10, 10, 0.0, 0.0, 10.0);
  return h;
}

struct PointCase {
  double x, y;
  int col, row;
};

TEST(GetColRow, PointsInsideAndAroundTheGrid) {
  const GRID_HEADER h = ten_by_ten();
  // A cell owns its left and lower edges: y 100 is already the first row north of the grid,
  // numbered -1, while y -10 is still row 11. East and south the numbers run on from 10 to 11 and
  // 12.
  const std::vector<PointCase> cases = {
      {0.0, 0.0, 1, 10},    {99.9, 99.9, 10, 1}, {5.0, 95.0, 1, 1},    {5.0, 105.0, 1, -1},
      {5.0, 115.0, 1, -2},  {-5.0, 5.0, -1, 10}, {105.0, 5.0, 11, 10}, {5.0, -5.0, 1, 11},
      {5.0, -10.0, 1, 11},  {5.0, -15.0, 1, 12}, {5.0, 100.0, 1, -1},  {-15.0, 5.0, -2, 10},
      {100.0, 5.0, 11, 10}, {90.0, 90.0, 10, 1},
  };
  for (const PointCase& c : cases) {
    int col = 0, row = 0;
    h.GetColRow(c.x, c.y, col, row);
    EXPECT_EQ(col, c.col) << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(row, c.row) << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(GetColRow, PointJustBelowABoundaryBelongsToTheCellAbove) {
  const GRID_HEADER h = ten_by_ten();
  int col = 0, row = 0;
  // A point within a small tolerance under a boundary counts as lying on it: 0.000005 short of x
  // 10 gives column 2, but 0.00002 short stays in column 1.
  h.GetColRow(10.0 - 0.000005, 50.0 - 0.000005, col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 5);  // the band from y 50 to 60
  h.GetColRow(10.0 - 0.00002, 50.0 - 0.00002, col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 6);
  // The same rule holds below the grid.
  h.GetColRow(5.0, -10.0 + 0.000005, col, row);
  EXPECT_EQ(row, 11);
  h.GetColRow(5.0, -10.0 - 0.00002, col, row);
  EXPECT_EQ(row, 12);
}

TEST(GetColRow, FarPointsDoNotOverflow) {
  const GRID_HEADER h = ten_by_ten();
  int col = 0, row = 0;
  h.GetColRow(1e300, -1e300, col, row);
  // These quotients do not fit an int, and converting such a double directly is undefined in C++.
  // Only the side of the grid is checked, not an exact number.
  EXPECT_GT(col, 10);
  EXPECT_GT(row, 10);
  h.GetColRow(-1e300, 1e300, col, row);
  EXPECT_LT(col, 0);
  EXPECT_LT(row, 0);
}

// West and north of the grid the cells are numbered on without skipping 0; everywhere else the
// numbers are GetColRow's.
TEST(CellPosition, NumbersCellsOffTheGridWithoutAGap) {
  const GRID_HEADER h = ten_by_ten();
  const std::vector<PointCase> cases = {
      {-5.0, 5.0, 0, 10},   {-15.0, 5.0, -1, 10}, {-10.0, 5.0, 0, 10}, {-10.00002, 5.0, -1, 10},
      {5.0, 100.0, 1, 0},   {5.0, 105.0, 1, 0},   {5.0, 115.0, 1, -1}, {-25.0, 125.0, -2, -2},
      {105.0, 5.0, 11, 10}, {5.0, -15.0, 1, 12},  {0.0, 0.0, 1, 10},   {99.9, 99.9, 10, 1},
  };
  // Off the west and north sides the result is one more than GetColRow's: x -15 gives -1 here and
  // -2 there.
  for (const PointCase& c : cases) {
    int col = 0, row = 0;
    h.cell_position(c.x, c.y, col, row);
    EXPECT_EQ(col, c.col) << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(row, c.row) << "(" << c.x << ", " << c.y << ")";
  }
  int col = 0, row = 0;
  h.cell_position(-1e300, 1e300, col, row);
  EXPECT_LT(col, 0);
  EXPECT_LT(row, 0);
  // On the grid, east and south of it: GetColRow's cells.
  for (double x = 0.0; x < 130.0; x += 3.7) {
    // x starts at 0 and y stays below 100 because west or north of that the two methods differ by
    // design.
    for (double y = -30.0; y < 100.0; y += 4.3) {
      int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
      h.cell_position(x, y, c1, r1);
      h.GetColRow(x, y, c2, r2);
      EXPECT_EQ(c1, c2) << x;
      EXPECT_EQ(r1, r2) << y;
    }
  }
}

TEST(GetXY, LowerLeftCornersOfInsideAndOutsideCells) {
  const GRID_HEADER h = ten_by_ten();
  struct Case {
    int col, row;
    double x, y;
  };
  // Positive columns start at (col - 1) * 10 and negative ones at col * 10, so -1 gives x -10.
  // Column 0 and row 0 have no cell of their own and give the corner of column 1 and row 1.
  for (const Case& c : std::vector<Case>{{1, 1, 0, 90},
                                         {10, 10, 90, 0},
                                         {-1, -1, -10, 100},
                                         {0, 0, 0, 90},
                                         {11, 11, 100, -10},
                                         {-3, -3, -30, 120}}) {
    double x = 0, y = 0;
    h.GetXY(c.col, c.row, x, y);
    EXPECT_DOUBLE_EQ(x, c.x) << c.col << "," << c.row;
    EXPECT_DOUBLE_EQ(y, c.y) << c.col << "," << c.row;
  }
}

TEST(GetXY, GetColRowOfTheCornerGivesTheCellBack) {
  // Also with a cell size that has no exact binary form.
  for (double cs : {10.0, 30.1, 0.3}) {
    GRID_HEADER h;
    h.SetHeader(10, 10, 1234.5, -987.25, cs);
    for (int c = -3; c <= 13; ++c) {
      for (int r = -3; r <= 13; ++r) {
        double x = 0, y = 0;
        h.GetXY(c, r, x, y);
        int col = 0, row = 0;
        // The corner lies exactly on a boundary, where rounding in GetXY could leave it slightly
        // short. The tolerance in GetColRow keeps such a corner from falling into the neighbouring
        // cell.
        h.GetColRow(x, y, col, row);
        // Number 0 shares its corner with 1, so it cannot come back as 0.
        EXPECT_EQ(col, c == 0 ? 1 : c) << "cs " << cs << " col " << c << " row " << r;
        EXPECT_EQ(row, r == 0 ? 1 : r) << "cs " << cs << " col " << c << " row " << r;
      }
    }
  }
}

TEST(GridHeader, SetHeaderDerivesTheLastCornersAndKeepsTheRest) {
  GRID_HEADER h;
  // Set before SetHeader runs, so that a reset of these fields would show below.
  h.nodata = -1.0f;
  h.units = 'f';
  h.status = 7;
  EXPECT_FALSE(h.sized);
  h.SetHeader(4, 3, 100, 200, 30);
  EXPECT_TRUE(h.sized);
  EXPECT_EQ(h.ncols, 4);
  EXPECT_EQ(h.nrows, 3);
  // The last column's left edge, 100 + 3 * 30; likewise ymax is 200 + 2 * 30, the lower edge of
  // the top row.
  EXPECT_DOUBLE_EQ(h.xmax, 190.0);
  EXPECT_DOUBLE_EQ(h.ymax, 260.0);
  EXPECT_EQ(h.nodata, -1.0f);
  EXPECT_EQ(h.units, 'f');
  EXPECT_EQ(h.status, 7);
  double a, b, c, d;
  h.GetGridExtent(a, b, c, d);
  EXPECT_EQ(a, 100.0);
  EXPECT_EQ(b, 190.0);
  EXPECT_EQ(c, 200.0);
  EXPECT_EQ(d, 260.0);
}

TEST(GridHeader, CellAreaFeetAndNodata) {
  GRID_HEADER h;
  h.SetHeader(4, 3, 100, 200, 30);
  EXPECT_EQ(h.CellArea(), 900.0f);

  GRID_HEADER f;
  f.SetHeader(2, 2, 0.3048, 3.048, 3.048);
  f.ConvertHeaderToFeet();
  // Lengths are divided by 0.3048. The maxima must be converted too: with two columns, xmax is 1 +
  // 10 = 11.
  EXPECT_DOUBLE_EQ(f.cellsize, 10.0);
  EXPECT_DOUBLE_EQ(f.xmin, 1.0);
  EXPECT_DOUBLE_EQ(f.ymin, 10.0);
  EXPECT_DOUBLE_EQ(f.xmax, 11.0);
  EXPECT_DOUBLE_EQ(f.ymax, 20.0);
  EXPECT_EQ(f.units, 'm');
  EXPECT_FALSE(f.convertedToMeters);

  EXPECT_EQ(f.GetNodata(), -9999.0f);
  f.AssignNodata(-3.5f);
  EXPECT_EQ(f.GetNodata(), -3.5f);
}

// Sets only the end points; the cell numbers are left for clipLine.
LINESEGMENT_TYPE segment(double x1, double y1, double x2, double y2) {
  LINESEGMENT_TYPE s;
  s.x[0] = x1;
  s.y[0] = y1;
  s.x[1] = x2;
  s.y[1] = y2;
  return s;
}

struct ClipCase {
  const char* what;
  LINESEGMENT_TYPE in;
  double x1, y1, x2, y2;
  int col1, row1, col2, row2;
};

// An end outside moves along the segment to the extent, and its cell is taken from the new
// position. For "P2 north", y reaches 90 after 70/120 of the way, so x is 20 + 20 * 70/120 =
// 31.67, in column 4. Vertical segments have no finite slope and get cases of their own.
TEST(ClipLine, EndsAreMovedOntoTheExtent) {
  const GRID_HEADER h = ten_by_ten();  // extent [0, 90] x [0, 90]
  const std::vector<ClipCase> cases = {
      {"both inside", segment(5, 5, 45, 85), 5, 5, 45, 85, 1, 10, 5, 2},
      {"P2 far east", segment(5, 45, 500, 45), 5, 45, 90, 45, 1, 6, 10, 6},
      {"P1 far west", segment(-100, 50, 40, 50), 0, 50, 40, 50, 1, 5, 5, 5},
      {"P2 south", segment(20, 20, 40, -20), 20, 20, 30, 0, 3, 8, 4, 10},
      {"P2 north", segment(20, 20, 40, 140), 20, 20, 31.666666666666668, 90, 3, 8, 4, 1},
      {"both outside west to east", segment(-10, 45, 200, 45), 0, 45, 90, 45, 1, 6, 10, 6},
      {"both outside diagonal", segment(-10, -10, 100, 100), 0, 0, 90, 90, 1, 10, 10, 1},
      {"vertical leaving north", segment(25, 50, 25, 300), 25, 50, 25, 90, 3, 5, 3, 1},
      {"vertical leaving south", segment(25, -40, 25, 50), 25, 0, 25, 50, 3, 10, 3, 5},
      {"vertical crossing", segment(25, -40, 25, 300), 25, 0, 25, 90, 3, 10, 3, 1},
  };
  for (const ClipCase& c : cases) {
    ConsoleCapture cap;
    // clipLine changes its argument, so it gets a copy.
    LINESEGMENT_TYPE s = c.in;
    h.clipLine(s);
    EXPECT_NEAR(s.x[0], c.x1, 1e-9) << c.what;
    EXPECT_NEAR(s.y[0], c.y1, 1e-9) << c.what;
    EXPECT_NEAR(s.x[1], c.x2, 1e-9) << c.what;
    EXPECT_NEAR(s.y[1], c.y2, 1e-9) << c.what;
    EXPECT_EQ(s.col[0], c.col1) << c.what;
    EXPECT_EQ(s.row[0], c.row1) << c.what;
    EXPECT_EQ(s.col[1], c.col2) << c.what;
    EXPECT_EQ(s.row[1], c.row2) << c.what;
    EXPECT_EQ(cap.text(), "") << c.what;
  }
}

// With no part of the segment in the extent, -9999 as column and row is the only sign of it, since
// the coordinates stay as they were and nothing is printed.
TEST(ClipLine, SegmentsOutsideTheExtentAreLeftAsTheyWere) {
  const GRID_HEADER h = ten_by_ten();
  const std::vector<LINESEGMENT_TYPE> cases = {
      segment(-50, 200, 200, 150),  // its line misses the extent
      segment(-50, -10, -20, 20),   // its line crosses the extent, the segment does not
      segment(120, 25, 120, 60),    // vertical, east of the grid
      segment(40, 120, 40, 200),    // vertical, north of the grid, in line with it
      segment(-5, -5, -5, -5),      // a single point
  };
  for (const LINESEGMENT_TYPE& in : cases) {
    ConsoleCapture cap;
    LINESEGMENT_TYPE s = in;
    h.clipLine(s);
    for (int i = 0; i < 2; ++i) {
      // Compared exactly, unlike the clipped ends above, because no arithmetic may have touched
      // these values.
      EXPECT_EQ(s.x[i], in.x[i]);
      EXPECT_EQ(s.y[i], in.y[i]);
      EXPECT_EQ(s.col[i], -9999);
      EXPECT_EQ(s.row[i], -9999);
    }
    EXPECT_EQ(cap.text(), "");
  }
}

}  // namespace
}  // namespace kestrand
