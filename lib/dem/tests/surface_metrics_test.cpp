#include "dem/surface_metrics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dem/pin_gep.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/threads.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

constexpr int kCols = 12;
constexpr int kRows = 10;
constexpr double kCell = 10.0;

// A DEM on the plane z = 100 + 0.1 x (10 m cells) with one nodata cell at (1, 1), `elev` in memory.
void make_plane(DEM_TYPE& dem, double lengthScale) {
  dem.SetHeader(kCols, kRows, 0.0, 0.0, kCell);
  dem.lengthScale = lengthScale;
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) dem.elev.val(c, r) = 100.0f + 0.1f * static_cast<float>((c - 1) * kCell);
  dem.elev.val(1, 1) = -9999.0f;
}

TEST(CalcSurfaceMetrics, PlaneHasItsGradientNoCurvatureAndUnitBcontour) {
  DEM_TYPE dem;
  make_plane(dem, 30.0);
  bool doGrad = true, doPlan = true, doBcon = true;
  ConsoleCapture cap;
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon);
  EXPECT_EQ(dem.status, 0);
  EXPECT_TRUE(doGrad);
  EXPECT_TRUE(doPlan);
  EXPECT_TRUE(doBcon);
  EXPECT_EQ(cap.lines(), (Lines{"", " Calculating surface metrics"}));
  ASSERT_EQ(dem.grad.ncols, kCols);
  ASSERT_EQ(dem.bcon.nrows, kRows);
  // Interior cells: the circle of radius 15 m around a cell's point (its lower-left corner) stays
  // clear of the edge cells, which give their own value without interpolation.
  for (int r = 3; r <= kRows - 3; ++r) {
    for (int c = 4; c <= kCols - 3; ++c) {
      EXPECT_NEAR(dem.grad.val(c, r), 0.1f, 1e-5f) << c << "," << r;
      EXPECT_NEAR(dem.plan.val(c, r), 0.0f, 1e-5f) << c << "," << r;
      EXPECT_FLOAT_EQ(dem.bcon.val(c, r), 1.0f) << c << "," << r;
    }
  }
  EXPECT_EQ(dem.grad.val(1, 1), -9999.0f);
  EXPECT_EQ(dem.plan.val(1, 1), -9999.0f);
  EXPECT_EQ(dem.bcon.val(1, 1), -9999.0f);
  EXPECT_EQ(dem.grad.nodata, -9999.0f);
}

TEST(CalcSurfaceMetrics, OnlyWantedLayersAreCreated) {
  DEM_TYPE dem;
  make_plane(dem, 30.0);
  bool doGrad = false, doPlan = true, doBcon = false;
  ConsoleCapture cap;
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon);
  EXPECT_EQ(dem.status, 0);
  EXPECT_FALSE(dem.grad.exists());
  EXPECT_TRUE(dem.plan.exists());
  EXPECT_FALSE(dem.bcon.exists());
  EXPECT_FALSE(doGrad);
  EXPECT_TRUE(doPlan);
}

TEST(CalcSurfaceMetrics, NothingWantedDoesNothing) {
  DEM_TYPE dem;  // no elev, no length scale: nothing is needed
  dem.SetHeader(3, 3, 0.0, 0.0, 10.0);
  bool doGrad = false, doPlan = false, doBcon = false;
  ConsoleCapture cap;
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon, true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(CalcSurfaceMetrics, FailuresReportAndLeaveStatusMinusOne) {
  struct Case {
    const char* what;
    double lengthScale;
    bool withElev;
    const char* message;
  } cases[] = {
      {"length scale 0", 0.0, true, " Length scale not set"},
      {"negative length scale", -5.0, true, " Length scale not set"},
      {"no elevations", 30.0, false, " DEM has not been loaded"},
  };
  for (const Case& k : cases) {
    DEM_TYPE dem;
    make_plane(dem, k.lengthScale);
    if (!k.withElev) DestroyGrid(dem.elev);
    bool doGrad = true, doPlan = false, doBcon = false;
    ConsoleCapture cap;
    CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon);
    EXPECT_EQ(dem.status, -1) << k.what;
    EXPECT_FALSE(dem.grad.exists()) << k.what;
    EXPECT_EQ(cap.lines(), (Lines{"", " Calculating surface metrics", "",
                                  " ERROR: CalcSurfaceMetrics in DEM_MODULE", k.message}))
        << k.what;
  }
}

