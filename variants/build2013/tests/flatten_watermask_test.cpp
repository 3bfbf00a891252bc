#include "variants/build2013/flatten_watermask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "grid/raster_reader.h"
#include "platform/paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"

namespace kestrand::build2013 {
namespace {

using testing::ConsoleCapture;
using testing::SyntheticDem;
using testing::TempDir;
using Lines = std::vector<std::string>;

// A frame of `ncols` x `nrows` 10 m cells at (500, 700).
SyntheticDem frame(int ncols, int nrows) {
  SyntheticDem d;
  d.ncols = ncols;
  d.nrows = nrows;
  d.cellsize = 10.0;
  d.xll = 500.0;
  d.yll = 700.0;
  return d;
}

// Writes elev_t and the mask "water" in `dir` and points `dem` at them.
void setup(const TempDir& dir, DEM_TYPE& dem, const SyntheticDem& d, const std::vector<float>& elev,
           const std::vector<float>& mask, const SyntheticDem* maskFrame = nullptr) {
  testing::write_layer_flt(dir.file("elev_t"), d, elev);
  testing::write_layer_flt(dir.file("water"), maskFrame ? *maskFrame : d, mask);
  dem.path = dir.path() + "/";
  dem.DEMID = "t";
  dem.ReadDEMHeader();
  ASSERT_EQ(dem.status, 0);
}

std::vector<float> read_flattened(const TempDir& dir) {
  R4GRID_TYPE g;
  ReadGrid(g, dir.file("flattened_t"));
  EXPECT_EQ(g.status, 0);
  std::vector<float> out = g.cells;
  DestroyGrid(g);
  return out;
}

TEST(FlattenWatermask2013, ASquareLakeIsFlattenedAndWritten) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const SyntheticDem d = frame(20, 18);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(0.0f, 2.0f);
  std::vector<float> elev(360), mask(360, 0.0f);
  for (int r = 1; r <= 18; ++r) {
    for (int c = 1; c <= 20; ++c) {
      const size_t i = d.index(c, r);
      elev[i] = 100.0f + 0.5f * c + 0.3f * r + noise(rng);
      if (c >= 6 && c <= 14 && r >= 5 && r <= 13) mask[i] = 1.0f + static_cast<float>(c % 3);
    }
  }
  elev[d.index(9, 9)] = -3.0f;  // a lake cell below the floor
  mask[d.index(1, 1)] = -9999.0f;
  mask[d.index(2, 1)] = -4.0f;  // nodata and negative values are land
  TempDir dir;
  DEM_TYPE dem;
  setup(dir, dem, d, elev, mask);
  ConsoleCapture cap;
  FlattenWatermask(dem, dir.file("water"));
  ASSERT_EQ(dem.status, 0) << cap.text();
  EXPECT_EQ(cap.lines(), (Lines{" FlattenWatermask: Reading water mask"}));
  const std::vector<float> out = read_flattened(dir);
  ASSERT_EQ(out, dem.elev.cells);
  int lowered = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (mask[i] >= 1.0f) {
      EXPECT_GE(out[i], 0.01f) << i;
      if (elev[i] >= 0.01f) {
        EXPECT_LE(out[i], elev[i]) << i;  // never raised
      }
      lowered += out[i] < elev[i];
    } else {
      EXPECT_EQ(out[i], elev[i]) << i;
    }
  }
  EXPECT_GT(lowered, 40);
  EXPECT_EQ(out[d.index(9, 9)], 0.01f);
  // GDAL reads the raster on the DEM's frame.
  const auto grid = testing::gdal_aaigrid(dir.file("flattened_t.flt"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  EXPECT_NE(grid.output.find("ncols        20"), std::string::npos) << grid.output;
  EXPECT_NE(grid.output.find("xllcorner    500"), std::string::npos) << grid.output;
}

TEST(FlattenWatermask2013, AShoreOfFiveCellsIsLeftAndOneOfSixConditioned) {
  // A line of water in row 3 from column 2, elevations 10, 11, ...; east of it a land cell at 5,
  // so its eastern cell is the outlet.
  for (int length : {5, 6}) {
    const SyntheticDem d = frame(10, 5);
    std::vector<float> elev(50, 20.0f), mask(50, 0.0f);
    for (int k = 0; k < length; ++k) {
      elev[d.index(2 + k, 3)] = 10.0f + static_cast<float>(k);
      mask[d.index(2 + k, 3)] = 1.0f;
    }
    elev[d.index(2 + length, 3)] = 5.0f;
    TempDir dir;
    DEM_TYPE dem;
    setup(dir, dem, d, elev, mask);
    ConsoleCapture cap;
    FlattenWatermask(dem, dir.file("water"));
    ASSERT_EQ(dem.status, 0);
    std::vector<float> expected = elev;
    if (length == 6) {
      // Farthest first, each cell takes the least of its window: all but the outlet become 10.
      for (int k = 0; k < 5; ++k) expected[d.index(2 + k, 3)] = 10.0f;
    }
    EXPECT_EQ(read_flattened(dir), expected) << length;
  }
}

TEST(FlattenWatermask2013, AnAllLandMaskWritesTheDemUnchanged) {
  const SyntheticDem d = frame(6, 4);
  std::vector<float> elev(24);
  for (size_t i = 0; i < elev.size(); ++i) elev[i] = 40.0f + static_cast<float>(i);
  TempDir dir;
  DEM_TYPE dem;
  setup(dir, dem, d, elev, std::vector<float>(24, 0.0f));
  ConsoleCapture cap;
  FlattenWatermask(dem, dir.file("water"), true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(read_flattened(dir), elev);
}

TEST(FlattenWatermask2013, CarvingLowersTheCentreLineOfAWideLake) {
  // A flat lake of 21 x 21 cells in a 31 x 31 DEM of 10 m cells (search radius 25 cells).
  const SyntheticDem d = frame(31, 31);
  std::vector<float> elev(961, 80.0f), mask(961, 0.0f);
  for (int r = 6; r <= 26; ++r)
    for (int c = 6; c <= 26; ++c) {
      elev[d.index(c, r)] = 50.0f;
      mask[d.index(c, r)] = 1.0f;
    }
  TempDir dir;
  DEM_TYPE dem;
  setup(dir, dem, d, elev, mask);
  ConsoleCapture cap;
  FlattenWatermask(dem, dir.file("water"), true);
  ASSERT_EQ(dem.status, 0);
  const std::vector<float> out = read_flattened(dir);
  // The centre is 10 cells from the shore (distance value 11) and on the centre line: lowered by
  // 1 + 2 x (1 - 1 / 11).
  EXPECT_FLOAT_EQ(out[d.index(16, 16)], 50.0f - 1.0f - 2.0f * (1.0f - 1.0f / 11.0f));
  for (size_t i = 0; i < out.size(); ++i) {
    if (mask[i] == 0.0f) {
      EXPECT_EQ(out[i], 80.0f);
    } else {
      EXPECT_LE(out[i], 50.0f);
      EXPECT_GE(out[i], 47.0f);
      EXPECT_TRUE(out[i] == 50.0f || out[i] <= 49.0f) << i;  // lowered by at least 1 where lowered
    }
  }
}

TEST(FlattenWatermask2013, FailuresEndWithStatusMinusOneAndNoOutput) {
  const SyntheticDem d = frame(6, 6);
  const SyntheticDem small = frame(5, 6);
  TempDir dir;
  DEM_TYPE dem;
  setup(dir, dem, d, std::vector<float>(36, 10.0f), std::vector<float>(30, 1.0f), &small);
  ConsoleCapture cap;
  FlattenWatermask(dem, dir.file("water"));
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" FlattenWatermask: Reading water mask", "",
                                " ERROR: FlattenWatermask in DEM_Module", " mask size differs from DEM"}));
  EXPECT_FALSE(file_exists(dir.file("flattened_t.flt")));

