/*
 * Checks delineateBasinD8, which paints a value into every grid cell whose D8 path reaches a pour
 * point and reports the bounding box of the result. Small direction layers come from make_dem and
 * zeroed target grids from make_basin; the outcome is compared with hand-worked cells or with
 * reference_basin, a separate path-following solution. The function reports failure through
 * dem.status and console lines, so the tests read the status after a call and capture the console
 * where messages are expected. Columns and rows count from 1, with row 1 in the north.
 */
#include "dem/basins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// A DEM frame with its D8 layer given row by row (northern row first), 10 m cells from (0, 0).
void make_dem(DEM_TYPE& dem, const std::vector<std::vector<int>>& codes) {
  // The first row sets the column count, so codes must not be empty and its rows must have equal
  // length.
  const int nrows = static_cast<int>(codes.size());
  const int ncols = static_cast<int>(codes[0].size());
  // The header has to be set before CreateGrid, which takes the D8 grid's frame from the DEM.
  dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
  CreateGrid(dem.D8, {.templateHeader = &dem});
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) dem.D8.val(c, r) = codes[r - 1][c - 1];
}

void make_basin(const DEM_TYPE& dem, I4GRID_TYPE& basin, bool onDisk = false) {
  // Unpainted cells stay 0, which is why the tests paint with nonzero values.
  CreateGrid(basin, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = onDisk});
  // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
  ASSERT_EQ(basin.status, 0);
}

// Reads through ExtractI4Row instead of the cells vector, so it also serves a grid kept on disk.
// The rows are joined from north to south, the same order as cells in memory.
std::vector<std::int32_t> cells_of(const I4GRID_TYPE& g) {
  std::vector<std::int32_t> all;
  for (int r = 1; r <= g.nrows; ++r) {
    std::vector<std::int32_t> row;
    ExtractI4Row(g, r, row);
    all.insert(all.end(), row.begin(), row.end());
  }
  return all;
}

// The plain reference: a cell belongs to the basin when its D8 path reaches the pour point. Each
// path is followed until it meets a cell already decided, leaves the grid, ends or loops.
std::vector<bool> reference_basin(const I4GRID_TYPE& d8, int pc, int pr) {
  enum : char { kUnknown, kIn, kOut, kOnPath };
  std::vector<char> state(static_cast<size_t>(d8.ncols) * d8.nrows, kUnknown);
  // Deciding the pour point first ends paths there and means its own direction is never followed.
  // It must lie inside the grid, since the index is used unchecked. With codes 1 1 1 1 -1 and pour
  // point (3,1), the path from (1,1) takes cells 1 and 2 and then meets kIn, while the path from
  // (4,1) takes 4 and 5 and ends as kOut.
  state[static_cast<size_t>(flat_index(d8, pc, pr))] = kIn;
  std::vector<size_t> path;
  for (int r = 1; r <= d8.nrows; ++r) {
    for (int c = 1; c <= d8.ncols; ++c) {
      path.clear();
      int cc = c, rr = r;
      // Meeting a decided cell is the one exit that can change this; a loop, a cell without
      // direction and the grid edge all leave the path outside the basin.
      char result = kOut;
      while (true) {
        const size_t i = static_cast<size_t>(flat_index(d8, cc, rr));
        if (state[i] == kIn || state[i] == kOut) {
          result = state[i];
          break;
        }
        // Meeting a cell of the current path means a loop that misses the pour point, because the
        // pour point is already kIn.
        if (state[i] == kOnPath) break;
        state[i] = kOnPath;
        path.push_back(i);
        const int k = d8.val(cc, rr);
        // Also keeps k within the step tables before it is used as an index.
        if (k < 1 || k > 8) break;
        cc += kD8ColStep[k];
        rr += kD8RowStep[k];
        if (!d8.inside(cc, rr)) break;
      }
      // Settling the whole path at once means a cell is walked only once, so the work grows with
      // the number of cells, not with path length times cells.
      for (size_t i : path) state[i] = result;
    }
  }
  std::vector<bool> in(state.size());
  for (size_t i = 0; i < state.size(); ++i) in[i] = state[i] == kIn;
  return in;
}

