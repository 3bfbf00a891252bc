#include "datatable/rasterize_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/cell_budget.h"
#include "tests/support/rasterize_test_support.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::frame;
using testing::grid_rows;
using testing::line_table;
using testing::Rows;
using testing::show;
using testing::TempDir;
using testing::zero_grid;
using Lines = std::vector<std::string>;
using CellSet = std::set<std::pair<int, int>>;

CellSet burnt(const I4GRID_TYPE& g) {
  CellSet s;
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c)
      if (ExtractI4ValueColRow(g, c, r) != 0) s.insert({c, r});
  return s;
}

// The plain integer line rule, every step walked, as a reference.
CellSet reference_line(int c0, int r0, int c1, int r1, int ncols, int nrows) {
  const bool steep = std::abs(r1 - r0) > std::abs(c1 - c0);
  long a0 = steep ? r0 : c0, b0 = steep ? c0 : r0, a1 = steep ? r1 : c1, b1 = steep ? c1 : r1;
  if (a0 > a1) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const long dx = a1 - a0, dy = std::abs(b1 - b0), step = b0 < b1 ? 1 : -1;
  long err = dx / 2, b = b0;
  CellSet s;
  for (long a = a0; a <= a1; ++a) {
    const int c = static_cast<int>(steep ? b : a), r = static_cast<int>(steep ? a : b);
    if (c >= 1 && c <= ncols && r >= 1 && r <= nrows) s.insert({c, r});
    err -= dy;
    if (err < 0) {
      b += step;
      err += dx;
    }
  }
  return s;
}

struct CellCase {
  int c0, r0, c1, r1;
  CellSet cells;
};

