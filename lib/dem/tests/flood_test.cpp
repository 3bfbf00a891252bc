#include "dem/flood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dem/region_paint.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "tests/support/console_capture.h"
#include "tests/support/dem_rows.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

// A DEM whose elevation layer holds `rows` (northern row first), 10 m cells, nodata `nodata`.
void make_dem(DEM_TYPE& dem, const Rows& rows, float nodata = 0.0f, bool onDisk = false) {
  testing::dem_from_rows(dem, rows, {.gridNodata = nodata, .onDisk = onDisk});
}
using testing::rows_of;

// A seeded surface: a plane falling south plus uniform noise of `noise`, 1 to 100 and more.
Rows noisy_rows(int ncols, int nrows, unsigned seed, float noise) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, noise);
  Rows rows(static_cast<size_t>(nrows), std::vector<float>(static_cast<size_t>(ncols)));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) rows[r][c] = 1.0f + 0.1f * static_cast<float>(nrows - r) + u(rng);
  return rows;
}

// The plain reference of the flags on a grid without zero cells: a cell is painted when a path
// that never rises leads from it to a cell of the grid's outer ring (breadth first from the ring,
// up to every neighbour at least as high).
std::vector<bool> drains_to_ring(const Rows& rows) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = static_cast<int>(rows[0].size());
  std::vector<bool> in(static_cast<size_t>(ncols * nrows), false);
  std::deque<std::pair<int, int>> q;
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c)
      if (r == 0 || c == 0 || r == nrows - 1 || c == ncols - 1) {
        in[r * ncols + c] = true;
        q.push_back({c, r});
      }
  while (!q.empty()) {
    auto [c, r] = q.front();
    q.pop_front();
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        const int nc = c + dc, nr = r + dr;
        if (nc < 0 || nr < 0 || nc >= ncols || nr >= nrows || in[nr * ncols + nc]) continue;
        if (rows[nr][nc] >= rows[r][c]) {
          in[nr * ncols + nc] = true;
          q.push_back({nc, nr});
        }
      }
  }
  return in;
}

// Counts of interior data cells (magnitude above 0) strictly lower in magnitude than all eight
// neighbours, and of data cells left positive.
struct FloodCheck {
  int pits = 0;
  int positive = 0;
};
FloodCheck check_flooded(const Rows& z) {
  FloodCheck out;
  const int nrows = static_cast<int>(z.size());
  const int ncols = static_cast<int>(z[0].size());
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      if (z[r][c] > 0.0f) ++out.positive;
      if (r == 0 || c == 0 || r == nrows - 1 || c == ncols - 1 || z[r][c] == 0.0f) continue;
      const float e = std::fabs(z[r][c]);
      bool lowest = true;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
          if ((dr != 0 || dc != 0) && !(e < std::fabs(z[r + dr][c + dc]))) lowest = false;
      if (lowest) ++out.pits;
    }
  return out;
}

Lines header() {
  return {" Number of closed depressions removed by", "                          Cells      Cells",
          "    Cutting   Filling    Lowered     Raised", ""};
}

// Fresh run-wide counts, and a scratch directory for layers kept on disk.
class FloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dem_module_state().reset();
    utilities_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    dem_module_state().reset();
    utilities_state().reset();
  }
  testing::TempDir scratch;
};

// ---- FlagClosedDepressions ------------------------------------------------------------------

TEST_F(FloodTest, FlagsLeaveNoPositiveCellOnADemDrainingOutward) {
  // A cone with its peak in the middle: every cell drains to the edge.
  Rows rows(9, std::vector<float>(9));
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      rows[r][c] = 20.0f - std::hypot(static_cast<float>(c - 4), static_cast<float>(r - 4));
  DEM_TYPE dem;
  make_dem(dem, rows);
  FlagClosedDepressions(dem);
  EXPECT_EQ(dem.status, 0);
  const Rows after = rows_of(dem.elev);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_EQ(after[r][c], -rows[r][c]) << c << "," << r;
}