  cap.clear();
  FlattenWatermask(dem, dir.file("none"));
  EXPECT_EQ(dem.status, -1);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines().back(), " ReadGrid failed for " + dir.file("none"));
}

// ---- The walk itself ----

TEST(TraceWaterRegion2013, OutletRulesAndTheFirstCellOfTheWalk) {
  // Two shore cells side by side, (3, 2) and (4, 2), each next to a land cell at 5: (4, 2) is walked
  // second but meets its 5 first (east comes first), and a later equal value never replaces it.
  R4GRID_TYPE elev;
  I4GRID_TYPE mask;
  CreateGridOptions o;
  o.ncols = 6;
  o.nrows = 4;
  o.cellsize = 1.0;
  o.initialValue = 20.0f;
  CreateGrid(elev, o);
  o.initialValue = 0.0f;
  CreateGrid(mask, o);
  mask.val(3, 2) = mask.val(4, 2) = -2;
  elev.val(3, 2) = elev.val(4, 2) = 9.0f;
  elev.val(5, 2) = 5.0f;
  elev.val(2, 3) = 5.0f;
  WaterRegion region;
  TraceWaterRegion(mask, elev, region, 3, 2, 3);
  EXPECT_EQ(region.edgeCount, 2);
  EXPECT_EQ(region.outletCol, 4);
  EXPECT_EQ(region.outletRow, 2);
  EXPECT_EQ(region.spillValue, 5.0f);
  EXPECT_EQ(mask.val(3, 2), -3);

  // A neighbour without elevation makes its shore cell an edge candidate: negative level, and the
  // lowest such shore cell wins over any low neighbour.
  elev.val(4, 1) = elev.nodata;
  elev.val(3, 2) = 8.0f;
  elev.val(3, 1) = elev.nodata;
  mask.val(3, 2) = mask.val(4, 2) = -2;
  region.reset();
  TraceWaterRegion(mask, elev, region, 3, 2, 3);
  EXPECT_EQ(region.outletCol, 3);
  EXPECT_EQ(region.spillValue, -8.0f);
  DestroyGrid(elev);
  DestroyGrid(mask);
}

}  // namespace
}  // namespace kestrand::build2013