TEST(RasterizeSegment, BurnsTheCellsOfTheIntegerLineRule) {
  const std::vector<CellCase> cases = {
      {1, 1, 4, 2, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // not steep: the row steps after the second cell
      {4, 2, 1, 1, {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // the same piece drawn backwards
      {2, 1, 1, 4, {{2, 1}, {2, 2}, {1, 3}, {1, 4}}},  // steep: stepped along rows
      {1, 1, 3, 3, {{1, 1}, {2, 2}, {3, 3}}},          // equal extents: three diagonal cells
      {3, 3, 3, 3, {{3, 3}}},                          // both ends in one cell
  };
  for (const CellCase& k : cases) {
    I4GRID_TYPE g = zero_grid(6, 6);
    ASSERT_TRUE(rasterize_cells(k.c0, k.r0, k.c1, k.r1, 5, g));
    EXPECT_EQ(burnt(g), k.cells) << k.c0 << ',' << k.r0 << " -> " << k.c1 << ',' << k.r1;
    // Map coordinates at the cell centres give the same cells.
    I4GRID_TYPE h = zero_grid(6, 6);
    ASSERT_TRUE(RasterizeSegment(k.c0 - 0.5, 6 - k.r0 + 0.5, k.c1 - 0.5, 6 - k.r1 + 0.5, 5, h));
    EXPECT_EQ(grid_rows(h), grid_rows(g));
    EXPECT_EQ(ExtractI4ValueColRow(g, k.c0, k.r0), 5);
  }
}

TEST(RasterizeSegment, WalkOfTheGridStretchEqualsThePlainWalk) {
  // Ends far off the grid are entered in closed form; the cells must be those of the full walk.
  const unsigned seed = 20240611u;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> near(-30, 45);
  std::uniform_int_distribution<int> far(-5000, 5000);
  for (int trial = 0; trial < 3000; ++trial) {
    const bool wide = trial % 3 == 0;
    const int c0 = wide ? far(rng) : near(rng), r0 = near(rng), c1 = near(rng),
              r1 = wide ? far(rng) : near(rng);
    CellSet cells;
    for_each_line_cell(c0, r0, c1, r1, 16, 12, [&](int c, int r) {
      cells.insert({c, r});
      return true;
    });
    ASSERT_EQ(cells, reference_line(c0, r0, c1, r1, 16, 12))
        << "seed " << seed << " trial " << trial << ": " << c0 << ',' << r0 << " -> " << c1 << ',' << r1;
  }
}

// The line burn's rule walked plainly from the first end, every step: after k steps the minor
// coordinate has moved k * minor / major cells, rounded, an exact half away from the start.
CellSet reference_burn(int c0, int r0, int c1, int r1, int ncols, int nrows) {
  const bool steep = std::abs(r1 - r0) > std::abs(c1 - c0);
  const long a0 = steep ? r0 : c0, b0 = steep ? c0 : r0, a1 = steep ? r1 : c1, b1 = steep ? c1 : r1;
  const long dx = std::abs(a1 - a0), dy = std::abs(b1 - b0);
  CellSet s;
  for (long k = 0; k <= dx; ++k) {
    // the count m with |k*dy/dx - m| smallest, the larger m at a tie: 2*k*dy < (2m+1)*dx
    long m = 0;
    while (dx > 0 && 2 * k * dy >= (2 * m + 1) * dx) ++m;
    const long a = a0 + (a1 >= a0 ? k : -k), b = b0 + (b1 >= b0 ? m : -m);
    const int c = static_cast<int>(steep ? b : a), r = static_cast<int>(steep ? a : b);
    if (c >= 1 && c <= ncols && r >= 1 && r <= nrows) s.insert({c, r});
  }
  return s;
}

TEST(RasterizeSegment, BurnWalkOfTheGridStretchEqualsThePlainWalk) {
  const unsigned seed = 20261218u;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> near(-30, 45);
  std::uniform_int_distribution<int> far(-3000, 3000);
  for (int trial = 0; trial < 3000; ++trial) {
    const bool wide = trial % 3 == 0;
    const int c0 = wide ? far(rng) : near(rng), r0 = near(rng), c1 = near(rng),
              r1 = wide ? far(rng) : near(rng);
    I4GRID_TYPE g = zero_grid(16, 12);
    ASSERT_TRUE(rasterize_cells(c0, r0, c1, r1, 1, g));
    ASSERT_EQ(burnt(g), reference_burn(c0, r0, c1, r1, 16, 12))
        << "seed " << seed << " trial " << trial << ": " << c0 << ',' << r0 << " -> " << c1 << ',' << r1;
  }
}

// Pieces through cell corners and pieces with an exact half-cell tie of the line rule burn the
// cells GDAL's default burn gives: the ends go to the cells where they lie counted from the
// north-west corner, and a tie rounds away from the first end. A 40 x 30 grid of 10 m cells;
// the ends in cells from its south-west corner. The cells named in each case are GDAL's.
TEST(RasterizeSegment, CornerEndsAndHalfCellTiesBurnWhatGdalBurns) {
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    CellSet some;     // cells (column, row) the burn holds
    CellSet notSome;  // cells it does not hold
  } cases[] = {
      {"ends on cell corners",
       -3.0,
       -2.0,
       43.0,
       33.0,
       {{2, 30}, {3, 29}, {4, 28}, {5, 28}, {40, 1}},
       {{1, 30}, {2, 29}, {3, 28}, {39, 1}}},
      {"ends on cell corners, drawn backwards",
       43.0,
       33.0,
       -3.0,
       -2.0,
       {{2, 30}, {3, 29}, {40, 1}},
       {{1, 30}, {2, 29}, {39, 1}}},
      {"a half-cell tie", -5.5, 15.5, 10.3, 2.2, {{1, 20}, {2, 21}, {3, 22}, {4, 22}, {11, 28}}, {{3, 21}}},
      {"the tie drawn backwards",
       10.3,
       2.2,
       -5.5,
       15.5,
       {{1, 20}, {2, 21}, {3, 21}, {4, 22}, {11, 28}},
       {{3, 22}}},
  };
  TempDir dir;
  const GRID_HEADER f = frame(40, 30, 1000.0, 2000.0, 10.0);
  for (const Case& k : cases) {
    const auto x = [&](double cells) { return f.xmin + cells * f.cellsize; };
    const auto y = [&](double cells) { return f.ymin + cells * f.cellsize; };
    I4GRID_TYPE g;
    CreateGridOptions o;
    o.templateHeader = &f;
    o.initialValue = 0.0f;
    CreateGrid(g, o);
    ASSERT_TRUE(RasterizeSegment(x(k.x0), y(k.y0), x(k.x1), y(k.y1), 1, g)) << k.name;
    const CellSet cells = burnt(g);
    for (const auto& cell : k.some)
      EXPECT_TRUE(cells.count(cell)) << k.name << ": column " << cell.first << ", row " << cell.second;
    for (const auto& cell : k.notSome)
      EXPECT_FALSE(cells.count(cell)) << k.name << ": column " << cell.first << ", row " << cell.second;
    if (!testing::gdal_available()) continue;
    const testing::LineParts line = {{{x(k.x0), y(k.y0)}, {x(k.x1), y(k.y1)}}};
    const std::optional<Rows> gdal = testing::gdal_burn_line(dir, f, line, 1);
    ASSERT_TRUE(gdal.has_value()) << k.name;
    EXPECT_EQ(grid_rows(g), *gdal) << k.name << "\nours:\n" << show(grid_rows(g)) << "GDAL:\n" << show(*gdal);
  }
}

// Lines reaching the grid from every side burn the cells GDAL's default line burn gives on the
// same frame: an end off the grid is placed where it lies, whichever side it is on.
TEST(Rasterize, LinesEnteringFromAnySideBurnWhatGdalBurns) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  const GRID_HEADER f = frame(12, 9, 500.0, 300.0, 10.0);
  struct Case {
    const char* name;
    testing::LineParts line;
  } cases[] = {
      {"from the west", {{{471.6, 344.8}, {611.9, 369.2}}}},
      {"from the north", {{{531.4, 417.1}, {578.3, 312.6}}}},
      {"from the south-west", {{{468.1, 281.7}, {588.7, 366.2}}}},
      {"from the east", {{{656.2, 352.9}, {514.1, 321.7}}}},
      {"from the far north-west", {{{411.3, 436.8}, {566.4, 322.9}}}},
      {"zig-zag from the west", {{{493.8, 370.9}, {546.3, 399.8}, {567.0, 325.8}, {598.7, 306.4}}}},
  };
  for (const Case& k : cases) {
    LINEVECTORTYPE t = line_table({k.line});
    I4GRID_TYPE g;
    Rasterize(t, g, 1, &f);
    ASSERT_EQ(t.status, 0) << k.name;
    const std::optional<Rows> gdal = testing::gdal_burn_line(dir, f, k.line, 1);
    ASSERT_TRUE(gdal.has_value()) << k.name;
    EXPECT_EQ(grid_rows(g), *gdal) << k.name << "\nours:\n" << show(grid_rows(g)) << "GDAL:\n" << show(*gdal);
  }
}

// Pieces whose ends lie on the grid, or east or south of it, burn the cells they always burnt.
TEST(RasterizeSegment, PiecesWithEndsOnTheGridKeepTheirCells) {
  const unsigned seed = 8111u;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> x(0.0, 30.0), y(-14.0, 12.0);
  for (int trial = 0; trial < 2000; ++trial) {
    const double x0 = x(rng), y0 = y(rng), x1 = x(rng), y1 = y(rng);
    I4GRID_TYPE g = zero_grid(16, 12);
    ASSERT_TRUE(RasterizeSegment(x0, y0, x1, y1, 1, g));
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    g.GetColRow(x0, y0, c0, r0);
    g.GetColRow(x1, y1, c1, r1);
    I4GRID_TYPE h = zero_grid(16, 12);
    ASSERT_TRUE(rasterize_cells(c0, r0, c1, r1, 1, h));
    ASSERT_EQ(grid_rows(g), grid_rows(h)) << "seed " << seed << " trial " << trial;
  }
}

TEST(Rasterize, BurnValuesFollowTheIdFieldAndTheGivenValue) {
  const testing::LineParts a = {{{0.5, 4.5}, {4.5, 4.5}}};
  const testing::LineParts b = {{{0.5, 0.5}, {4.5, 0.5}}};
  const GRID_HEADER f = frame(5, 5, 0.0, 0.0, 1.0);
  struct Case {
    const char* name;
    bool withID;
    std::optional<std::int32_t> value;
    std::int32_t top, bottom;
  } cases[] = {
      {"no ID field, no value", false, std::nullopt, 1, 1},
      {"ID field, no value", true, std::nullopt, 17, 23},
      {"fixed value", true, 7, 7, 7},
      {"value 0 with ID field burns the IDs", true, 0, 17, 23},
      {"value 0 without ID field burns 1", false, 0, 1, 1},
  };
  for (const Case& k : cases) {
    LINEVECTORTYPE t = k.withID ? line_table({a, b}, {17, 23}) : line_table({a, b});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    Rasterize(t, g, k.value, &f);
    EXPECT_EQ(t.status, 0) << k.name;
    EXPECT_EQ(g.status, 0) << k.name;
    EXPECT_TRUE(cap.lines().empty()) << k.name;
    const Rows rows = grid_rows(g);
    EXPECT_EQ(rows[0], std::vector<std::int32_t>(5, k.top)) << k.name;
    EXPECT_EQ(rows[4], std::vector<std::int32_t>(5, k.bottom)) << k.name;
    EXPECT_EQ(rows[2], std::vector<std::int32_t>(5, 0)) << k.name;
  }
}

TEST(Rasterize, PartsAreBurntOnTheirOwnAndTheFirstRecordKeepsACell) {
  // Record 1 has two parts: along row 5, then along row 1; the gap (column 3, rows 2..4) stays 0.
  // Record 2 crosses record 1's parts in column 3 and keeps only the cells still 0.
  const testing::LineParts twoParts = {{{0.5, 0.5}, {2.5, 0.5}}, {{2.5, 4.5}, {4.5, 4.5}}};
  const testing::LineParts crossing = {{{2.5, 0.2}, {2.5, 4.8}}};
  LINEVECTORTYPE t = line_table({twoParts, crossing}, {1, 2});
  const GRID_HEADER f = frame(5, 5, 0.0, 0.0, 1.0);
  I4GRID_TYPE g;
  Rasterize(t, g, std::nullopt, &f);
  ASSERT_EQ(t.status, 0);
  const Rows expected = {{0, 0, 1, 1, 1},  // northern row: part 2 of record 1
                         {0, 0, 2, 0, 0},
                         {0, 0, 2, 0, 0},
                         {0, 0, 2, 0, 0},
                         {1, 1, 1, 0, 0}};
  EXPECT_EQ(grid_rows(g), expected) << show(grid_rows(g));
}

TEST(Rasterize, ShortRecordsAndLinesReachingOffTheGrid) {
  const testing::LineParts single = {{{1.5, 1.5}}};
  const testing::LineParts oneCell = {{{3.2, 3.2}, {3.4, 3.7}, {3.9, 3.1}}};
  const testing::LineParts offGrid = {{{-20.5, 0.5}, {40.5, 0.5}}};
  LINEVECTORTYPE t = line_table({single, oneCell, offGrid});
  // A template whose nodata value is 0: cells off the grid are never read, so nothing fails.
  GRID_HEADER f = frame(5, 5, 0.0, 0.0, 1.0);
  f.nodata = 0.0f;
  I4GRID_TYPE g;
  ConsoleCapture cap;
  Rasterize(t, g, 3, &f);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  const Rows expected = {{0, 0, 0, 0, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {3, 3, 3, 3, 3}};
  EXPECT_EQ(grid_rows(g), expected) << show(grid_rows(g));
}

TEST(Rasterize, FlagFieldSelectsRecords) {
  const testing::LineParts top = {{{0.5, 2.5}, {2.5, 2.5}}};
  const testing::LineParts bottom = {{{0.5, 0.5}, {2.5, 0.5}}};
  LINEVECTORTYPE t = line_table({top, bottom}, {4, 9}, {1, 0});
  const GRID_HEADER f = frame(3, 3, 0.0, 0.0, 1.0);
  I4GRID_TYPE g;
  Rasterize(t, g, std::nullopt, &f, std::nullopt, std::string("FLAG"), 0);
  ASSERT_EQ(t.status, 0);
  EXPECT_EQ(grid_rows(g), (Rows{{0, 0, 0}, {0, 0, 0}, {9, 9, 9}}));
}

TEST(Rasterize, FailuresReportAndLeaveStatusMinusOne) {
  const testing::LineParts l = {{{0.5, 0.5}, {2.5, 0.5}}};
  const GRID_HEADER f = frame(3, 3, 0.0, 0.0, 1.0);
  {
    LINEVECTORTYPE t = line_table({l});
    I4GRID_TYPE g;
    ConsoleCapture cap;
    Rasterize(t, g, std::nullopt, &f, std::nullopt, std::string("NOSUCH  "), 1);
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: Rasterize in DataTableModule", " Cannot locate flag field NOSUCH"}));
    ASSERT_TRUE(g.exists());
    EXPECT_EQ(grid_rows(g), (Rows(3, std::vector<std::int32_t>(3, 0))));
  }
  {
    LINEVECTORTYPE t = line_table({l});  // read without a grid: no frame of its own
    I4GRID_TYPE g;
    ConsoleCapture cap;
    Rasterize(t, g);
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: Rasterize in DataTableModule", " CreateGrid failed for igrid",
                                  " The line table holds no grid frame"}));
  }
}