TEST_F(FloodTest, FlagsLeaveAPitAndTheCellsDrainingOnlyIntoItPositive) {
  // A plateau at 10 holding a bowl: pit 1 at (5, 5), ring of 2 around it, ring of 3 around that.
  Rows rows(9, std::vector<float>(9, 10.0f));
  for (int r = 2; r <= 6; ++r)
    for (int c = 2; c <= 6; ++c)
      rows[r][c] = 1.0f + static_cast<float>(std::max(std::abs(c - 4), std::abs(r - 4)));
  rows[0][3] = 11.0f;  // relief on the ring does not change what drains out
  DEM_TYPE dem;
  make_dem(dem, rows);
  FlagClosedDepressions(dem);
  EXPECT_EQ(dem.status, 0);
  const Rows after = rows_of(dem.elev);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) {
      const bool bowl = r >= 2 && r <= 6 && c >= 2 && c <= 6;
      EXPECT_EQ(after[r][c], bowl ? rows[r][c] : -rows[r][c]) << c << "," << r;
    }
}

TEST_F(FloodTest, FlagsOfALayerWithoutPositiveCellsChangeNothing) {
  const Rows rows{{0.0f, -3.0f, 0.0f}, {-1.0f, 0.0f, -2.0f}};
  DEM_TYPE dem;
  make_dem(dem, rows);
  FlagClosedDepressions(dem);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(rows_of(dem.elev), rows);
}

// Random surfaces, without zero cells and inside a frame of zero cells (the walk then follows the
// inner ring), against the plain reference; in memory and in a scratch file alike.
TEST_F(FloodTest, FlagsEqualTheReferenceOnRandomSurfaces) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const int ncols = 8 + static_cast<int>(seed * 5 % 50);
    const int nrows = 8 + static_cast<int>(seed * 11 % 50);
    const Rows rows = noisy_rows(ncols, nrows, seed, seed % 3 == 0 ? 40.0f : 3.0f);
    const std::vector<bool> expected = drains_to_ring(rows);
    for (bool framed : {false, true}) {
      Rows input = rows;
      if (framed) {
        input.insert(input.begin(), std::vector<float>(ncols, 0.0f));
        input.push_back(std::vector<float>(ncols, 0.0f));
        for (auto& row : input) {
          row.insert(row.begin(), 0.0f);
          row.push_back(0.0f);
        }
      }
      for (bool onDisk : {false, true}) {
        CellBudgetScope budget(onDisk ? std::optional<std::int64_t>(4) : std::nullopt);
        DEM_TYPE dem;
        make_dem(dem, input, 0.0f, onDisk);
        FlagClosedDepressions(dem);
        ASSERT_EQ(dem.status, 0);
        const Rows after = rows_of(dem.elev);
        const int off = framed ? 1 : 0;
        for (int r = 0; r < nrows; ++r)
          for (int c = 0; c < ncols; ++c)
            ASSERT_EQ(after[r + off][c + off] < 0.0f, expected[r * ncols + c])
                << "seed " << seed << " framed " << framed << " disk " << onDisk << " at " << c + 1 << ","
                << r + 1;
      }
    }
  }
}