TEST(CalcSurfaceMetrics, ExistingSlopeFileIsReadWhenAskedFor) {
  TempDir dir;
  // A slope file whose values no computation would give.
  testing::write_tiny_flt(dir.file("grad_30_7"),
                          std::vector<std::vector<float>>(kRows, std::vector<float>(kCols, 0.75f)), 0.0, 0.0,
                          kCell);
  DEM_TYPE dem;
  make_plane(dem, 30.0);
  dem.gradFile = dir.file("grad_30_7");
  dem.planFile = dir.file("plan_30_7");  // no such file: computed
  bool doGrad = true, doPlan = true, doBcon = false;
  ConsoleCapture cap;
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon, true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_FALSE(doGrad);
  EXPECT_TRUE(doPlan);
  EXPECT_FALSE(doBcon);
  EXPECT_EQ(cap.lines(), (Lines{" Read existing slope file", "", " Calculating surface metrics"}));
  EXPECT_EQ(dem.grad.val(5, 5), 0.75f);
  EXPECT_NEAR(dem.plan.val(5, 5), 0.0f, 1e-5f);

  // Without `useExisting` the same layer is computed.
  doGrad = true;
  cap.clear();
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon);
  EXPECT_TRUE(doGrad);
  EXPECT_NEAR(dem.grad.val(5, 5), 0.1f, 1e-5f);
}

TEST(CalcSurfaceMetrics, BlankStoredNameIsComputed) {
  DEM_TYPE dem;
  make_plane(dem, 30.0);
  bool doGrad = true, doPlan = false, doBcon = false;
  ConsoleCapture cap;
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon, true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_TRUE(doGrad);
  EXPECT_NEAR(dem.grad.val(6, 5), 0.1f, 1e-5f);
}

TEST(CalcSurfaceMetrics, ScratchFileLayersGiveTheSameCells) {
  TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  DEM_TYPE memory;
  make_plane(memory, 30.0);
  memory.elev.val(6, 5) = 104.0f;  // a bump, so that the layers vary
  bool g = true, p = true, b = true;
  CalcSurfaceMetrics(memory, g, p, b);
  ASSERT_EQ(memory.status, 0);

  DEM_TYPE disk;
  disk.SetHeader(kCols, kRows, 0.0, 0.0, kCell);
  disk.lengthScale = 30.0;
  disk.onDisk = true;  // the layers are created in scratch files
  CreateGrid(disk.elev, {.templateHeader = &disk, .nodata = -9999.0f, .initialValue = 0.0f, .onDisk = true});
  for (int r = 1; r <= kRows; ++r)
    SetR4row(disk.elev, r, std::span<const float>(memory.elev.rowData(r), kCols));
  g = p = b = true;
  CalcSurfaceMetrics(disk, g, p, b);
  ASSERT_EQ(disk.status, 0);
  ASSERT_TRUE(disk.grad.onDisk);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      EXPECT_EQ(ExtractR4ValueColRow(disk.grad, c, r), memory.grad.val(c, r)) << c << "," << r;
      EXPECT_EQ(ExtractR4ValueColRow(disk.plan, c, r), memory.plan.val(c, r)) << c << "," << r;
      EXPECT_EQ(ExtractR4ValueColRow(disk.bcon, c, r), memory.bcon.val(c, r)) << c << "," << r;
    }
  DestroyDEM(disk);
  utilities_state().reset();
}

TEST(Contour, ReturnsBcontourOrMinusOne) {
  DEM_TYPE dem;
  make_plane(dem, 30.0);
  float b = 0.0f;
  contour(dem, 6, 5, b);
  EXPECT_FLOAT_EQ(b, 1.0f);
  contour(dem, 1, 1, b);  // nodata elevation
  EXPECT_EQ(b, -1.0f);

  DestroyGrid(dem.elev);
  ConsoleCapture cap;
  b = 0.0f;
  contour(dem, 6, 5, b);
  EXPECT_EQ(b, -1.0f);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: contour in DEM_module", " DEM has not been loaded"}));
}

TEST(Contour, AgreesWithTheLayerOnACurvedSurface) {
  // A cone: Bcontour differs from 1 and from cell to cell; `contour` and the layer use one radius.
  DEM_TYPE dem;
  dem.SetHeader(15, 15, 0.0, 0.0, 10.0);
  dem.lengthScale = 40.0;
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) {
      const double dx = c - 8, dy = r - 8;
      dem.elev.val(c, r) = static_cast<float>(500.0 - 10.0 * std::sqrt(dx * dx + dy * dy));
    }
  bool g = false, p = false, bc = true;
  CalcSurfaceMetrics(dem, g, p, bc);
  ASSERT_EQ(dem.status, 0);
  bool someDiffer = false;
  for (int r = 3; r <= 13; ++r)
    for (int c = 3; c <= 13; ++c) {
      float b = 0.0f;
      contour(dem, c, r, b);
      EXPECT_EQ(b, dem.bcon.val(c, r)) << c << "," << r;
      if (b != 1.0f) someDiffer = true;
    }
  EXPECT_TRUE(someDiffer);
}

// ---- threads ----