// E = 1, N = 3, W = 5, S = 7, none = -1.
const std::vector<std::vector<int>> kTwoBasins = {
    {7, 7, 6, -1, 5},
    {1, 7, 5, 3, 3},
    {1, 1, 7, 3, 4},
    {3, 3, -1, 1, 3},
};

TEST(DelineateBasinD8, PaintsExactlyTheCellsDrainingToThePourPoint) {
  DEM_TYPE dem;
  make_dem(dem, kTwoBasins);
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  BasinExtent extent;
  // The pour point (3,3) drains south into (3,4), which must stay 0. The basin is the 11 cells of
  // columns 1 to 3 without that one.
  delineateBasinD8(dem, basin, 4, std::nullopt, std::nullopt, 3, 3, &extent);
  ASSERT_EQ(dem.status, 0);
  const std::vector<bool> want = reference_basin(dem.D8, 3, 3);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(basin.cells[i], want[i] ? 4 : 0) << i;
  // These starting values lose to any real column or row, so the box comes purely from painted
  // cells.
  int cmin = INT_MAX, cmax = 0, rmin = INT_MAX, rmax = 0;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c)
      if (basin.val(c, r) == 4) {
        cmin = std::min(cmin, c), cmax = std::max(cmax, c), rmin = std::min(rmin, r),
        rmax = std::max(rmax, r);
      }
  EXPECT_EQ(extent.colMin, cmin);
  EXPECT_EQ(extent.colMax, cmax);
  EXPECT_EQ(extent.rowMin, rmin);
  EXPECT_EQ(extent.rowMax, rmax);
}

TEST(DelineateBasinD8, MatchesThePlainReferenceOnRandomGrids) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    // Sizes from 1 include single-row and single-column grids. The standard fixes the engine's
    // sequence but not that of the distributions, so a reported seed gives the same grid only with
    // the same standard library.
    std::uniform_int_distribution<int> size(1, 64), code(0, 8);
    const int nc = size(rng), nr = size(rng);
    std::vector<std::vector<int>> codes(static_cast<size_t>(nr), std::vector<int>(static_cast<size_t>(nc)));
    // Odd seeds draw directions freely, which readily produces loops and paths off the grid; even
    // seeds produce orderly drainage.
    if (seed % 2 == 1) {
      for (auto& row : codes)
        for (int& k : row) {
          k = code(rng);
          if (k == 0) k = -1;
        }
    } else {
      // Steepest descent on a tilted, rough surface: large branching basins without cycles.
      std::uniform_real_distribution<double> tilt(-1.0, 1.0), rough(0.0, 1.5);
      const double tc = tilt(rng), tr = tilt(rng);
      std::vector<double> z(static_cast<size_t>(nc) * static_cast<size_t>(nr));
      for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) z[static_cast<size_t>(r * nc + c)] = tc * c + tr * r + rough(rng);
      for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
          int best = -1;
          double low = z[static_cast<size_t>(r * nc + c)];
          for (int d = 1; d <= 8; ++d) {
            const int cc = c + kD8ColStep[static_cast<size_t>(d)],
                      rr = r + kD8RowStep[static_cast<size_t>(d)];
            if (cc < 0 || cc >= nc || rr < 0 || rr >= nr) continue;
            // The strict comparison makes every step go downhill, which rules out loops. A cell
            // with no lower neighbour keeps -1, and neighbours beyond the edge were skipped, so
            // these paths end inside the grid.
            if (z[static_cast<size_t>(rr * nc + cc)] < low) {
              low = z[static_cast<size_t>(rr * nc + cc)];
              best = d;
            }
          }
          codes[static_cast<size_t>(r)][static_cast<size_t>(c)] = best;
        }
    }
    DEM_TYPE dem;
    make_dem(dem, codes);
    const int pc = std::uniform_int_distribution<int>(1, nc)(rng);
    const int pr = std::uniform_int_distribution<int>(1, nr)(rng);
    I4GRID_TYPE basin;
    make_basin(dem, basin);
    ConsoleCapture cap;
    BasinExtent extent;
    delineateBasinD8(dem, basin, 9, std::nullopt, std::nullopt, pc, pr, &extent);
    // Does the pour point's own path come back to it?
    const int k = dem.D8.val(pc, pr);
    bool cycle = false;
    if (k >= 1) {
      const int dc = pc + kD8ColStep[k], dr = pr + kD8RowStep[k];
      // The reference never follows the pour point's own direction, so finding the next cell
      // downstream in the basin means the path returns. The inside test must come first, as it
      // guards the index. For codes 1 5 5 and pour point (1,1), the next cell (2,1) flows back, so
      // this is a cycle.
      cycle = dem.D8.inside(dc, dr) &&
              reference_basin(dem.D8, pc, pr)[static_cast<size_t>(flat_index(dem.D8, dc, dr))];
    }
    if (cycle) {
      EXPECT_EQ(dem.status, -1) << "seed " << seed;
      // A detected cycle must leave the grid untouched, with no partly painted basin.
      for (std::int32_t v : basin.cells) ASSERT_EQ(v, 0) << "seed " << seed;
      continue;
    }
    ASSERT_EQ(dem.status, 0) << "seed " << seed;
    const std::vector<bool> want = reference_basin(dem.D8, pc, pr);
    // The pour point always belongs to its basin, so the box can start there.
    BasinExtent box{pc, pc, pr, pr};
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(basin.cells[i], want[i] ? 9 : 0) << "seed " << seed << " " << i;
      if (!want[i]) continue;
      // Turns a flat index into column and row counted from 1: with nc = 5, index 7 gives column
      // 3, row 2.
      const int c = static_cast<int>(i % static_cast<size_t>(nc)) + 1,
                r = static_cast<int>(i / static_cast<size_t>(nc)) + 1;
      box = {std::min(box.colMin, c), std::max(box.colMax, c), std::min(box.rowMin, r),
             std::max(box.rowMax, r)};
    }
    EXPECT_EQ(std::tie(extent.colMin, extent.colMax, extent.rowMin, extent.rowMax),
              std::tie(box.colMin, box.colMax, box.rowMin, box.rowMax))
        << "seed " << seed;
  }
}