// Surfaces rising away from a corner, so that one paint from the start cell takes in most of the
// grid with fronts of hundreds of cells: the paint's queue grows while it holds parts of two fronts.
TEST_F(FloodTest, FlagsEqualTheReferenceOnSurfacesPaintedInLongFronts) {
  struct Case {
    int ncols;
    int nrows;
    unsigned seed;
    float noise;
  };
  for (const Case& k : {Case{150, 90, 1, 0.0f}, Case{211, 173, 2, 0.5f}, Case{97, 260, 3, 2.0f}}) {
    std::mt19937 rng(k.seed);
    std::uniform_real_distribution<float> u(0.0f, k.noise);
    Rows rows(static_cast<size_t>(k.nrows), std::vector<float>(static_cast<size_t>(k.ncols)));
    for (int r = 0; r < k.nrows; ++r)
      for (int c = 0; c < k.ncols; ++c)
        rows[r][c] = 1.0f + std::hypot(static_cast<float>(c), static_cast<float>(r)) + u(rng);
    const std::vector<bool> expected = drains_to_ring(rows);
    DEM_TYPE dem;
    make_dem(dem, rows);
    FlagClosedDepressions(dem);
    ASSERT_EQ(dem.status, 0);
    const Rows after = rows_of(dem.elev);
    int painted = 0;
    for (int r = 0; r < k.nrows; ++r)
      for (int c = 0; c < k.ncols; ++c) {
        painted += after[r][c] < 0.0f ? 1 : 0;
        ASSERT_EQ(after[r][c] < 0.0f, expected[r * k.ncols + c])
            << k.ncols << "x" << k.nrows << " at " << c + 1 << "," << r + 1;
        ASSERT_EQ(std::fabs(after[r][c]), rows[r][c]);
      }
    if (k.noise == 0.0f) {
      EXPECT_EQ(painted, k.ncols * k.nrows);
    }
  }
}

// ---- Flood ----------------------------------------------------------------------------------

TEST_F(FloodTest, DemWithoutDepressionsPrintsFourZeros) {
  // A plane falling east: everything drains out.
  Rows rows(6, std::vector<float>(7));
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) rows[r][c] = 50.0f - static_cast<float>(c);
  DEM_TYPE dem;
  make_dem(dem, rows);
  ConsoleCapture cap;
  Flood(dem, 100.0f, 5.0f);
  EXPECT_EQ(dem.status, 0);
  Lines expected = header();
  expected.push_back("        0         0           0           0");
  expected.push_back("---------------------------------------------");
  EXPECT_EQ(cap.lines(), expected);
  const Rows after = rows_of(dem.elev);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_EQ(after[r][c], -rows[r][c]);
}

// A one-cell pit at 10 whose lowest rim cell (11, south-west of it... east here) has an open
// neighbour lower than the pit: the channel is that rim cell and that neighbour, the rim cell is
// lowered to the pit's elevation; cutting 1, lowered 2.
TEST_F(FloodTest, OneCellPitIsCutThroughItsLowestRimCell) {
  const Rows rows{{20, 20, 20, 20, 20, 20},
                  {20, 14, 13, 12, 20, 20},
                  {20, 14, 10, 11, 9, 8},
                  {20, 14, 13, 12, 20, 20},
                  {20, 20, 20, 20, 20, 20}};
  DEM_TYPE dem;
  make_dem(dem, rows);
  ConsoleCapture cap;
  Flood(dem, 100.0f, 5.0f);
  ASSERT_EQ(dem.status, 0);
  Rows expected = rows;
  for (auto& row : expected)
    for (float& v : row) v = -v;
  expected[2][3] = -10.0f;  // the rim cell, lowered to the pit
  EXPECT_EQ(rows_of(dem.elev), expected);
  EXPECT_EQ(cap.lines().at(4), "        1         0           2           0");
  const FloodCounts counts = last_flood_counts();
  EXPECT_EQ(counts.cutting, 1);
  EXPECT_EQ(counts.lowered, 2);
}