// A seeded DEM of 2.5 m cells in memory: a rough slope with flat plateaus, pits, nodata holes, a
// not-a-number cell and nodata along part of two edges.
void seeded_dem(DEM_TYPE& dem, unsigned seed, int ncols, int nrows, double lengthScale) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  dem.SetHeader(ncols, nrows, 1000.0, 2000.0, 2.5);
  dem.lengthScale = lengthScale;
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      const double k = u(rng);
      float z = static_cast<float>(40.0 * std::sin(0.21 * c) + 3.0 * r + 5.0 * u(rng));
      if ((c / 7 + r / 5) % 4 == 0) z = 120.0f;    // flats
      if ((c * 13 + r * 7) % 61 == 0) z -= 30.0f;  // pits
      if (k < 0.04 || (c == 1 && r % 3 == 0) || (r == nrows && c < ncols / 3)) z = -9999.0f;
      dem.elev.val(c, r) = z;
    }
  dem.elev.val(ncols / 2, nrows / 2) = std::nanf("");
}

// The cells of a layer as bit patterns, row by row.
std::vector<std::uint32_t> layer_bits(const R4GRID_TYPE& g) {
  std::vector<std::uint32_t> bits;
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) bits.push_back(std::bit_cast<std::uint32_t>(g.val(c, r)));
  return bits;
}

struct ThreadCase {
  int ncols, nrows;
  double lengthScale;  // map units (cells of 2.5 m)
};
// Radii of 0.8, 3 and 6 cells: reflected samples, shrinking near every edge; a tall grid of many
// bands, a wide one of one band, one narrower than a group of eight.
constexpr ThreadCase kThreadCases[] = {{41, 150, 4.0}, {203, 19, 15.0}, {6, 90, 30.0}, {57, 64, 4.0}};

// The three layers, the console lines and the status at 2, 3 and 8 threads are those of one thread
// bit for bit.
TEST(CalcSurfaceMetrics, EveryThreadCountGivesTheOneThreadLayersBitForBit) {
  for (unsigned seed = 1; seed <= 3; ++seed)
    for (const ThreadCase& tc : kThreadCases) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(tc.ncols) + " x " +
                   std::to_string(tc.nrows));
      auto run = [&](int threads, std::vector<std::uint32_t>(&bits)[3], Lines& lines) {
        const ThreadCountScope scope(threads, true);
        DEM_TYPE dem;
        seeded_dem(dem, seed, tc.ncols, tc.nrows, tc.lengthScale);
        bool g = true, p = true, b = true;
        ConsoleCapture cap;
        CalcSurfaceMetrics(dem, g, p, b);
        lines = cap.lines();
        EXPECT_EQ(dem.status, 0);
        EXPECT_EQ(dem.elev.status, 0);
        bits[0] = layer_bits(dem.grad);
        bits[1] = layer_bits(dem.plan);
        bits[2] = layer_bits(dem.bcon);
      };
      std::vector<std::uint32_t> one[3];
      Lines oneLines;
      run(1, one, oneLines);
      int measured = 0;
      for (std::uint32_t v : one[2]) measured += v != std::bit_cast<std::uint32_t>(-9999.0f) ? 1 : 0;
      EXPECT_GT(measured, 0);
      for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::uint32_t> many[3];
        Lines lines;
        run(threads, many, lines);
        EXPECT_EQ(lines, oneLines);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(many[k], one[k]) << "layer " << k;
      }
    }
}

// The Bcontour layer of the GEP set-up and the elevations' status it leaves at 2, 3 and 8 threads
// are those of one thread bit for bit.
TEST(BcontourLayer, EveryThreadCountGivesTheOneThreadLayerBitForBit) {
  for (unsigned seed = 1; seed <= 3; ++seed)
    for (const ThreadCase& tc : kThreadCases) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(tc.ncols) + " x " +
                   std::to_string(tc.nrows));
      auto run = [&](int threads, int& status) {
        const ThreadCountScope scope(threads, true);
        DEM_TYPE dem;
        seeded_dem(dem, seed, tc.ncols, tc.nrows, tc.lengthScale);
        dem.elev.status = 7;
        R4GRID_TYPE bcon;
        CreateGrid(bcon, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
        bcontour_layer(dem, bcon);
        status = dem.elev.status;
        std::vector<std::uint32_t> bits = layer_bits(bcon);
        DestroyGrid(bcon);
        return bits;
      };
      int oneStatus = 0;
      const std::vector<std::uint32_t> one = run(1, oneStatus);
      int measured = 0;
      for (std::uint32_t v : one)
        measured += v != std::bit_cast<std::uint32_t>(-1.0f) && v != std::bit_cast<std::uint32_t>(-9999.0f);
      EXPECT_GT(measured, 0);
      for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        int status = 0;
        EXPECT_EQ(run(threads, status), one);
        EXPECT_EQ(status, oneStatus);
      }
    }
}

}  // namespace
}  // namespace kestrand
