#include "dem/fill_holes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/file_units.h"
#include "tests/support/console_capture.h"
#include "tests/support/dem_rows.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

constexpr float N = -9999.0f;

void make_dem(DEM_TYPE& dem, const Rows& rows, double cellsize = 10.0, bool onDisk = false) {
  testing::dem_from_rows(dem, rows, {.cellsize = cellsize, .onDisk = onDisk});
}
using testing::rows_of;

// The routine as the steps describe it, in the plainest form: each hole collected by a search over
// an explicit stack, judged, then filled or left at the marker; the marker replaced at the end.
Rows reference_fill(Rows z, float nodata, float minElev, std::int64_t maxCells) {
  const int nrows = static_cast<int>(z.size());
  const int ncols = static_cast<int>(z[0].size());
  const float M = hole_marker(nodata);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      if (!(nodata <= z[r][c] && z[r][c] <= minElev)) continue;
      std::vector<std::pair<int, int>> stack{{c, r}}, hole{{c, r}};
      z[r][c] = M;
      bool edge = false;
      float rim = 1.0e30f;
      while (!stack.empty()) {
        auto [cc, rr] = stack.back();
        stack.pop_back();
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const int nc = cc + dc, nr = rr + dr;
            if (nc < 0 || nr < 0 || nc >= ncols || nr >= nrows) {
              edge = true;
              continue;
            }
            const float v = z[nr][nc];
            if (v <= minElev && v > M) {
              z[nr][nc] = M;
              stack.push_back({nc, nr});
              hole.push_back({nc, nr});
            } else if (v > minElev) {
              rim = std::min(rim, v);
            }
          }
      }
      if (!edge && static_cast<std::int64_t>(hole.size()) < maxCells && rim < 1.0e30f)
        for (auto [hc, hr] : hole) z[hr][hc] = rim;
    }
  for (auto& row : z)
    for (float& v : row)
      if (v == M) v = nodata;
  return z;
}

class FillHolesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utilities_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
    ASSERT_EQ(status, 0);
  }
  void TearDown() override { utilities_state().reset(); }
  testing::TempDir scratch;
};

TEST_F(FillHolesTest, DefaultsPrintTheAreaActuallyUsed) {
  struct Case {
    double cellsize;
    std::int64_t maxCells;
    const char* area;
  };
  for (const Case& k :
       {Case{10.0, 10000, "1000000"}, Case{30.0, 1111, "999900"}, Case{1.0, 1000000, "1000000"}}) {
    DEM_TYPE dem;
    make_dem(dem, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, k.cellsize);
    ConsoleCapture cap;
    FillHoles(dem);
    EXPECT_EQ(dem.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{" Filling data holes in the DEM", "   nodata          = -9999.0",
                     "   min_elev        = 0.0", std::string("   max_size (sq m) = ") + k.area}));
    EXPECT_EQ(hole_max_cells(std::nullopt, k.cellsize), k.maxCells);
  }
  // A size not above 0 takes the default; below half a cell area no hole is ever small enough.
  EXPECT_EQ(hole_max_cells(-5.0f, 10.0), 10000);
  EXPECT_EQ(hole_max_cells(49.0f, 10.0), 0);
  EXPECT_EQ(hole_max_cells(50.0f, 10.0), 1);
}

TEST_F(FillHolesTest, SingleHoleTakesItsLowestNeighbour) {
  DEM_TYPE dem;
  make_dem(dem, {{9, 9, 9, 9, 9}, {9, 8, 7, 6, 9}, {9, 5, N, 4.5f, 9}, {9, 7, 7, 7, 9}, {9, 9, 9, 9, 9}});
  ConsoleCapture cap;
  FillHoles(dem);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(rows_of(dem.elev)[2][2], 4.5f);
}

TEST_F(FillHolesTest, HolesAtTheEdgeTooLargeOrWithoutRimBecomeNodata) {
  // Column 1 holds a hole touching the edge; the middle holds a hole of 2 cells and another of 1
  // cell at 0 (0 counts as missing with the default minimum elevation); cells below the marker
  // and a cell already holding the marker are left out of every hole.
  const float M = hole_marker(N);
  const float below = N - 50.0f;
  const Rows in = {{N, 9, 9, 9, 9, 9, 9},  //
                   {N, 9, N, N, 9, 0, 9},  //
                   {N, 9, 9, 9, 9, 9, 9},  //
                   {9, 9, below, 9, M, 9, 9},
                   {9, 9, 9, 9, 9, 9, 9}};
  for (float maxSize : {1000000.0f, 200.0f, 150.0f}) {
    DEM_TYPE dem;
    make_dem(dem, in);
    ConsoleCapture cap;
    FillHoles(dem, maxSize);
    ASSERT_EQ(dem.status, 0);
    const Rows out = rows_of(dem.elev);
    EXPECT_EQ(out[0][0], N);
    EXPECT_EQ(out[2][0], N);
    EXPECT_EQ(out[3][2], below);
    EXPECT_EQ(out[3][4], N);  // held the marker before the call
    // 200 square metres is 2 cells: the 2-cell hole is not below it and becomes nodata; 150 is
    // nint(1.5) = 2 as well; the default fills it.
    const float two = maxSize > 1000.0f ? 9.0f : N;
    EXPECT_EQ(out[1][2], two) << maxSize;
    EXPECT_EQ(out[1][3], two) << maxSize;
    EXPECT_EQ(out[1][5], 9.0f) << maxSize;
  }
}

