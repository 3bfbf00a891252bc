/*
 * Checks AzimuthDeg, which fits a polynomial to a run of points and returns the compass direction
 * of travel from the first to the last, in degrees from 0 up to but not including 360. The
 * expected values rest on three facts: the fit runs along the axis of larger extent, the slope is
 * taken at the point with index 0, and the order of the end points decides between a direction and
 * its opposite. Most tests call through azimuth(), which derives the last index from the number of
 * points. The final test compares random lines with a separately written regression and reuses one
 * solver throughout.
 */
#include "inputfile/azimuth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// x and y must have equal length, since azimuth() takes the count from x alone; element k is the
// point with index first + k.
struct Points {
  std::vector<double> x, y;
};

// Three points from first -1 give last 1, which makes the middle one point 0.
float azimuth(int first, const Points& p, int order, LeastSquaresD* solver = nullptr) {
  const int last = first + static_cast<int>(p.x.size()) - 1;
  return AzimuthDeg(first, last, p.x, p.y, order, solver);
}

// Walking the same points backwards leaves the fitted line unchanged and turns the expected
// direction by 180 degrees.
Points reversed(Points p) {
  std::reverse(p.x.begin(), p.x.end());
  std::reverse(p.y.begin(), p.y.end());
  return p;
}

TEST(AzimuthDeg, StraightLinesPointFromFirstToLast) {
  struct Case {
    const char* what;
    Points points;
    float forward, backward;
  } cases[] = {
      {"north", {{0, 0, 0}, {0, 5, 10}}, 0.0f, 180.0f},
      {"east", {{0, 5, 10}, {0, 0, 0}}, 90.0f, 270.0f},
      {"north-east, equal extents fit y against x", {{0, 1, 2}, {0, 1, 2}}, 45.0f, 225.0f},
      {"south-east of a shifted origin", {{10, 12, 14}, {20, 18, 16}}, 135.0f, 315.0f},
  };
  for (const auto& c : cases) {
    // Index 0 falls on the first point, on the middle one, or outside the range; on a straight
    // line the answer must not change.
    for (int first : {0, -1, 3}) {
      EXPECT_NEAR(azimuth(first, c.points, 2), c.forward, 1e-4) << c.what << ", first " << first;
      EXPECT_NEAR(azimuth(first, reversed(c.points), 2), c.backward, 1e-4) << c.what << ", first " << first;
    }
  }
  // One point: no east extent and no northward run.
  EXPECT_EQ(azimuth(0, {{7}, {3}}, 2), 180.0f);
}

TEST(AzimuthDeg, TwoPointsFitAStraightLineWhateverTheOrder) {
  // -x against y, slope 0.1: -5.71 degrees, turned into 354.29.
  const Points p{{0, -1}, {0, 10}};
  const float a = azimuth(0, p, 2);
  EXPECT_NEAR(a, 354.29f, 0.005f);
}

TEST(AzimuthDeg, SlopeIsTakenAtPointZero) {
  // y = 0.01 x^3 at x = 0..4; a cubic fits the points exactly.
  const Points p{{0, 1, 2, 3, 4}, {0, 0.01, 0.08, 0.27, 0.64}};
  // Turns a slope of y against x into a compass angle, with 57.29578 degrees to a radian: a slope
  // of 0.12 gives 90 - 6.84 = 83.16.
  const auto along = [](double slope) { return 90.0 - std::atan(slope) * 57.29578; };
  // Indices -2..2: point 0 is x = 2, where the tangent's slope is 0.03 x^2 = 0.12 (the chord's
  // would be 0.16).
  EXPECT_NEAR(azimuth(-2, p, 3), along(0.12), 1e-4);
  // Indices 1..5: no point 0, no shift; the slope at the caller's origin x = 0 is 0.
  EXPECT_NEAR(azimuth(1, p, 3), 90.0, 1e-4);
}

TEST(AzimuthDeg, EmptyRangeIsReportedAndGivesZero) {
  const std::vector<double> none;
  // Last is one below first each time, which makes the count zero for positive and negative starts
  // alike.
  for (int first : {0, 5, -3}) {
    ConsoleCapture cap;
    EXPECT_EQ(AzimuthDeg(first, first - 1, none, none, 2), 0.0f);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: AzimuthDeg in Utilities", " Not enough points to fit polynomial"}));
  }
}

TEST(AzimuthDeg, RepeatedPositionsFitAsManyCoefficientsAsDistinctPositions) {
  // Three points on two x positions: a parabola through them is not determined, a line is.
  struct Case {
    Points points;
    int first;
  } cases[] = {
      {{{0, 5, 5}, {0, 1, -1}}, 0},
      {{{0, 5, 5, 0}, {0, 2, 1, 1}}, 0},
      {{{-3, -3, 4, 4, 4}, {1, 2, 0, 1, 1.5}}, -1},
      {{{0, 1, -1, 0.5}, {0, 10, 10, 0}}, 0},  // north-south: the positions are the y values
  };
  for (const auto& c : cases) {
    ConsoleCapture cap;
    // The straight-line fit is the reference; orders 2 and 4 must reduce to exactly it, without a
    // console message.
    const float line = azimuth(c.first, c.points, 1);
    EXPECT_EQ(azimuth(c.first, c.points, 2), line) << c.points.x.size();
    EXPECT_EQ(azimuth(c.first, c.points, 4), line) << c.points.x.size();
    EXPECT_TRUE(cap.lines().empty());
  }
  // The two y values at x = 5 average to 0, so the line is flat and points east.
  EXPECT_NEAR(azimuth(0, {{0, 5, 5}, {0, 1, -1}}, 2), 90.0f, 1e-4);
}