TEST(DelineateBasinD8, ScratchFileGridsGiveTheSameBasin) {
  testing::TempDir scratch;
  int status = -1;
  // The scratch file is opened before the on-disk grid is created. The status starts at -1, so a 0
  // shows that the call really set it.
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  DEM_TYPE dem;
  make_dem(dem, kTwoBasins);
  I4GRID_TYPE inMemory, onDisk;
  make_basin(dem, inMemory);
  make_basin(dem, onDisk, true);
  BasinExtent e1, e2;
  delineateBasinD8(dem, inMemory, 3, std::nullopt, std::nullopt, 4, 1, &e1);
  ASSERT_EQ(dem.status, 0);
  delineateBasinD8(dem, onDisk, 3, std::nullopt, std::nullopt, 4, 1, &e2);
  ASSERT_EQ(dem.status, 0);
  // Without this the comparison could pass on two grids that are both in memory.
  ASSERT_TRUE(onDisk.onDisk);
  onDisk.setRowAccess();
  EXPECT_EQ(cells_of(onDisk), inMemory.cells);
  EXPECT_EQ(e1.colMin, e2.colMin);
  EXPECT_EQ(e1.rowMax, e2.rowMax);
  DestroyGrid(onDisk);
  // Comes after the grid is destroyed and clears the shared state, so the scratch setup does not
  // carry over into later tests.
  utilities_state().reset();
}

TEST(DelineateBasinD8, NestedPourPointPaintedSecondWins) {
  // One path from west to east along the single row: (5,1) is the outlet.
  DEM_TYPE dem;
  make_dem(dem, {{1, 1, 1, 1, -1}});
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  delineateBasinD8(dem, basin, 1, std::nullopt, std::nullopt, 5, 1);
  // The first call paints all five cells 1; the second overwrites columns 1 to 3, so existing
  // nonzero values do not stop the painting.
  delineateBasinD8(dem, basin, 2, std::nullopt, std::nullopt, 3, 1);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{2, 2, 2, 1, 1}));
}