TEST_F(FillHolesTest, GridWithoutValidCellsBecomesNodata) {
  DEM_TYPE dem;
  make_dem(dem, {{0, -3, 0}, {N, -1, 0}, {0, 0, -20}});
  ConsoleCapture cap;
  FillHoles(dem);
  ASSERT_EQ(dem.status, 0);
  for (const auto& row : rows_of(dem.elev))
    for (float v : row) EXPECT_EQ(v, N);
}

TEST_F(FillHolesTest, EqualsThePlainFormOnRandomDems) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 3 + static_cast<int>(rng() % 40);
    const int nrows = 3 + static_cast<int>(rng() % 40);
    std::uniform_real_distribution<float> z(-5.0f, 50.0f);
    std::bernoulli_distribution hole(0.15 + 0.05 * (seed % 5));
    Rows rows(static_cast<size_t>(nrows), std::vector<float>(static_cast<size_t>(ncols)));
    for (auto& row : rows)
      for (float& v : row) v = hole(rng) ? N : z(rng);
    const float minElev = static_cast<float>(seed % 3);
    const float maxSize = 100.0f * static_cast<float>(1 + seed % 7);
    DEM_TYPE dem;
    make_dem(dem, rows);
    ConsoleCapture cap;
    FillHoles(dem, maxSize, N, minElev);
    ASSERT_EQ(dem.status, 0);
    EXPECT_EQ(rows_of(dem.elev), reference_fill(rows, N, minElev, hole_max_cells(maxSize, 10.0)))
        << "seed " << seed;
  }
}

TEST_F(FillHolesTest, ScratchFileLayerGivesTheSameCells) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> z(1.0f, 50.0f);
  std::bernoulli_distribution hole(0.3);
  Rows rows(30, std::vector<float>(25));
  for (auto& row : rows)
    for (float& v : row) v = hole(rng) ? N : z(rng);
  DEM_TYPE mem, disk;
  make_dem(mem, rows);
  make_dem(disk, rows, 10.0, true);
  ASSERT_TRUE(disk.elev.onDisk);
  ConsoleCapture cap;
  FillHoles(mem, 500.0f);
  FillHoles(disk, 500.0f);
  ASSERT_EQ(disk.status, 0) << cap.text();
  EXPECT_EQ(rows_of(disk.elev), rows_of(mem.elev));
}

TEST_F(FillHolesTest, HoleOfAMillionCellsIsFilledWithoutRecursion) {
  // A 1000 x 1000 hole inside a ring of data: 10^6 cells, below the limit of 2 * 10^6 cell areas.
  const int n = 1002;
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGrid(dem.elev, {.templateHeader = &dem, .initialValue = N});
  for (int k = 1; k <= n; ++k) {
    dem.elev.val(k, 1) = dem.elev.val(k, n) = dem.elev.val(1, k) = dem.elev.val(n, k) =
        100.0f + static_cast<float>(k);
  }
  dem.elev.val(500, 1) = 42.0f;
  ConsoleCapture cap;
  FillHoles(dem, 2.0e6f);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.elev.val(2, 2), 42.0f);
  EXPECT_EQ(dem.elev.val(501, 501), 42.0f);
  EXPECT_EQ(dem.elev.val(n - 1, n - 1), 42.0f);
  EXPECT_EQ(dem.elev.val(500, 1), 42.0f);
  EXPECT_EQ(dem.elev.val(n, n), 100.0f + static_cast<float>(n));
  // With a limit of exactly 10^6 cell areas the hole is not below it and stays nodata.
  DEM_TYPE same;
  same.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGrid(same.elev, {.templateHeader = &same, .initialValue = N});
  for (int k = 1; k <= n; ++k)
    same.elev.val(k, 1) = same.elev.val(k, n) = same.elev.val(1, k) = same.elev.val(n, k) = 5.0f;
  FillHoles(same, 1.0e6f);
  EXPECT_EQ(same.elev.val(501, 501), N);
}

TEST_F(FillHolesTest, FloatLowestNodataKeepsLargeHolesMissing) {
  // With nodata -3.4028235e38, nodata - 1 rounds back to nodata: a marker equal to nodata would let
  // each cell of a large hole start a hole of its own and fill it from the cell filled before it,
  // smearing the rim across the whole hole. The marker lies below nodata instead.
  const float low = std::numeric_limits<float>::lowest();
  EXPECT_LT(hole_marker(low), low);
  EXPECT_EQ(hole_marker(-9999.0f), -10000.0f);
  const int n = 14;
  Rows rows(n, std::vector<float>(n, 7.0f));
  for (int r = 4; r < 12; ++r)
    for (int c = 4; c < 12; ++c) rows[r][c] = low;
  rows[1][1] = low;  // a one-cell hole of its own, filled
  DEM_TYPE dem;
  make_dem(dem, rows, 10.0);
  ConsoleCapture cap;
  FillHoles(dem, 5000.0f, low);  // 50 cells: the 64-cell hole stays missing
  ASSERT_EQ(dem.status, 0);
  const Rows out = rows_of(dem.elev);
  for (int r = 4; r < 12; ++r)
    for (int c = 4; c < 12; ++c) ASSERT_EQ(out[r][c], low) << c << "," << r;
  EXPECT_EQ(out[1][1], 7.0f);
}

TEST_F(FillHolesTest, MissingLayerIsReported) {
  DEM_TYPE dem;
  dem.SetHeader(3, 3, 0.0, 0.0, 10.0);
  ConsoleCapture cap;
  FillHoles(dem);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" Filling data holes in the DEM", "   nodata          = -9999.0",
                                "   min_elev        = 0.0", "   max_size (sq m) = 1000000", "",
                                " ERROR: FillHoles in DEM_Module", " Elevation grid not loaded"}));
}

}  // namespace
}  // namespace kestrand
