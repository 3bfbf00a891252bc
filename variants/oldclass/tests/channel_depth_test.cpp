/*
 * Checks that `LowerElev` subtracts positive depths from cells with data and that `RaiseElev` adds
 * them back from the same depth grid. One test compares 1200 random cells, the other three chosen
 * ones.
 */
#include "variants/oldclass/channel_depth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

TEST(OlderChannelDepth, LowerThenRaiseRestoresEachCell) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> z(100.0f, 2000.0f), d(-1.0f, 3.0f);
  DEM_TYPE dem;
  test_support::frame_dem(dem, 40, 30);
  std::vector<float> elev(1200), depth(1200);
  for (size_t i = 0; i < elev.size(); ++i) {
    elev[i] = z(rng);
    // Zero and negative depths are mixed in because both must leave their cell unchanged.
    depth[i] = i % 5 == 0 ? 0.0f : d(rng);
  }
  elev[3] = -9999.0f;  // nodata stays
  depth[3] = 2.0f;
  test_support::memory_layer(dem, dem.elev, elev);
  R4GRID_TYPE chan;
  test_support::memory_layer(dem, chan, depth);
  LowerElev(dem, chan);
  for (size_t i = 0; i < elev.size(); ++i) {
    const float expected = depth[i] > 0.0f && elev[i] > -9999.0f ? elev[i] - depth[i] : elev[i];
    EXPECT_EQ(dem.elev.cells[i], expected) << i;
  }
  RaiseElev(dem, chan);
  // Subtracting and adding back each round to float, so a cell may miss its start by about one
  // unit in the last place; 1.2e-7 is just above float epsilon.
  for (size_t i = 0; i < elev.size(); ++i)
    EXPECT_NEAR(dem.elev.cells[i], elev[i], std::fabs(elev[i]) * 1.2e-7f) << i;
  DestroyGrid(chan);
}

TEST(OlderChannelDepth, ChangedCellsAndCellsDugToNodata) {
  DEM_TYPE dem;
  test_support::frame_dem(dem, 3, 1);
  // -9998 is still above the -9999 limit, so the third cell is lowered: -9998 - 4 = -10002.
  test_support::memory_layer(dem, dem.elev, {10.0f, 5.0f, -9998.0f});
  R4GRID_TYPE chan;
  test_support::memory_layer(dem, chan, {2.0f, 1.0f, 4.0f});
  LowerElev(dem, chan);
  EXPECT_EQ(dem.elev.cells, (std::vector<float>{8.0f, 4.0f, -10002.0f}));
  dem.elev.val(2, 1) = 6.0f;  // raised in between (a depression fill)
  RaiseElev(dem, chan);
  // The depth goes onto the new elevation; a cell dug below nodata is not raised back.
  EXPECT_EQ(dem.elev.cells, (std::vector<float>{10.0f, 7.0f, -10002.0f}));
  DestroyGrid(chan);
}

}  // namespace
}  // namespace kestrand::oldclass