// The outlet (12, east of the depression) lies 5.5 above the pit-side cell (6.5, next to it) with
// a cut depth of 5: the depression is filled; every connected depression cell below 12 is raised
// to it and counted (5), the pit-side cell excepted. The second call of the run prints the first call's
// filling count in its total, and lowered and raised counts of its own.
TEST_F(FloodTest, DeepDepressionIsFilledAndRunCountsAccumulate) {
  const Rows rows{{30, 30, 30, 30, 30, 30, 30}, {30, 15, 14, 13, 14, 15, 30}, {30, 14, 8, 6, 6.5f, 12, 11},
                  {30, 13, 7, 5, 9, 14, 30},    {30, 15, 14, 13, 14, 15, 30}, {30, 30, 30, 30, 30, 30, 30}};
  DEM_TYPE dem;
  make_dem(dem, rows);
  {
    ConsoleCapture cap;
    Flood(dem, 100.0f, 5.0f);
    ASSERT_EQ(dem.status, 0);
    EXPECT_EQ(cap.lines().at(4), "        0         1           0           5");
  }
  Rows expected = rows;
  for (auto& row : expected)
    for (float& v : row) v = -(v < 12.0f ? 12.0f : v);
  expected[2][6] = -11.0f;  // the open cell beyond the outlet keeps its elevation
  EXPECT_EQ(rows_of(dem.elev), expected);

  // The second call on the same layer made positive again: the same depression, filled again.
  for (int r = 1; r <= dem.elev.nrows; ++r)
    for (int c = 1; c <= dem.elev.ncols; ++c) dem.elev.val(c, r) = rows[r - 1][c - 1];
  ConsoleCapture cap;
  Flood(dem, 100.0f, 5.0f);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(cap.lines().at(4), "        0         2           0           5");
}

// The pit (10) drains over its rim (11) into an open gutter falling east that first reaches the
// pit's level at the grid's edge, six cells (60 m) from the pit.
TEST_F(FloodTest, ChannelLongerThanTheCutLengthIsFilledInstead) {
  const Rows rows{{20, 20, 20, 20, 20, 20, 20, 20},
                  {20, 10, 11, 10.9f, 10.8f, 10.7f, 10.6f, 9},
                  {20, 20, 20, 20, 20, 20, 20, 20}};
  for (float cutLength : {50.0f, 60.0f}) {
    dem_module_state().reset();
    DEM_TYPE dem;
    make_dem(dem, rows);
    ConsoleCapture cap;
    Flood(dem, cutLength, 5.0f);
    ASSERT_EQ(dem.status, 0);
    const FloodCounts counts = last_flood_counts();
    if (cutLength < 55.0f) {
      EXPECT_EQ(counts.cutting, 0);
      EXPECT_EQ(counts.filling, 1);
      EXPECT_EQ(counts.raised, 0);
      EXPECT_EQ(dem.elev.val(2, 2), -11.0f);
      EXPECT_EQ(dem.elev.val(4, 2), -10.9f);
    } else {
      EXPECT_EQ(counts.cutting, 1);
      EXPECT_EQ(counts.lowered, 6);
      for (int c = 2; c <= 7; ++c) EXPECT_EQ(dem.elev.val(c, 2), -10.0f) << c;
      EXPECT_EQ(dem.elev.val(8, 2), -9.0f);
    }
  }
}

// After `Flood` every data cell is painted and no interior data cell is strictly lower than all
// its neighbours: on seeded noisy surfaces with holes of nodata, in memory and in a scratch file
// (which must give the same cells).
TEST_F(FloodTest, FloodedSurfacesHaveNoPitsAndAgreeBetweenMemoryAndDisk) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    const int n = 20 + static_cast<int>(seed * 7 % 45);
    Rows rows = noisy_rows(n, n, seed, seed % 2 == 0 ? 30.0f : 4.0f);
    std::mt19937 rng(seed + 100);
    for (int hole = 0; hole < 3; ++hole) {
      const int c0 = static_cast<int>(rng() % static_cast<unsigned>(n - 4));
      const int r0 = static_cast<int>(rng() % static_cast<unsigned>(n - 4));
      for (int r = r0; r < r0 + 3; ++r)
        for (int c = c0; c < c0 + 3; ++c) rows[r][c] = 0.0f;
    }
    Rows memoryResult;
    for (bool onDisk : {false, true}) {
      dem_module_state().reset();
      CellBudgetScope budget(onDisk ? std::optional<std::int64_t>(4) : std::nullopt);
      DEM_TYPE dem;
      make_dem(dem, rows, 0.0f, onDisk);
      ConsoleCapture cap;
      Flood(dem, seed % 3 == 0 ? 10.0f : 200.0f, seed % 4 == 0 ? 0.5f : 5.0f);
      ASSERT_EQ(dem.status, 0) << seed;
      const Rows after = rows_of(dem.elev);
      const FloodCheck check = check_flooded(after);
      EXPECT_EQ(check.pits, 0) << "seed " << seed;
      EXPECT_EQ(check.positive, 0) << "seed " << seed;
      if (!onDisk)
        memoryResult = after;
      else
        EXPECT_EQ(after, memoryResult) << "seed " << seed;
    }
  }
}

