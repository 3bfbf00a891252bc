#include "dem/surface_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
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

}  // namespace
}  // namespace kestrand
