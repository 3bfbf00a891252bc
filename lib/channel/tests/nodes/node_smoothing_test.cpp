#include "channel/nodes/node_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::NodeRow;
using Lines = std::vector<std::string>;

// A chain along the points (node 1 the outlet, each next node above the one before).
void chain_through(CHANNELNODELIST_TYPE& list, const std::vector<std::pair<double, double>>& pts,
                   double cell) {
  std::vector<NodeRow> rows;
  for (size_t k = 0; k < pts.size(); ++k)
    rows.push_back({static_cast<std::int64_t>(k), pts[k].first, pts[k].second, 1.0f});
  testing::build_list(list, rows);
  list.cellsize = cell;
}

// Reference: least squares by the normal equations (3 x 3 at most, Cramer's rule in long double).
std::vector<double> normal_fit(const std::vector<double>& t, const std::vector<double>& v, int order) {
  const int m = order + 1;
  long double A[3][3] = {}, b[3] = {};
  for (size_t i = 0; i < t.size(); ++i) {
    long double p[3] = {1.0L, t[i], static_cast<long double>(t[i]) * t[i]};
    for (int r = 0; r < m; ++r) {
      b[r] += p[r] * v[i];
      for (int c = 0; c < m; ++c) A[r][c] += p[r] * p[c];
    }
  }
  auto det = [&](long double M[3][3]) {
    if (m == 2) return M[0][0] * M[1][1] - M[0][1] * M[1][0];
    return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
           M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
           M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
  };
  const long double d = det(A);
  std::vector<double> coef(3, 0.0);
  for (int j = 0; j < m; ++j) {
    long double M[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) M[r][c] = c == j ? b[r] : A[r][c];
    coef[static_cast<size_t>(j)] = static_cast<double>(det(M) / d);
  }
  return coef;
}

// Reference: the point of v = c0 + c1 t + c2 t^2 nearest the origin, by a scan and a golden-section
// refinement of the squared distance.
std::pair<double, double> nearest_on_curve(const std::vector<double>& c) {
  auto f = [&](double t) {
    const double v = c[0] + c[1] * t + c[2] * t * t;
    return t * t + v * v;
  };
  double best = 0.0;
  for (double t = -50.0; t <= 50.0; t += 0.001)
    if (f(t) < f(best)) best = t;
  double lo = best - 0.002, hi = best + 0.002;
  for (int i = 0; i < 200; ++i) {
    const double a = lo + (hi - lo) * 0.381966, b = hi - (hi - lo) * 0.381966;
    (f(a) < f(b) ? hi : lo) = f(a) < f(b) ? b : a;
  }
  const double t = 0.5 * (lo + hi);
  return {t, c[0] + c[1] * t + c[2] * t * t};
}

TEST(Smooth, StraightRowKeepsZeroOffsets) {
  CHANNELNODELIST_TYPE list;
  chain_through(list, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, 10.0);
  for (CHANNELNODE_TYPE& nd : list.node) nd.dx = nd.dy = 3.0;
  ConsoleCapture cap;
  Smooth(list);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  for (const CHANNELNODE_TYPE& nd : list.node) {
    EXPECT_EQ(nd.dx, 0.0);
    EXPECT_EQ(nd.dy, 0.0);
  }
}

TEST(Smooth, SingleOutletGetsZeroOffsets) {
  CHANNELNODELIST_TYPE list;
  chain_through(list, {{5, 5}}, 10.0);
  list.node[1].dx = 2.0;
  Smooth(list);
  EXPECT_EQ(list.node[1].dx, 0.0);
  EXPECT_EQ(list.node[1].dy, 0.0);
}

// A curved staircase of seven nodes, 1-2 units apart; its middle node has three neighbours on each
// side and takes a parabola.
const std::vector<std::pair<double, double>> kStairs{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {6, 5}};