// Wide bowls with noise, each filled and drained by paints whose fronts run to hundreds of cells:
// the cells in memory, painted at flat offsets, end as those behind the cell services.
TEST_F(FloodTest, WideBowlsFloodAlikeInMemoryAndOnDisk) {
  struct Case {
    int ncols;
    int nrows;
    unsigned seed;
  };
  for (const Case& k : {Case{140, 90, 4}, Case{75, 160, 5}}) {
    std::mt19937 rng(k.seed);
    std::uniform_real_distribution<float> u(0.0f, 0.3f);
    Rows rows(static_cast<size_t>(k.nrows), std::vector<float>(static_cast<size_t>(k.ncols)));
    for (int r = 0; r < k.nrows; ++r)
      for (int c = 0; c < k.ncols; ++c)
        rows[r][c] = 1.0f +
                     std::hypot(static_cast<float>(c - k.ncols / 2), static_cast<float>(r - k.nrows / 2)) +
                     u(rng);
    Rows memoryResult;
    for (bool onDisk : {false, true}) {
      dem_module_state().reset();
      CellBudgetScope budget(onDisk ? std::optional<std::int64_t>(4) : std::nullopt);
      DEM_TYPE dem;
      make_dem(dem, rows, 0.0f, onDisk);
      ConsoleCapture cap;
      Flood(dem, 20.0f, 0.5f);
      ASSERT_EQ(dem.status, 0) << k.seed;
      EXPECT_GT(last_flood_counts().raised, k.ncols * k.nrows / 4) << k.seed;
      const Rows after = rows_of(dem.elev);
      const FloodCheck check = check_flooded(after);
      EXPECT_EQ(check.pits, 0) << k.seed;
      EXPECT_EQ(check.positive, 0) << k.seed;
      if (!onDisk)
        memoryResult = after;
      else
        EXPECT_EQ(after, memoryResult) << k.seed;
    }
  }
}

TEST_F(FloodTest, SampleDemFloodsWithoutPits) {
  DEM_TYPE dem;
  ReadGrid(dem.elev,
           std::filesystem::path(std::string(KESTRAND_TEST_DATA) + "/../../../../examples/jacksboro/elev_jb")
               .lexically_normal()
               .string());
  ASSERT_EQ(dem.elev.status, 0);
  dem.SetHeader(dem.elev.ncols, dem.elev.nrows, dem.elev.xmin, dem.elev.ymin, dem.elev.cellsize);
  // As the set-up leaves it: nodata 0, every elevation positive.
  for (float& v : dem.elev.cells) v = v == dem.elev.nodata ? 0.0f : v;
  dem.elev.nodata = 0.0f;
  ConsoleCapture cap;
  Flood(dem, 300.0f, 10.0f);
  ASSERT_EQ(dem.status, 0);
  const FloodCheck check = check_flooded(rows_of(dem.elev));
  EXPECT_EQ(check.pits, 0);
  EXPECT_EQ(check.positive, 0);
  const FloodCounts counts = last_flood_counts();
  EXPECT_GT(counts.cutting, 100);
  EXPECT_GT(counts.filling, 10);
}