TEST(DelineateBasinD8, PourPointInTheMiddlePaintsOnlyUpstream) {
  DEM_TYPE dem;
  make_dem(dem, {{1, 1, 1, 1, -1}, {3, -1, 3, 3, 3}});
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  BasinExtent extent;
  // In row 2, (1,2) and (3,2) flow north into the path at or above the pour point. (4,2) and (5,2)
  // join it further downstream and stay 0.
  delineateBasinD8(dem, basin, 5, std::nullopt, std::nullopt, 3, 1, &extent);
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{5, 5, 5, 0, 0, 5, 0, 5, 0, 0}));
  EXPECT_EQ(extent.colMin, 1);
  EXPECT_EQ(extent.colMax, 3);
  EXPECT_EQ(extent.rowMin, 1);
  EXPECT_EQ(extent.rowMax, 2);
}

TEST(DelineateBasinD8, LonePourPointGivesItsOwnCellAsExtent) {
  DEM_TYPE dem;
  make_dem(dem, {{-1, 5, 5}, {3, 3, 3}});
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  // Starts with a stale box on purpose: if the call merely widened it, colMin and rowMin would
  // remain 1.
  BasinExtent extent{1, 1, 1, 1};
  delineateBasinD8(dem, basin, 8, std::nullopt, std::nullopt, 3, 2, &extent);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 8}));
  EXPECT_EQ(extent.colMin, 3);
  EXPECT_EQ(extent.colMax, 3);
  EXPECT_EQ(extent.rowMin, 2);
  EXPECT_EQ(extent.rowMax, 2);
}

TEST(DelineateBasinD8, PourPointByMapCoordinates) {
  DEM_TYPE dem;
  make_dem(dem, {{1, 1, 1, 1, -1}});
  // Column 5 would paint all five cells, so the three painted below show that the coordinates
  // decided.
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  // x = 25 lies in column 3; a column given alongside x is ignored.
  delineateBasinD8(dem, basin, 6, 25.0, 5.0, 5, 1);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{6, 6, 6, 0, 0}));
}

TEST(DelineateBasinD8, PourPointOutsideTheGridPaintsTheCellsDrainingTowardsIt) {
  DEM_TYPE dem;
  make_dem(dem, {{1, 1, 1}, {3, 3, 5}});
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  ConsoleCapture cap;
  BasinExtent extent;
  delineateBasinD8(dem, basin, 2, std::nullopt, std::nullopt, 4, 1, &extent);
  // The pour point's own cell cannot be written, which prints the message below but does not fail
  // the call.
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetI4Cell in Grid_Module", " Location out of range"}));
  // (3,1) flows east into (4,1); the other cells reach (3,1) through (2,1).
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{2, 2, 2, 2, 2, 2}));
  // The extent includes the pour point itself, so it reaches column 4 of a 3-column grid. Code
  // that uses it for indexing has to allow for that.
  EXPECT_EQ(extent.colMax, 4);
  EXPECT_EQ(extent.colMin, 1);
}

TEST(DelineateBasinD8, CycleThroughThePourPointFails) {
  DEM_TYPE dem;
  make_dem(dem, {{1, 5, 5}});
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  ConsoleCapture cap;
  delineateBasinD8(dem, basin, 3, std::nullopt, std::nullopt, 1, 1);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: delineateBasinD8 in DEM_module",
                                " D8 directions form a cycle through the pour point"}));
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{0, 0, 0}));
  // A pour point upstream of the cycle is painted as usual.
  delineateBasinD8(dem, basin, 3, std::nullopt, std::nullopt, 3, 1);
  // The status returns to 0 although the previous call left -1, so it reflects the latest call.
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{0, 0, 3}));
}

