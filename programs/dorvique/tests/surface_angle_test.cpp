// The five-value surface metrics: the first four equal the shared routine's, and the flow angle
// points down the fitted surface.
#include "dorvique/surface_angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "grid/neighbourhood.h"
#include "tests/support/console_capture.h"

namespace kestrand::dorvique {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Fills the grid row by row, so a z that draws random numbers is called in the same cell order on
// each run and a seed gives one fixed surface.
R4GRID_TYPE make_grid(int n, double cellsize, const std::function<float(int, int)>& z) {
  R4GRID_TYPE g;
  CreateGrid(g, {.ncols = n, .nrows = n, .xmin = 0.0, .ymin = 0.0, .cellsize = cellsize});
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) g.val(c, r) = z(c, r);
  return g;
}

TEST(SurfaceMetricsWithAngle, FirstFourValuesEqualTheSharedRoutineOnRandomSurfaces) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> elev(100.0f, 140.0f);
    std::bernoulli_distribution hole(0.05);
    const int n = 40;
    // A hole draws no elevation, so the two distributions share one random stream; about 80 of the
    // 1600 cells become nodata.
    R4GRID_TYPE g = make_grid(n, 10.0, [&](int, int) { return hole(rng) ? -9999.0f : elev(rng); });
    // With 10 m cells the radii run from half a cell to 4.7 cells, so many windows cross the grid
    // edge or hold nodata.
    for (float radius : {5.0f, 10.0f, 25.0f, 47.0f}) {
      for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) {
          float s = 0, p = 0, q = 0, b = 0;
          surfaceMetricsZTC(g, radius, std::nullopt, std::nullopt, c, r, &s, &p, &q, &b);
          // Both routines report through g.status, so the first result is kept before the second
          // call overwrites it.
          const int shared = g.status;
          const SurfaceMetrics m = surfaceMetricsWithAngle(g, radius, c, r);
          ASSERT_EQ(g.status, shared) << c << "," << r;
          ASSERT_EQ(m.gradient, s) << c << "," << r << " radius " << radius;
          ASSERT_EQ(m.plan, p);
          ASSERT_EQ(m.profile, q);
          ASSERT_EQ(m.bcon, b);
          if (shared != 0) {
            EXPECT_EQ(m.flowAngle, -1.0f);
          } else {
            // A successful fit may still have no direction (-1). The bound is the float nearest
            // 2*pi, which lies just above it, so the comparison has to be strict.
            EXPECT_TRUE(m.flowAngle == -1.0f || (m.flowAngle >= 0.0f && m.flowAngle < 6.2831855f))
                << m.flowAngle;
          }
        }
      }
    }
  }
}

// Planes rising towards one azimuth: the flow angle is the opposite azimuth.
struct PlaneCase {
  double dzdx, dzdy;
  // Expected flow angle in radians, clockwise from north.
  double angle;
};

class PlaneFlowAngle : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneFlowAngle, PointsStraightDownhill) {
  const PlaneCase pc = GetParam();
  const int n = 12;
  const double cs = 10.0;
  R4GRID_TYPE g = make_grid(n, cs, [&](int c, int r) {
    // Row 1 is the northern row, so n - r counts cells northwards: with dzdx = 0.1, cell (2, 12)
    // gets 501.
    return static_cast<float>(500.0 + pc.dzdx * (c - 1) * cs + pc.dzdy * (n - r) * cs);
  });
  // The three-cell margin keeps the 15 m window (1.5 cells) inside the grid.
  for (int r = 4; r <= n - 3; ++r) {
    for (int c = 4; c <= n - 3; ++c) {
      const SurfaceMetrics m = surfaceMetricsWithAngle(g, 15.0f, c, r);
      ASSERT_EQ(g.status, 0);
      // Floats near 500 are about 3e-5 apart, so the stored plane is slightly rough and the angle
      // cannot match exactly.
      EXPECT_NEAR(m.flowAngle, pc.angle, 2e-5) << c << "," << r;
      EXPECT_NEAR(m.gradient, std::hypot(pc.dzdx, pc.dzdy), 1e-4);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dorvique, PlaneFlowAngle,
                         ::testing::Values(PlaneCase{0.1, 0.0, 3 * kPi / 2},  // rises east: flows west
                                           PlaneCase{-0.1, 0.0, kPi / 2},     // flows east
                                           PlaneCase{0.0, 0.1, kPi},          // rises north: flows south
                                           PlaneCase{0.0, -0.1, 0.0},         // flows north
                                           PlaneCase{-0.1, -0.1, kPi / 4},    // flows north-east
                                           PlaneCase{0.05, 0.1, kPi + std::atan2(0.05, 0.1)}));

TEST(SurfaceMetricsWithAngle, FlatGroundHasNoDirectionAndNodataCentreFails) {
  // The hole at (2, 2) is about 28 m from (4, 4), outside the 10 m radius, so the first call sees
  // only level ground.
  R4GRID_TYPE g = make_grid(6, 10.0, [](int c, int r) { return (c == 2 && r == 2) ? -9999.0f : 7.0f; });
  SurfaceMetrics m = surfaceMetricsWithAngle(g, 10.0f, 4, 4);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(m.flowAngle, -1.0f);
  EXPECT_EQ(m.gradient, 0.0f);
  m = surfaceMetricsWithAngle(g, 10.0f, 2, 2);
  EXPECT_EQ(g.status, -1);
  EXPECT_EQ(m.gradient, -9999.0f);
  EXPECT_EQ(m.flowAngle, -1.0f);
  m = surfaceMetricsWithAngle(g, 0.0f, 4, 4);
  EXPECT_EQ(g.status, -1);
}

TEST(DownslopeAzimuth, IsInZeroToTwoPi) {
  EXPECT_EQ(downslope_azimuth(0.0, 0.0), -1.0f);
  EXPECT_FLOAT_EQ(downslope_azimuth(0.0, -1.0), 0.0f);
  EXPECT_FLOAT_EQ(downslope_azimuth(1.0, 0.0), static_cast<float>(3 * kPi / 2));
  // Just west of north: close to, but never reaching, 2*pi.
  const float a = downslope_azimuth(1e-12, -1.0);
  // The unrounded angle is 2*pi - 1e-12, which as a float becomes 6.2831855f; the result must be
  // brought back into range after that rounding.
  EXPECT_GE(a, 0.0f);
  EXPECT_LT(a, 6.2831855f);
}

}  // namespace
}  // namespace kestrand::dorvique
