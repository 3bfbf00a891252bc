/*
 * Tests the conversion of flow angles in radians to direction codes, first for single angles
 * through `direction_code`, then for whole grids through `GetDir`, which loads the angle layer
 * when the DEM does not hold it. The grid tests also pin who keeps that layer: `GetDir` releases
 * one it loaded itself and leaves one that was already there.
 */
#include "variants/oldclass/direction_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using test_support::Lines;
using test_support::report_lines;

constexpr float kPi = 3.14159265f;

TEST(GetDir, CodeOfEachAngle) {
  struct Case {
    float angle;
    int code;
  };
  // Each code covers pi/8 on either side of a multiple of pi/4, in the order 64, 128, 1, 2, 4, 8,
  // 16, 32, 64. The first border is about 0.392699, so 0.3927 gives 128 and 0.39 gives 64; the
  // last is about 6.676, between 6.67 and 6.8.
  const std::vector<Case> cases = {{0.0f, 64},
                                   {2.0f * kPi, 64},
                                   {kPi / 2.0f, 1},
                                   {kPi, 4},
                                   {0.3927f, 128},
                                   {0.39f, 64},
                                   {3.0f * kPi / 4.0f, 2},
                                   {5.0f * kPi / 4.0f, 8},
                                   {3.0f * kPi / 2.0f, 16},
                                   {7.0f * kPi / 4.0f, 32},
                                   {-0.001f, -1},
                                   {-9999.0f, -1},
                                   {std::nanf(""), -1},
                                   // Beyond the octant table: above 2*pi + pi/8 there is no code.
                                   {6.67f, 64},
                                   {6.8f, -1},
                                   {1.0e30f, -1}};
  for (const Case& c : cases) EXPECT_EQ(direction_code(c.angle), c.code) << c.angle;
}

TEST(GetDir, RowsOfCodesAndTheFlowAngleLayer) {
  TempDir dir;
  auto f = test_support::frame(3, 2);
  testing::write_layer_flt(dir.file("elev_t"), f, std::vector<float>(6, 1.0f));
  testing::write_layer_flt(dir.file("ang_t"), f,
                           {0.0f, kPi / 2.0f, kPi, -9999.0f, 3.0f * kPi / 2.0f, 0.3927f});
  DEM_TYPE dem;
  test_support::open_dem(dem, dir);
  I2GRID_TYPE out;
  ConsoleCapture cap;
  // Layer absent before: loaded for the call and released again.
  GetDir(dem, out);
  EXPECT_EQ(dem.status, 0);
  EXPECT_FALSE(dem.aspect.sized);
  EXPECT_EQ(out.cells, (std::vector<std::int16_t>{64, 1, 4, -1, 16, 128}));
  EXPECT_EQ(out.ncols, 3);
  EXPECT_EQ(out.xmin, 1000.0);
  EXPECT_EQ(cap.text(), "");
  // Layer present before: kept; an existing `dir` is replaced.
  dem.GetAspect();
  // The file still holds 0 for this cell, which gives 64, so the 128 expected below shows that the
  // layer in memory was used and not read again.
  dem.aspect.val(1, 1) = kPi / 4.0f;
  GetDir(dem, out);
  EXPECT_TRUE(dem.aspect.sized);
  EXPECT_EQ(out.cells[0], 128);
}

TEST(GetDir, AllNodataIsReportedAndNoFailure) {
  TempDir dir;
  auto f = test_support::frame(2, 2);
  testing::write_layer_flt(dir.file("elev_t"), f, std::vector<float>(4, 1.0f));
  // -1 and -0.5 differ from -9999, but negative angles have no code either, so all four cells
  // become -1.
  testing::write_layer_flt(dir.file("ang_t"), f, {-1.0f, -9999.0f, -0.5f, -9999.0f});
  DEM_TYPE dem;
  test_support::open_dem(dem, dir);
  I2GRID_TYPE out;
  ConsoleCapture cap;
  GetDir(dem, out);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(out.cells, (std::vector<std::int16_t>{-1, -1, -1, -1}));
  EXPECT_EQ(cap.lines(), report_lines("GetDir in DEM_module", {"Dir is all nodata"}));
  EXPECT_FALSE(dem.aspect.sized);

  // Without a flow-angle file.
  DEM_TYPE other;
  other.path = dir.path() + "/";
  // No angle file was written for this ID, while `DEMfile` names an existing elevation file, so
  // loading the angles is the step that fails.
  other.ID = "none";
  other.DEMfile = dir.file("elev_t");
  other.ReadHeader();
  cap.clear();
  GetDir(other, out);
  EXPECT_EQ(other.status, -1);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines().back(), " GetAspect failed");
  EXPECT_FALSE(other.aspect.sized);
}

}  // namespace
}  // namespace kestrand::oldclass