TEST(DelineateBasinD8, MissingArgumentsAndMismatchedGridsAreReported) {
  DEM_TYPE dem;
  make_dem(dem, {{1, -1}});
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  I4GRID_TYPE wrong;
  CreateGrid(wrong, {.ncols = 3, .nrows = 1, .xmin = 0.0, .ymin = 0.0, .cellsize = 10.0});
  I4GRID_TYPE absent;
  // Partial input is rejected even when the other pair is complete: the first case has a valid
  // column and row, but x without y still fails. The second gives only y and row and counts as no
  // pour point at all. The last two use a 3-column grid against a 2-column DEM and a grid that was
  // never created.
  struct Case {
    std::optional<double> x, y;
    std::optional<int> col, row;
    I4GRID_TYPE* grid;
    const char* message;
  } cases[] = {
      {5.0, std::nullopt, 1, 1, &basin, "Need both x and y arguments"},
      {std::nullopt, 5.0, std::nullopt, 1, &basin, "Pour point not specified"},
      {std::nullopt, std::nullopt, 1, std::nullopt, &basin, "Need both column and row arguments"},
      {std::nullopt, std::nullopt, 1, 1, &wrong, "Basin grid does not match the DEM frame"},
      {std::nullopt, std::nullopt, 1, 1, &absent, "Basin grid does not match the DEM frame"},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    // Cleared for every case, so that the -1 comes from this call and not from the one before.
    dem.status = 0;
    delineateBasinD8(dem, *c.grid, 1, c.x, c.y, c.col, c.row);
    EXPECT_EQ(dem.status, -1) << c.message;
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: delineateBasinD8 in DEM_module", std::string(" ") + c.message}));
  }
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{0, 0}));
}

TEST(DelineateBasinD8, GetD8FailureIsReported) {
  DEM_TYPE dem;
  dem.SetHeader(2, 1, 0.0, 0.0, 10.0);
  // No D8 grid is created here, so the layer has to be obtained during the call, and the directory
  // does not exist.
  dem.path = "/nonexistent-kestrand-dir/";
  dem.DEMID = "1";
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  ConsoleCapture cap;
  BasinExtent extent{1, 2, 1, 1};
  delineateBasinD8(dem, basin, 1, std::nullopt, std::nullopt, 1, 1, &extent);
  EXPECT_EQ(dem.status, -1);
  const Lines lines = cap.lines();
  // Guards the iterator arithmetic below. Only the last three lines are compared, since the
  // failing D8 step may print its own lines first.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"", " ERROR: delineateBasinD8 in DEM_module", " GetD8 failed"}));
  EXPECT_EQ(basin.cells, (std::vector<std::int32_t>{0, 0}));
  // The extent was emptied before the D8 layer was asked for.
  EXPECT_EQ(extent.colMin, INT_MAX);
  EXPECT_EQ(extent.colMax, 0);
  EXPECT_EQ(extent.rowMin, INT_MAX);
  EXPECT_EQ(extent.rowMax, 0);
}

// One flow path through every cell: odd rows run east, even rows west, each row's end turns south.
void make_serpentine(DEM_TYPE& dem, int n) {
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGrid(dem.D8, {.templateHeader = &dem});
  for (int r = 1; r <= n; ++r) {
    std::int32_t* row = dem.D8.rowData(r);
    const bool east = r % 2 == 1;
    for (int c = 1; c <= n; ++c) row[c - 1] = east ? 1 : 5;
    // For n = 4, row 1 runs east to (4,1), turns south, and row 2 runs west to (1,2). The last
    // row's end also points south, off the grid, until the caller changes it.
    row[east ? n - 1 : 0] = 7;
  }
}

TEST(DelineateBasinD8, SerpentinePathOfSixteenMillionCellsNeedsNoDeepStack) {
  // A walk that recursed once per cell would nest 16 million calls here. The DEM layer and the
  // basin take about 64 MB each.
  constexpr int n = 4000;
  DEM_TYPE dem;
  make_serpentine(dem, n);
  // The path's last cell is the outlet: (1, n) for an even n.
  dem.D8.val(1, n) = -1;
  I4GRID_TYPE basin;
  make_basin(dem, basin);
  BasinExtent extent;
  delineateBasinD8(dem, basin, 1, std::nullopt, std::nullopt, 1, n, &extent);
  ASSERT_EQ(dem.status, 0);
  std::int64_t painted = 0;
  for (std::int32_t v : basin.cells) painted += v == 1;
  EXPECT_EQ(painted, static_cast<std::int64_t>(n) * n);
  EXPECT_EQ(extent.colMin, 1);
  EXPECT_EQ(extent.colMax, n);
  EXPECT_EQ(extent.rowMin, 1);
  EXPECT_EQ(extent.rowMax, n);
}

}  // namespace
}  // namespace kestrand