// A layer whose nodata value is not 0 leaves painted cells above N, so a depression finds no
// outlet (here the search from X circles the nodata cell without coming back to X); a region of
// zero elevations next to nodata is painted once (-0.0 is not taken again); the run ends with the
// report instead of looping.
TEST_F(FloodTest, NoOutletEndsWithAberrentPixel) {
  Rows rows(5, std::vector<float>(5, 0.0f));
  rows[2][2] = -9999.0f;
  DEM_TYPE dem;
  make_dem(dem, rows, -9999.0f);
  ConsoleCapture cap;
  Flood(dem, 100.0f, 5.0f);
  EXPECT_EQ(dem.status, -1);
  Lines expected = header();
  expected.insert(expected.end(), {"", " ERROR: Flood", " Aberrent pixel"});
  EXPECT_EQ(cap.lines(), expected);
}

TEST_F(FloodTest, MissingElevationLayerIsReported) {
  DEM_TYPE dem;
  dem.SetHeader(3, 3, 0.0, 0.0, 10.0);
  ConsoleCapture cap;
  Flood(dem, 100.0f, 5.0f);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: Flood in DEM_Module", " Elevation grid not loaded"}));
}

// ---- Painting -------------------------------------------------------------------------------

// The drain rule on a plain array, for the scheme's own checks.
struct ArrayDrain {
  std::vector<float>& z;
  int ncols;
  float& at(int c, int r) { return z[static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + (c - 1)]; }
  void start(int c, int r) { at(c, r) = -std::fabs(at(c, r)); }
  float front(int c, int r) { return std::fabs(at(c, r)); }
  bool join(int c, int r, float f) {
    const float v = at(c, r);
    if (!(v >= f) || std::signbit(v)) return false;
    at(c, r) = -v;
    return true;
  }
};

// A cone of 10^7 cells painted uphill from one corner: every cell is painted, and the queue never
// holds more than two fronts (each front is an L of at most 2n cells), not the region.
TEST(PaintRegion, ConeOfTenMillionCellsNeedsMemoryOfItsFrontOnly) {
  const int n = 3163;
  std::vector<float> z(static_cast<size_t>(n) * n);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c)
      z[static_cast<size_t>(r - 1) * n + (c - 1)] =
          1.0f + std::hypot(static_cast<float>(c - 1), static_cast<float>(r - 1)) * 0.01f;
  ArrayDrain m{z, n};
  PaintQueue queue;
  ASSERT_TRUE(paint_region(queue, m, kSouthFirstOrder, PaintBounds::clamp, n, n, 1, 1));
  std::int64_t painted = 0;
  for (float v : z) painted += v < 0.0f ? 1 : 0;
  EXPECT_EQ(painted, static_cast<std::int64_t>(n) * n);
  EXPECT_LE(queue.peak(), static_cast<size_t>(4 * n + 8));
  EXPECT_LE(queue.capacity(), static_cast<size_t>(8 * n));
}

// Cells join front by front, each front in joining order, neighbours in the member's order; a cell
// on the edge clamps its outside neighbours onto itself or its neighbours and each joins once.
TEST(PaintRegion, CellsJoinOnceInFrontOrder) {
  std::vector<float> z(12, 5.0f);  // 4 x 3, all equal: everything joins
  struct Recorder : ArrayDrain {
    std::vector<CellPos>* order;
    bool join(int c, int r, float f) {
      if (!ArrayDrain::join(c, r, f)) return false;
      order->push_back({c, r});
      return true;
    }
  };
  std::vector<CellPos> joined;
  Recorder m{{z, 4}, &joined};
  PaintQueue queue;
  ASSERT_TRUE(paint_region(queue, m, kSouthFirstOrder, PaintBounds::clamp, 4, 3, 1, 1));
  // From (1,1): S (1,2), then E (2,1), SE (2,2); then from (1,2): S (1,3), SE (2,3); from (2,1):
  // E (3,1), SE (3,2); from (2,2): SE (3,3); ...
  const std::vector<CellPos> expected{{1, 2}, {2, 1}, {2, 2}, {1, 3}, {2, 3}, {3, 1},
                                      {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 3}};
  EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace kestrand