TEST(Rasterize, TableFrameAndScratchFileGridGiveTheSameCells) {
  testing::RasterScratchDir scratch;
  ASSERT_EQ(scratch.status, 0);
  const testing::LineParts a = {{{0.5, 0.5}, {7.5, 5.5}, {2.5, 7.5}}};
  const testing::LineParts b = {{{0.2, 7.9}, {7.9, 0.1}}};
  LINEVECTORTYPE t = line_table({a, b}, {5, 6});
  t.ncols = 8;
  t.nrows = 8;
  t.cellsize = 1.0;
  I4GRID_TYPE memory;
  Rasterize(t, memory);
  ASSERT_EQ(t.status, 0);
  I4GRID_TYPE disk;
  {
    CellBudgetScope budget(std::int64_t{4});
    ConsoleCapture quiet;  // the fall-back to a scratch file warns
    Rasterize(t, disk);
  }
  ASSERT_EQ(t.status, 0);
  ASSERT_TRUE(disk.onDisk);
  EXPECT_EQ(grid_rows(disk), grid_rows(memory));
  EXPECT_EQ(ExtractI4ValueColRow(memory, 1, 8), 5);
  ConsoleCapture cap;
  DestroyGrid(disk);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(Rasterize, BufferMarksTheZoneAroundBurntCellsWithMinusOne) {
  const testing::LineParts l = {{{2.5, 2.5}, {2.5, 2.5}}};
  LINEVECTORTYPE t = line_table({l});
  const GRID_HEADER f = frame(5, 5, 0.0, 0.0, 1.0);
  I4GRID_TYPE g;
  Rasterize(t, g, std::nullopt, &f, 1.0f);
  ASSERT_EQ(t.status, 0);
  const Rows rows = grid_rows(g);
  EXPECT_EQ(rows[2][2], 1);
  EXPECT_EQ(rows[2][1], -1);
  EXPECT_EQ(rows[1][2], -1);
  EXPECT_EQ(rows[0][0], 0);
}

}  // namespace
}  // namespace kestrand