TEST(AzimuthDeg, OrderBelowOneIsReadAsOne) {
  const Points p{{0, 1, 2, 3}, {0, 0.5, 2.5, 2.0}};
  const float line = azimuth(-1, p, 1);
  // Shows first that the points really curve; otherwise the equalities below would prove nothing.
  EXPECT_NE(line, azimuth(-1, p, 2));
  EXPECT_EQ(azimuth(-1, p, 0), line);
  EXPECT_EQ(azimuth(-1, p, -3), line);
}

TEST(AzimuthDeg, NearlyNorthIsZeroNotThreeSixty) {
  // The raw angle is a tiny negative number. Adding 360 and rounding to float would give 360
  // itself, outside the range.
  const float a = azimuth(0, {{0, -1e-9}, {0, 10}}, 1);
  EXPECT_GE(a, 0.0f);
  EXPECT_LT(a, 360.0f);
  EXPECT_EQ(a, 0.0f);
}

TEST(AzimuthDeg, StraightLineFitsMatchTheRegressionSlope) {
  // A reused solver against the textbook regression slope on noisy lines of random direction.
  const unsigned seed = 7341;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::uniform_int_distribution<int> count(2, 15);
  LeastSquaresD solver;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = count(rng);
    // Keeps first between -(n-1) and 0, so point 0 is always one of the points.
    const int first = -std::uniform_int_distribution<int>(0, n - 1)(rng);
    const double t = angle(rng);
    Points p;
    for (int k = 0; k < n; ++k) {
      p.x.push_back(1000.0 + 10.0 * k * std::sin(t) + (n > 2 ? noise(rng) : 0.0));
      p.y.push_back(5000.0 + 10.0 * k * std::cos(t) + (n > 2 ? noise(rng) : 0.0));
    }
    // Reference, written out: shifted coordinates, the axis of larger extent, slope cov/var.
    const size_t zero = static_cast<size_t>(-first);
    std::vector<double> X, Y;
    for (int k = 0; k < n; ++k) {
      X.push_back(p.x[static_cast<size_t>(k)] - p.x[zero]);
      Y.push_back(p.y[static_cast<size_t>(k)] - p.y[zero]);
    }
    const auto extent = [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    // The comparison is strict, so equal extents fit y against x.
    const bool alongY = extent(Y) > extent(X);
    const std::vector<double> v = alongY ? Y : X;
    std::vector<double> u = Y;
    if (alongY) {
      for (int k = 0; k < n; ++k) u[static_cast<size_t>(k)] = -X[static_cast<size_t>(k)];
    }
    double mv = 0, mu = 0;
    for (int k = 0; k < n; ++k) {
      mv += v[static_cast<size_t>(k)] / n;
      mu += u[static_cast<size_t>(k)] / n;
    }
    double cov = 0, var = 0;
    for (int k = 0; k < n; ++k) {
      cov += (v[static_cast<size_t>(k)] - mv) * (u[static_cast<size_t>(k)] - mu);
      var += (v[static_cast<size_t>(k)] - mv) * (v[static_cast<size_t>(k)] - mv);
    }
    const double slope = cov / var;
    double expected = alongY ? -std::atan(slope) * 57.29578 : 90.0 - std::atan(slope) * 57.29578;
    // A fitted line has no sense of direction; the end points supply it. A due-south run has slope
    // 0 and becomes 0 + 180.
    if (alongY ? Y.front() > Y.back() : X.front() > X.back()) expected += 180.0;
    if (expected < 0.0) expected += 360.0;

    const float shared = azimuth(first, p, 1, &solver);
    // Takes the difference around the circle, so 359.999 against 0.001 counts as 0.002 and not
    // nearly 360.
    const double difference = std::remainder(static_cast<double>(shared) - expected, 360.0);
    EXPECT_NEAR(difference, 0.0, 1e-3) << "seed " << seed << " trial " << trial;
    EXPECT_GE(shared, 0.0f);
    EXPECT_LT(shared, 360.0f);
    // Exact equality: what earlier trials left in the shared solver must not alter the result.
    EXPECT_EQ(shared, azimuth(first, p, 1)) << "seed " << seed << " trial " << trial;
    // Higher orders reuse the same solver with other shapes.
    EXPECT_EQ(azimuth(first, p, 3, &solver), azimuth(first, p, 3)) << "seed " << seed << " trial " << trial;
  }
}

}  // namespace
}  // namespace kestrand
