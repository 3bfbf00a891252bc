#include "variants/oldclass/watershed_extent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "dem/d8.h"
#include "tests/support/console_capture.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::SyntheticDem;
using kestrand::testing::TempDir;
using test_support::Lines;
using test_support::report_lines;

struct Extent {
  int minCol = -1, maxCol = -1, minRow = -1, maxRow = -1;
  friend bool operator==(const Extent&, const Extent&) = default;
};

// The plain rule, written out: neighbour k (S, SW, W, NW, N, NE, E, SE) of a cell drains into it
// when its angle a lies strictly inside ((k - 2) pi/4, k pi/4) (the southern one's angles above
// pi taken less 2 pi) and its share, in 32 bits, is at least 1e-6.
bool drains(int k, float angle) {
  if (angle < 0.0f) return false;
  const double pi = 3.14159265358979323846;
  double a = angle;
  if (k == 1 && angle > 3.1415927f) a -= 2.0 * pi;
  const double lower = (k - 2) * pi / 4.0, centre = (k - 1) * pi / 4.0, upper = k * pi / 4.0;
  if (!(lower < a && a < upper)) return false;
  double p = a > centre ? (upper - a) / (pi / 4.0) : (a - lower) / (pi / 4.0);
  p = std::clamp(p, 0.0, 1.0);
  return static_cast<float>(p) >= 1.0e-6f;
}

// The bounding box of every cell linked to (pc, pr) by draining steps, found breadth first.
Extent reference_extent(const SyntheticDem& d, int pc, int pr) {
  std::vector<char> seen(d.ang.size(), 0);
  std::deque<std::pair<int, int>> queue{{pc, pr}};
  seen[d.index(pc, pr)] = 1;
  Extent e{pc, pc, pr, pr};
  while (!queue.empty()) {
    const auto [c, r] = queue.front();
    queue.pop_front();
    for (int k = 1; k <= 8; ++k) {
      const int nc = c + kSouthFirstColStep[static_cast<size_t>(k)],
                nr = r + kSouthFirstRowStep[static_cast<size_t>(k)];
      if (nc < 1 || nc > d.ncols || nr < 1 || nr > d.nrows || seen[d.index(nc, nr)]) continue;
      if (!drains(k, d.ang[d.index(nc, nr)])) continue;
      seen[d.index(nc, nr)] = 1;
      e = {std::min(e.minCol, nc), std::max(e.maxCol, nc), std::min(e.minRow, nr), std::max(e.maxRow, nr)};
      queue.push_back({nc, nr});
    }
  }
  return e;
}

// A DEM whose flow-angle grid holds `ang` on the frame of `d` (in memory, or only as its file).
void make_dem(DEM_TYPE& dem, const TempDir& dir, const SyntheticDem& d, bool inMemory) {
  testing::write_layer_flt(dir.file("elev_t"), d,
                           d.elev.empty() ? std::vector<float>(d.ang.size(), 1.0f) : d.elev);
  testing::write_layer_flt(dir.file("ang_t"), d, d.ang);
  test_support::open_dem(dem, dir);
  if (inMemory) dem.GetAspect();
}

Extent run(DEM_TYPE& dem, int col, int row) {
  Extent e;
  watershed(dem, std::nullopt, std::nullopt, col, row, e.minCol, e.maxCol, e.minRow, e.maxRow);
  EXPECT_EQ(dem.status, 0);
  return e;
}

TEST(OlderWatershed, VValleyExtentsMatchTheDrainageRule) {
  for (int floorCells : {1, 3}) {
    testing::VValley v;
    v.ncols = 25;
    v.nrows = 30;
    v.floorCells = floorCells;
    const SyntheticDem d = testing::make_v_valley(v);
    for (bool inMemory : {true, false}) {
      TempDir dir;
      DEM_TYPE dem;
      make_dem(dem, dir, d, inMemory);
      ConsoleCapture cap;
      const int mid = (d.floorFirst + d.floorLast) / 2;
      for (auto [c, r] : std::vector<std::pair<int, int>>{
               {mid, 30}, {mid, 15}, {d.floorFirst, 20}, {mid - 3, 12}, {mid + 2, 1}, {1, 30}}) {
        EXPECT_EQ(run(dem, c, r), reference_extent(d, c, r)) << floorCells << " " << c << "," << r;
      }
      EXPECT_EQ(cap.text(), "");
    }
  }
  // On the one-cell floor every side cell north of the pour point reaches it.
  testing::VValley v;
  v.ncols = 25;
  v.nrows = 30;
  const SyntheticDem d = testing::make_v_valley(v);
  TempDir dir;
  DEM_TYPE dem;
  make_dem(dem, dir, d, true);
  EXPECT_EQ(run(dem, d.floorFirst, 15), (Extent{1, 25, 1, 15}));
}

