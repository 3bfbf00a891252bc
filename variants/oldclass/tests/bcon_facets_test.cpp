#include "variants/oldclass/bcon_facets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

// A 5 x 5 DEM whose elevation at (c, r) is z(c, r).
template <typename Z>
void make(DEM_TYPE& dem, Z z) {
  test_support::frame_dem(dem, 5, 5);
  test_support::memory_layer(dem, dem.elev, {});
  for (int r = 1; r <= 5; ++r)
    for (int c = 1; c <= 5; ++c) dem.elev.val(c, r) = static_cast<float>(z(c, r));
}

TEST(OlderCalcBcon, PlanesPitsAndFlats) {
  struct Case {
    const char* name;
    float (*z)(int, int);
    float expected;
  };
  const std::vector<Case> cases = {
      {"east", [](int c, int) { return 100.0f - c; }, 1.0f},
      {"east and south", [](int c, int r) { return 100.0f - c - r; }, 1.4142135f},
      {"north-west", [](int c, int r) { return 100.0f + c + r; }, 1.4142135f},
      {"flat", [](int, int) { return 50.0f; }, 1.0f},
      {"pit", [](int c, int r) { return (c == 3 && r == 3) ? 1.0f : 10.0f; }, 1.0f},
      // Drained cells carry -|z|: only magnitudes count.
      {"east, drained", [](int c, int) { return -(100.0f - c); }, 1.0f},
  };
  for (const Case& k : cases) {
    DEM_TYPE dem;
    make(dem, k.z);
    EXPECT_FLOAT_EQ(CalcBcon(dem, 3, 3), k.expected) << k.name;
  }
}

TEST(OlderCalcBcon, EdgesAndNodataSkipTheirFacets) {
  DEM_TYPE dem;
  make(dem, [](int c, int) { return 100.0f - c; });
  // On the northern edge only facets 2 to 7 remain; east still gives 1 from facets 2 and 3, but
  // facet 2's corner is off the grid, so only facet 3 adds.
  EXPECT_FLOAT_EQ(CalcBcon(dem, 3, 1), 0.5f);
  // A nodata corner (north-east) removes facet 2 as a whole.
  dem.elev.val(4, 2) = -9999.0f;
  EXPECT_FLOAT_EQ(CalcBcon(dem, 3, 3), 0.5f);
  // The centre cell itself is not tested for nodata: its magnitude is used.
  DEM_TYPE low;
  make(low, [](int c, int r) { return (c == 3 && r == 3) ? -9999.0f : 100.0f - c; });
  EXPECT_GT(CalcBcon(low, 3, 3), 0.5f);
}

}  // namespace
}  // namespace kestrand::oldclass