TEST(Smooth, StaircaseTakesTheParabolaAndReportsLargeOffsets) {
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(transposed);
    std::vector<std::pair<double, double>> pts = kStairs;
    if (transposed)
      for (auto& p : pts) std::swap(p.first, p.second);
    CHANNELNODELIST_TYPE list;
    chain_through(list, pts, 0.05);
    ConsoleCapture cap;
    Smooth(list);
    ASSERT_EQ(list.status, 0);

    // Node 4 (the middle): y fitted as a parabola of x in the plain case (the x extent 6 is the
    // larger); relative positions, the node at the origin.
    std::vector<double> t, v;
    for (const auto& p : kStairs) {
      t.push_back(p.first - 3.0);
      v.push_back(p.second - 1.0);
    }
    const std::vector<double> c = normal_fit(t, v, 2);
    ASSERT_GT(std::fabs(c[2]), 1e-3);
    const auto [ts, vs] = nearest_on_curve(c);
    const double dx = transposed ? vs : ts;
    const double dy = transposed ? ts : vs;
    EXPECT_NEAR(list.node[4].dx, dx, 1e-6);
    EXPECT_NEAR(list.node[4].dy, dy, 1e-6);

    // Node 1 (the outlet): three upstream neighbours, a line through four points.
    std::vector<double> t1, v1;
    for (size_t k = 0; k < 4; ++k) {
      t1.push_back(kStairs[k].first);
      v1.push_back(kStairs[k].second);
    }
    const std::vector<double> c1 = normal_fit(t1, v1, 1);
    const double ts1 = -c1[1] * c1[0] / (c1[1] * c1[1] + 1.0);
    const double vs1 = c1[0] + c1[1] * ts1;
    EXPECT_NEAR(list.node[1].dx, transposed ? vs1 : ts1, 1e-9);
    EXPECT_NEAR(list.node[1].dy, transposed ? ts1 : vs1, 1e-9);

    // One "Closest: " line for each node whose offset passes twice the cell size, in walk order.
    std::vector<std::string> want;
    for (std::int64_t i = 1; i <= 7; ++i) {
      if (std::max(std::fabs(list.node[i].dx), std::fabs(list.node[i].dy)) > 0.1)
        want.push_back(" Closest: " + std::to_string(i));
    }
    ASSERT_FALSE(want.empty());
    std::vector<std::string> got;
    for (const std::string& l : cap.lines()) got.push_back(l.substr(0, l.find(' ', 10)));
    EXPECT_EQ(got, want);
  }
}

TEST(Smooth, WindowsStopAtThirtyUnitsAndAtJunctions) {
  // Nodes 30 apart: one neighbour per side, a line through three points; the middle node of a
  // symmetric bend keeps its x and moves down.
  CHANNELNODELIST_TYPE list;
  chain_through(list, {{0, 0}, {30, 30}, {60, 0}}, 10.0);
  Smooth(list);
  EXPECT_NEAR(list.node[2].dx, 0.0, 1e-9);
  EXPECT_NEAR(list.node[2].dy, -20.0, 1e-9);  // the line y = 10 through the three points

  // A tributary joining at node 2: its node two links above the junction sees the junction as its
  // last downstream point, so a straight tributary keeps zero offsets although the main stem bends.
  std::vector<NodeRow> rows{{0, 0, 0, 10},  {1, 0, 10, 9},  {2, 0, 20, 5}, {3, 10, 30, 4},
                            {2, 10, 10, 3}, {5, 20, 10, 2}, {6, 30, 10, 1}};
  CHANNELNODELIST_TYPE net;
  testing::build_list(net, rows);
  net.OrderUpstreamByArea();
  Smooth(net);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(net.node[6].dx, 0.0);
  EXPECT_EQ(net.node[6].dy, 0.0);
}

TEST(Smooth, FailedFitKeepsOffsetsAndIsCounted) {
  // Duplicate positions leave the six-point windows of nodes 3 and 4 with two distinct y values.
  CHANNELNODELIST_TYPE list;
  chain_through(list, {{0, 0}, {0, 0}, {1, 0}, {1, 10}, {0, 10}, {0, 10}}, 10.0);
  for (CHANNELNODE_TYPE& nd : list.node) nd.dx = nd.dy = 0.25;
  ConsoleCapture cap;
  Smooth(list);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(
      cap.lines(),
      (Lines{" WARNING: Smooth; the position fit failed at 2 nodes, whose offsets are left unchanged"}));
  EXPECT_EQ(list.node[3].dx, 0.25);
  EXPECT_EQ(list.node[4].dy, 0.25);
  EXPECT_NE(list.node[1].dx, 0.25);
}

