#include "velquist/runout_probability.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velquist/landslide_density.h"

namespace kestrand::velquist {
namespace {

// The multipliers and addends map each function's thresholds onto 0 and 1: evaluated in double
// precision the expressions give the tables' values exactly.
TEST(RunoutTables, SlopesAndOffsetsFollowFromTheThresholds) {
  const RunoutTables& t = kRunoutTables;
  for (int c = 1; c <= 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(t.scourSlope[c], 1.0 / (t.scourUpper[c] - t.scourLower[c]));
    EXPECT_EQ(t.scourOffset[c], -t.scourLower[c] / (t.scourUpper[c] - t.scourLower[c]));
    EXPECT_EQ(t.depositSlope[c], -1.0 / (t.depositUpper[c] - t.depositLower[c]));
    EXPECT_EQ(t.depositOffset[c], t.depositUpper[c] / (t.depositUpper[c] - t.depositLower[c]));
  }
}

TEST(RunoutProbability, ScourAndDepositionAtTheirThresholds) {
  struct Case {
    double ratio;
    int runoutClass;
    double scour;
    double deposition;
  };
  const Case cases[] = {
      {0.0, 1, 0.0, 0.63993}, {0.0, 2, 0.0, 0.63993}, {0.0, 3, 0.0, 0.76071}, {0.0, 4, 0.0, 0.63993},
      {0.05, 3, 0.0, -1.0},   {0.7, 1, -1.0, 0.0},    {0.7, 3, -1.0, 0.0},    {0.8, 1, 1.0, 0.0},
      {0.8, 2, 1.0, 0.0},     {0.8, 4, 1.0, 0.0},     {5.0, 3, 1.0, 0.0},     {2.3, 3, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << " class " << c.runoutClass);
    if (c.scour >= 0.0) {
      EXPECT_EQ(ScourProbability(c.ratio, c.runoutClass), c.scour);
    }
    if (c.deposition >= 0.0) {
      EXPECT_NEAR(deposition_probability(c.ratio, c.runoutClass), c.deposition, 5e-6);
    }
  }
  EXPECT_EQ(deposition_probability(0.0, 3), std::pow(0.8908459218346335, 2.36625));
  // Between the thresholds the scour rises and the deposition falls.
  double lastScour = 0.0, lastDeposit = 1.0;
  for (double r = 0.1; r < 0.7; r += 0.1) {
    const double s = ScourProbability(r, 3), d = deposition_probability(r, 3);
    EXPECT_GT(s, lastScour);
    EXPECT_LT(d, lastDeposit);
    lastScour = s;
    lastDeposit = d;
  }
}

// The deposition probability of a cell takes its ratio from the gradient and the divisor; a
// negative gradient counts as flat ground, and the divisor is 1 at a valley width of 12 m.
TEST(RunoutProbability, RatioFromGradientAndConfinement) {
  EXPECT_EQ(confinement_divisor(12.0), 1.0);
  EXPECT_NEAR(confinement_divisor(0.0), 0.2146018, 1e-7);
  EXPECT_NEAR(confinement_divisor(1e9), 1.0 + M_PI / 2.0, 1e-6);
  EXPECT_EQ(slope_ratio(-0.5, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(slope_ratio(0.75, 1.0), 0.6);
  EXPECT_EQ(RunoutProbability(-0.5, 2.0, 1), deposition_probability(0.0, 1));
  EXPECT_EQ(RunoutProbability(0.75, 0.5, 3), deposition_probability(1.2, 3));
}

TEST(JunctionStopProbability, NodeValuesAndClampedCoordinates) {
  EXPECT_NEAR(JunctionStopProbability(+1, +1, -1), 0.014591, 1e-12);
  EXPECT_NEAR(JunctionStopProbability(+1, -1, +1), 1.0, 1e-12);
  EXPECT_NEAR(JunctionStopProbability(0, -1, +1), 0.803432, 1e-12);
  EXPECT_NEAR(JunctionStopProbability(+1, 0, +1), 0.845141, 1e-12);
  // The face X = -1 holds 0: a junction angle of 0 stops nothing.
  EXPECT_EQ(JunctionStopProbability(-1, 0.3, -0.2), 0.0);
  // Inside the brick the sum interpolates and stays within 0..1.
  for (double x = -1; x <= 1; x += 0.25)
    for (double y = -1; y <= 1; y += 0.25)
      for (double z = -1; z <= 1; z += 0.25) {
        const double p = JunctionStopProbability(x, y, z);
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
      }
  EXPECT_EQ(junction_angle_coordinate(0.0), -1.0);
  EXPECT_EQ(junction_angle_coordinate(45.0), 0.0);
  EXPECT_EQ(junction_angle_coordinate(120.0), 1.0);
  EXPECT_EQ(junction_volume_coordinate(150.0, 20.0), 1.0);  // V - Q of 100 or more
  EXPECT_EQ(junction_volume_coordinate(0.0, 400.0), -1.0);  // -300 or less
  EXPECT_EQ(junction_volume_coordinate(10.0, 10.0), 0.5);
}

// Runout classes from the vegetation crosswalk: codes 5..9, code 6 unlisted (entry 0), code 8
// naming class 7; each of those, and codes outside the range, use class 3.
TEST(RunoutClass, CodesWithoutAUsableClassUseClassThree) {
  LandslideModuleState& m = landslide_module();
  m.reset();
  m.useRunoutClasses = true;
  m.vegRunoutClass.make(5, 9, 0, 4);
  m.vegRunoutClass.set(5, 1);
  m.vegRunoutClass.set(7, 4);
  m.vegRunoutClass.set(8, 7);
  m.vegRunoutClass.set(9, 2);
  const std::pair<std::int64_t, std::int32_t> cases[] = {{5, 1}, {6, 3}, {7, 4},  {8, 3},
                                                         {9, 2}, {4, 3}, {10, 3}, {-9999, 3}};
  for (const auto& [code, cls] : cases) EXPECT_EQ(runout_class_of_code(m, code), cls) << code;
  m.reset();
}

}  // namespace
}  // namespace kestrand::velquist