TEST(OlderWatershed, SeededRandomAnglesMatchTheDrainageRule) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 6; ++trial) {
    SyntheticDem d = test_support::frame(40, 37);
    std::uniform_real_distribution<float> angle(-0.5f, 6.4f);
    d.ang.resize(40 * 37);
    for (float& a : d.ang) a = angle(rng);
    // Angles on and next to the window edges, where strictness and the share floor decide.
    const float edges[] = {0.0f, 0.7853982f, 1.5707964f, 3.1415927f, 6.2831855f, 0.78539824f, 1e-7f};
    for (size_t i = 0; i < d.ang.size(); i += 7) d.ang[i] = edges[i % 7];
    TempDir dir;
    DEM_TYPE dem;
    make_dem(dem, dir, d, trial % 2 == 0);
    std::uniform_int_distribution<int> col(1, 40), row(1, 37);
    for (int k = 0; k < 20; ++k) {
      const int c = col(rng), r = row(rng);
      EXPECT_EQ(run(dem, c, r), reference_extent(d, c, r))
          << "seed 20240611 trial " << trial << " at " << c << "," << r;
    }
  }
}

TEST(OlderWatershed, SouthernNeighbourWindowWrapsPastNorth) {
  struct Case {
    float angle;
    int maxRow;
  };
  // Pour point (2, 2); its southern neighbour (2, 3) carries the angle.
  for (const Case& c : std::vector<Case>{{6.2f, 3}, {0.1f, 3}, {0.8f, 2}, {0.7853982f, 2}, {3.0f, 2}}) {
    SyntheticDem d = test_support::frame(3, 3);
    d.ang.assign(9, -9999.0f);
    d.ang[d.index(2, 3)] = c.angle;
    TempDir dir;
    DEM_TYPE dem;
    make_dem(dem, dir, d, true);
    EXPECT_EQ(run(dem, 2, 2), (Extent{2, 2, 2, c.maxRow})) << c.angle;
  }
}

TEST(OlderWatershed, PourPointArgumentsAndPosition) {
  SyntheticDem d = test_support::frame(4, 3);
  d.ang.assign(12, -9999.0f);
  d.ang[d.index(1, 2)] = 1.5707964f;  // flows east into (2, 2)
  TempDir dir;
  DEM_TYPE dem;
  make_dem(dem, dir, d, true);
  ConsoleCapture cap;
  Extent e{7, 7, 7, 7};
  watershed(dem, 1015.0, std::nullopt, 2, 2, e.minCol, e.maxCol, e.minRow, e.maxRow);
  watershed(dem, std::nullopt, std::nullopt, 2, std::nullopt, e.minCol, e.maxCol, e.minRow, e.maxRow);
  watershed(dem, std::nullopt, std::nullopt, std::nullopt, 2, e.minCol, e.maxCol, e.minRow, e.maxRow);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(e, (Extent{7, 7, 7, 7}));
  Lines expected = report_lines("watershed in DEM_module", {"Need both x and y arguments"});
  for (const char* m : {"Need both column and row arguments", "Pour point not specified"}) {
    const Lines l = report_lines("watershed in DEM_module", {m});
    expected.insert(expected.end(), l.begin(), l.end());
  }
  EXPECT_EQ(cap.lines(), expected);
  cap.clear();

  // A position wins over a column and row: (1015, 2015) is the cell (2, 2).
  watershed(dem, 1015.0, 2015.0, 4, 1, e.minCol, e.maxCol, e.minRow, e.maxRow);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(e, (Extent{1, 2, 2, 2}));
  // A position off the DEM: both indices -9999, the mark is refused, the extent holds them.
  watershed(dem, 0.0, 0.0, std::nullopt, std::nullopt, e.minCol, e.maxCol, e.minRow, e.maxRow);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(e, (Extent{-9999, 0, -9999, 0}));
  EXPECT_EQ(cap.lines(), report_lines("SetR4Cell in Grid_Module", {"Location outside of grid extent"}));
}

TEST(OlderWatershed, TenMillionCellSerpentineRunsWithoutRecursion) {
  // One chain through every cell: odd rows flow east, even rows west, each row's last cell south.
  const int ncols = 3200, nrows = 3125;
  DEM_TYPE dem;
  dem.sized = true;
  dem.ncols = ncols;
  dem.nrows = nrows;
  dem.cellsize = 1.0;
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(dem.aspect, o);
  ASSERT_EQ(dem.aspect.status, 0);
  const float east = 1.5707964f, west = 4.712389f, south = 3.1415927f;
  for (int r = 1; r <= nrows; ++r) {
    float* row = dem.aspect.rowData(r);
    const bool odd = r % 2 == 1;
    for (int c = 0; c < ncols; ++c) row[c] = odd ? east : west;
    row[odd ? ncols - 1 : 0] = south;
  }
  const int endCol = nrows % 2 == 1 ? ncols : 1;
  Extent e;
  watershed(dem, std::nullopt, std::nullopt, endCol, nrows, e.minCol, e.maxCol, e.minRow, e.maxRow);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(e, (Extent{1, ncols, 1, nrows}));
}

}  // namespace
}  // namespace kestrand::oldclass