TEST(Smooth, NoCellSizeChangesNothing) {
  CHANNELNODELIST_TYPE list;
  chain_through(list, kStairs, 0.0);
  for (CHANNELNODE_TYPE& nd : list.node) nd.dx = 1.5;
  ConsoleCapture cap;
  Smooth(list);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " Must set DEM cellsize"}));
  for (const CHANNELNODE_TYPE& nd : list.node) EXPECT_EQ(nd.dx, 1.5);
}

TEST(Smooth, UnreachedNodesKeepTheirOffsets) {
  CHANNELNODELIST_TYPE list;
  chain_through(list, kStairs, 10.0);
  list.node[7].down = -1;  // removed: no outlet reaches it (its entry at node 6 stays)
  list.node[6].up.clear();
  list.node[6].num_up = 0;
  list.node[7].dx = 9.0;
  Smooth(list);
  EXPECT_EQ(list.node[7].dx, 9.0);
}

TEST(SolveCubic, RootsSatisfyTheCubic) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  for (int i = 0; i < 500; ++i) {
    const double a = u(rng), b = u(rng), c = u(rng);
    double r[3];
    SolveCubic(a, b, c, r[0], r[1], r[2]);
    // The trigonometric roots use 2 pi in single precision, so they are exact to about 1e-7.
    for (double x : r) {
      const double scale =
          1.0 + std::fabs(x * x * x) + std::fabs(a * x * x) + std::fabs(b * x) + std::fabs(c);
      EXPECT_NEAR(((x + a) * x + b) * x + c, 0.0, 1e-5 * scale) << i;
    }
  }
  // Three known roots 1, 2, 3 and a triple root 2.
  double r1, r2, r3;
  SolveCubic(-6.0, 11.0, -6.0, r1, r2, r3);
  std::vector<double> got{r1, r2, r3};
  std::sort(got.begin(), got.end());
  EXPECT_NEAR(got[0], 1.0, 1e-6);
  EXPECT_NEAR(got[1], 2.0, 1e-6);
  EXPECT_NEAR(got[2], 3.0, 1e-6);
  SolveCubic(-6.0, 12.0, -8.0, r1, r2, r3);
  EXPECT_NEAR(r1, 2.0, 1e-9);
  EXPECT_NEAR(r3, 2.0, 1e-9);
  // a1 = 0 and one real root: y^3 + q y = 0 has the root 0.
  SolveCubic(0.0, 3.0, 0.0, r1, r2, r3);
  EXPECT_NEAR(r1, 0.0, 1e-12);
}

TEST(FitPolynomial, MatchesTheNormalEquationsOnRandomPoints) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-30.0, 30.0);
  LeastSquaresD solver;
  for (int i = 0; i < 200; ++i) {
    const int n = 3 + i % 5;
    const int order = 1 + i % 2;
    std::vector<double> t, v;
    for (int k = 0; k < n; ++k) {
      t.push_back(u(rng));
      v.push_back(u(rng));
    }
    double coeffs[3] = {0, 0, 0};
    ASSERT_EQ(FitPolynomial(t, v, order, std::span<double>(coeffs, static_cast<size_t>(order + 1)), solver),
              0);
    const std::vector<double> want = normal_fit(t, v, order);
    for (int j = 0; j <= order; ++j)
      EXPECT_NEAR(coeffs[j], want[static_cast<size_t>(j)],
                  1e-6 * (1.0 + std::fabs(want[static_cast<size_t>(j)])))
          << i;
  }
  // Too few distinct values for the coefficients.
  double coeffs[3] = {7, 7, 7};
  const std::vector<double> t{1, 1, 2, 2}, v{0, 1, 2, 3};
  EXPECT_GT(FitPolynomial(t, v, 2, coeffs, solver), 0);
  EXPECT_EQ(coeffs[0], 7.0);
}

}  // namespace
}  // namespace kestrand
