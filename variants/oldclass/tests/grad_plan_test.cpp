#include "variants/oldclass/grad_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::SyntheticDem;
using kestrand::testing::TempDir;
using test_support::Lines;
using test_support::report_lines;

// A DEM of `ncols` x `nrows` 10 m cells whose elevation at (col, row) is z(col, row), loaded.
template <typename Z>
SyntheticDem surface(int ncols, int nrows, Z z) {
  SyntheticDem d = test_support::frame(ncols, nrows);
  d.elev.resize(static_cast<size_t>(ncols * nrows));
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) d.elev[d.index(c, r)] = static_cast<float>(z(c, r));
  return d;
}

void load(DEM_TYPE& dem, const TempDir& dir, const SyntheticDem& d, float radius, bool inMemory = true) {
  testing::write_layer_flt(dir.file("elev_t"), d, d.elev);
  test_support::open_dem(dem, dir, radius);
  if (inMemory) dem.GetElev();
}

const Lines kComputed = {" Calculating slope and plan curvature", "", " Slope and plan curvature calculated"};

TEST(OlderCalcGradPlan, PlanesGiveTheirSlopeAndNoCurvature) {
  // Rising 0.3 m per 10 m eastward and 0.4 m northward (row 1 northern): gradient 0.05.
  const SyntheticDem d = surface(12, 9, [](int c, int r) { return 500.0 + 0.3 * c + 0.4 * (9 - r); });
  for (float radius : {10.0f, 30.0f}) {
    for (bool inMemory : {true, false}) {
      TempDir dir;
      DEM_TYPE dem;
      load(dem, dir, d, radius, inMemory);
      ConsoleCapture cap;
      CalcGradPlan(dem);
      ASSERT_EQ(dem.status, 0);
      EXPECT_EQ(cap.lines(), kComputed);
      for (int r = 2; r <= 8; ++r) {
        for (int c = 2; c <= 11; ++c) {
          EXPECT_NEAR(dem.grad_(c, r), 0.05f, 1e-5f) << c << "," << r;
          EXPECT_NEAR(dem.plan_(c, r), 0.0f, 1e-5f);
        }
      }
    }
  }
}

TEST(OlderCalcGradPlan, EdgeCellsTakeTheMeanOfTheirWindowInScanOrder) {
  // North-rising plane, 1 m per 10 m cell: interior gradient 0.1.
  const SyntheticDem d = surface(5, 4, [](int, int r) { return 100.0 + (4 - r); });
  TempDir dir;
  DEM_TYPE dem;
  load(dem, dir, d, 10.0f);
  ConsoleCapture cap;
  CalcGradPlan(dem);
  ASSERT_EQ(dem.status, 0);
  // (1,1): its window holds itself, (2,1), (1,2) (none yet) and (2,2) (0.1), 4 cells.
  EXPECT_FLOAT_EQ(dem.grad.val(1, 1), 0.1f / 4.0f);
  // (2,1): (1,1) was just filled; (2,2) and (3,2) are interior; 6 cells.
  EXPECT_FLOAT_EQ(dem.grad.val(2, 1), (0.025f + 0.1f + 0.1f) / 6.0f);
  EXPECT_FLOAT_EQ(dem.grad.val(3, 2), 0.1f);
  EXPECT_FLOAT_EQ(dem.plan.val(1, 1), 0.0f);
}

TEST(OlderCalcGradPlan, RadiusSetsTheSpacingAndShrinksNearEdgesAndGaps) {
  // A cubic surface rising eastward, so the gradient depends on the spacing s: with z = x^3 (x in
  // cells), (E - W) / 2d grows with s^2; every row is alike.
  const SyntheticDem d = surface(30, 30, [](int c, int) { return 1000.0 + 0.001 * c * c * c; });
  auto expected = [&d](int c, int s) {
    const double e = d.elev[d.index(c + s, 15)], w = d.elev[d.index(c - s, 15)];
    return static_cast<float>((e - w) / (2.0 * s * 10.0));
  };
  for (auto [radius, spacing] : std::vector<std::pair<float, int>>{{30.0f, 3}, {25.0f, 3}, {24.9f, 2}}) {
    TempDir dir;
    DEM_TYPE dem;
    load(dem, dir, d, radius);
    ConsoleCapture cap;
    CalcGradPlan(dem);
    EXPECT_FLOAT_EQ(dem.grad.val(15, 15), expected(15, spacing)) << radius;
    EXPECT_FLOAT_EQ(dem.grad.val(15, 2), expected(15, 1));  // row 2: one cell from the edge
    EXPECT_FLOAT_EQ(dem.grad.val(15, 3), expected(15, std::min(2, spacing)));
  }
  // A cell without data inside the stencil shrinks it: (15, 15) with (18, 18) at 0 and radius 30.
  SyntheticDem holed = d;
  holed.elev[holed.index(18, 18)] = 0.0f;
  TempDir dir;
  DEM_TYPE dem;
  load(dem, dir, holed, 30.0f);
  ConsoleCapture cap;
  CalcGradPlan(dem);
  EXPECT_FLOAT_EQ(dem.grad.val(15, 15), expected(15, 2));
  EXPECT_EQ(dem.grad.val(18, 18), -9999.0f);  // no positive elevation: never filled
}

TEST(OlderCalcGradPlan, RadiusBelowHalfACellIsRefused) {
  const SyntheticDem d = surface(4, 4, [](int c, int) { return 10.0 + c; });
  TempDir dir;
  DEM_TYPE dem;
  load(dem, dir, d, 4.9f);
  ConsoleCapture cap;
  CalcGradPlan(dem);
  EXPECT_EQ(dem.status, -1);
  EXPECT_FALSE(dem.grad.sized);
  Lines expected{" Calculating slope and plan curvature", ""};
  const Lines r = report_lines("CalcGradPlan in DEM_MODULE", {"Radius is less than cellsize"});
  expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(cap.lines(), expected);
}

TEST(OlderCalcGradPlan, ExistingFilesAreReadWhenAsked) {
  const SyntheticDem d = surface(4, 3, [](int c, int) { return 10.0 + c; });
  TempDir dir;
  testing::write_layer_flt(dir.file("grad_20_t"), d, std::vector<float>(12, 0.5f));
  testing::write_layer_flt(dir.file("plan_20_t"), d, std::vector<float>(12, -0.25f));
  DEM_TYPE dem;
  load(dem, dir, d, 10.0f);
  ConsoleCapture cap;
  CalcGradPlan(dem, true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.grad.val(2, 2), 0.5f);
  EXPECT_EQ(dem.plan.val(2, 2), -0.25f);
  EXPECT_EQ(cap.lines(), (Lines{" Read existing slope and plan curvature files"}));

  // Without the plan file both layers are computed afresh (the gradient just read is replaced).
  TempDir other;
  testing::write_layer_flt(other.file("grad_20_t"), d, std::vector<float>(12, 0.5f));
  DEM_TYPE fresh;
  load(fresh, other, d, 10.0f);
  cap.clear();
  CalcGradPlan(fresh, true);
  EXPECT_EQ(fresh.status, 0);
  EXPECT_FLOAT_EQ(fresh.grad.val(2, 2), 0.1f);
  const Lines lines = cap.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Unable to read existing slope and plan curvature files"),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), " CreateGrid in Grid_Module: Grid-to-be-created already exists"),
      lines.end());
  EXPECT_EQ(lines.back(), " Slope and plan curvature calculated");
}

}  // namespace
}  // namespace kestrand::oldclass
