#include "variants/oldclass/water_region_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;

// A mask on the DEM's frame from rows of text: '.' land 0, 'w' water -1, 's' shore -2.
void make_mask(const DEM_TYPE& dem, I4GRID_TYPE& mask, const std::vector<std::string>& rows) {
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(mask, o);
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c) {
      const char ch = rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      mask.val(c, r) = ch == 'w' ? -1 : ch == 's' ? -2 : 0;
    }
}

TEST(OlderTraceWaterRegion, ALakeOnTheEdgeTakesItsLowestEdgeShoreCell) {
  // A lake touching the western edge; its lowest neighbour (1.0) lies just east of it, but a shore
  // cell on the edge wins: the lowest of them (12 at (1, 3)), with a negative level.
  DEM_TYPE dem;
  test_support::frame_dem(dem, 6, 5);
  // clang-format off
  test_support::memory_layer(dem, dem.elev, {
      20, 20, 20, 20, 20, 20,
      14, 13, 15,  1, 20, 20,
      12, 11, 16, 20, 20, 20,
      13, 12, 14, 20, 20, 20,
      20, 20, 20, 20, 20, 20});
  // clang-format on
  I4GRID_TYPE mask;
  make_mask(dem, mask, {"......", "sss...", "sss...", "sss...", "......"});
  WaterRegion region;
  TraceWaterRegion(dem, mask, region, 1, 2, 7);
  EXPECT_EQ(region.edgeCount, 9);
  EXPECT_EQ(region.outletCol, 1);
  EXPECT_EQ(region.outletRow, 3);
  EXPECT_EQ(region.spillValue, -12.0f);
  EXPECT_EQ((std::vector<int>{region.minCol, region.maxCol, region.minRow, region.maxRow}),
            (std::vector<int>{1, 3, 2, 4}));
  for (int r = 2; r <= 4; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(mask.val(c, r), -7);

  // Inside the grid the lowest neighbour decides, and a tie keeps the cell walked first: from
  // (3, 2) the walk goes east first, so (4, 2) meets the 5 at (5, 1) before (3, 3) meets the 5 at (2, 4).
  DEM_TYPE inner;
  test_support::frame_dem(inner, 7, 5);
  // clang-format off
  test_support::memory_layer(inner, inner.elev, {
      20, 20, 20, 20,  5, 20, 20,
      20, 20, 10, 10, 20, 20, 20,
      20, 20, 10, 10, 20, 20, 20,
      20,  5, 20, 20, 20, 20, 20,
      20, 20, 20, 20, 20, 20, 20});
  // clang-format on
  I4GRID_TYPE m2;
  make_mask(inner, m2, {".......", "..ss...", "..ss...", ".......", "......."});
  WaterRegion r2;
  TraceWaterRegion(inner, m2, r2, 3, 2, 3);
  EXPECT_EQ(r2.spillValue, 5.0f);
  EXPECT_EQ(r2.outletCol, 4);
  EXPECT_EQ(r2.outletRow, 2);
}

TEST(OlderFillpoly, AnIslandShoreTakesTheRegionsShoreCode) {
  // A lake with an island (land) in the middle: the island's shore cells (-2) are reached through
  // the lake's interior and become -r; interior water becomes +r.
  DEM_TYPE dem;
  test_support::frame_dem(dem, 9, 9);
  test_support::memory_layer(dem, dem.elev, std::vector<float>(81, 50.0f));
  dem.elev.val(5, 3) = -2.0f;  // an elevation below the floor
  I4GRID_TYPE mask;
  make_mask(dem, mask,
            {".........", ".sssssss.", ".swwwwws.", ".swsssws.", ".sws.sws.", ".swsssws.", ".swwwwws.",
             ".sssssss.", "........."});
  WaterRegion region;
  TraceWaterRegion(dem, mask, region, 2, 2, 4);
  EXPECT_EQ(region.edgeCount, 24);  // the outer shore only
  EXPECT_EQ(mask.val(4, 4), -2);    // the island's shore is not walked
  CreateGridOptions o;
  o.ncols = region.boxCols();
  o.nrows = region.boxRows();
  o.cellsize = 10.0;
  o.initialValue = 0.0f;
  R4GRID_TYPE maskElev, flowDist;
  CreateGrid(maskElev, o);
  CreateGrid(flowDist, o);
  ConsoleCapture cap;
  fillpoly(dem, mask, region, maskElev, flowDist, 2, 2, 4);
  EXPECT_EQ(cap.text(), "");
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) {
      const bool border = r == 1 || r == 9 || c == 1 || c == 9;
      const bool islandLand = c == 5 && r == 5;
      const bool outerShore = r == 2 || r == 8 || c == 2 || c == 8;
      const bool islandShore = r >= 4 && r <= 6 && c >= 4 && c <= 6;
      const std::int32_t expected = border || islandLand ? 0 : (outerShore || islandShore ? -4 : 4);
      EXPECT_EQ(mask.val(c, r), expected) << c << "," << r;
      if (border || islandLand) continue;
      EXPECT_EQ(maskElev.val(c - 1, r - 1), (c == 5 && r == 3) ? 0.01f : 50.0f);
      EXPECT_EQ(flowDist.val(c - 1, r - 1), 1.0e30f);
    }
  }
  EXPECT_EQ(maskElev.val(4, 4), 0.0f);  // the island itself is land
}

}  // namespace
}  // namespace kestrand::oldclass
