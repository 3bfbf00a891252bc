/*
 * Tests how channel gradients are fitted: points are collected in a window along the channel
 * around a node, a polynomial is fitted through them by least squares, and its slope at the node
 * becomes the gradient. The first tests check the window alone. Later ones run PolyGrad on small
 * networks with known slopes, on windows that are too small, flat or degenerate, and on random
 * networks against a plain second form of the same passes. The last test goes through GetGradient
 * and its files. A network needs its attribute columns before PolyGrad runs, because the results
 * are stored in each node's att_values.
 */
#include "channel/attributes/gradient_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/parameter_files.h"
#include "channel/tests/node_list_test_support.h"
#include "platform/least_squares.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// A chain of n nodes 10 m apart along y (node 1 the outlet at y = 0), elevations from `elev`
// (distance downstream from the top node's side is -y), columns GRADIENT and FitElev.
template <typename Elevation>
void make_chain(CHANNELNODELIST_TYPE& list, std::int64_t n, Elevation elev,
                const std::vector<std::string>& columns = {"GRADIENT", "FitElev"}) {
  // Node i drains to node i - 1, so node 1 gets down = 0, which marks an outlet, and node n has no
  // upstream node and is the head.
  list.Initialize(n);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 1000, 10.0);
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.dem_y = 10.0 * static_cast<double>(i - 1);
    nd.elev = elev(nd.dem_y);
    nd.down = i - 1;
    if (i < n) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
  // The entries of att_list and the att_values of a node run in parallel, so both get one place
  // per column in the same order. The value -1 means that no gradient is known yet, and PolyGrad
  // then starts from an estimate. With an empty `columns` the caller has to set up the attributes
  // itself.
  for (const std::string& c : columns) list.att_list.push_back(new_list_entry(c, true));
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(columns.size(), -1.0f);
}

// The numbers come in the order of the points: farthest upstream first, through n itself, to the
// farthest downstream.
std::vector<std::int64_t> window_nodes(const CHANNELNODELIST_TYPE& list, std::int64_t n, double length) {
  std::vector<GradientPoint> points;
  collect_gradient_window(list, n, length, points);
  std::vector<std::int64_t> nodes;
  for (const GradientPoint& p : points) nodes.push_back(p.node);
  return nodes;
}

// A slope of 0.03 lies halfway between 0.01 and 0.05, which gives 100 + 0.5 * 200 = 200 m. Outside
// that range the length stays at the nearer end, and the -1 of an unknown gradient falls below it.
// The tolerance is there because the slopes are floats.
TEST(GradientFit, WindowLengthFollowsTheGradient) {
  struct Case {
    float g;
    double expected;
  };
  // 100 m up to 0.01, 300 m from 0.05, linear between.
  const Case cases[] = {{-1.0f, 100.0}, {0.0f, 100.0},  {0.01f, 100.0},
                        {0.03f, 200.0}, {0.05f, 300.0}, {0.5f, 300.0}};
  for (const Case& c : cases)
    EXPECT_NEAR(gradient_window_length(c.g, 100.0, 300.0, 0.01f, 0.05f), c.expected, 1e-4) << c.g;
}

TEST(GradientFit, WindowsWalkUpThenDown) {
  // A chain of 10 (node 1 the outlet) with a tributary of nodes 11 to 14 joining at node 5.
  CHANNELNODELIST_TYPE net;
  net.Initialize(14);
  net.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 1000, 10.0);
  auto place = [&](std::int64_t i, double x, double y, std::int64_t down) {
    net.node[i].dem_x = x;
    net.node[i].dem_y = y;
    net.node[i].down = down;
    net.node[i].elev = 0.0f;
    if (down >= 1) {
      net.node[down].up.push_back(i);
      net.node[down].num_up = static_cast<std::int32_t>(net.node[down].up.size());
    }
  };
  // The main chain is placed before the tributary, so the upstream nodes of node 5 are {6, 11} in
  // that order. The window expected around node 5 climbs through node 6, its first entry.
  for (std::int64_t i = 1; i <= 10; ++i) place(i, 0.0, 10.0 * static_cast<double>(i - 1), i - 1);
  for (std::int64_t j = 1; j <= 4; ++j)
    place(10 + j, 10.0 * static_cast<double>(j), 40.0, j == 1 ? 5 : 9 + j);
  using V = std::vector<std::int64_t>;
  // Middle: 20 m up, then 20 m down.
  EXPECT_EQ(window_nodes(net, 7, 40.0), (V{9, 8, 7, 6, 5}));
  // Source: nothing upstream, the whole window downstream.
  EXPECT_EQ(window_nodes(net, 10, 40.0), (V{10, 9, 8, 7, 6}));
  // Outlet: half upstream, then, nothing being downstream, the rest upstream too.
  EXPECT_EQ(window_nodes(net, 1, 40.0), (V{5, 4, 3, 2, 1}));
  // Two nodes above the junction on the tributary: down to the next node and the junction node,
  // which ends the downstream side; the rest upstream.
  EXPECT_EQ(window_nodes(net, 12, 60.0), (V{14, 13, 12, 11, 5}));
  // Node 12 has 20 m of channel above it and 20 m down to the junction, so the 60 m window already
  // held all of it. A longer one must add nothing and must not run past node 5.
  EXPECT_EQ(window_nodes(net, 12, 80.0), (V{14, 13, 12, 11, 5}));
  // A leg stops at the step that reaches its target.
  EXPECT_EQ(window_nodes(net, 5, 25.0), (V{7, 6, 5, 4}));
  // Distances and relative elevations of the points.
  std::vector<GradientPoint> points;
  // Node 5 keeps elevation 0, so the relative elevations expected below equal the values set here.
  // Distance is positive downstream, which puts node 6 at -10 and node 4 at 10.
  net.node[6].elev = 3.0f;
  net.node[4].elev = -1.5f;
  collect_gradient_window(net, 5, 20.0, points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].x, -10.0);
  EXPECT_EQ(points[0].z, 3.0);
  EXPECT_EQ(points[1].x, 0.0);
  EXPECT_EQ(points[2].x, 10.0);
  EXPECT_EQ(points[2].z, -1.5);
}

TEST(GradientFit, StraightSlopeIsFittedAndAcceptedAtOnce) {
  // Elevation falling 0.02 per metre downstream.
  CHANNELNODELIST_TYPE list;
  make_chain(list, 40, [](double y) { return static_cast<float>(100.0 + 0.02 * y); });
  PolyGradStats stats;
  ConsoleCapture cap;
  PolyGrad(list, 50.0, 150.0, 0.01f, 0.05f, 2, &stats);
  ASSERT_EQ(list.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(stats.networks, 1);
  // The starting estimate from the neighbouring nodes is already about 0.02, so the first fit
  // agrees with it and no second pass is needed.
  EXPECT_EQ(stats.passes, 1);
  EXPECT_EQ(stats.unconverged, 0);
  for (std::int64_t i = 1; i <= 40; ++i) {
    EXPECT_NEAR(list.GetNodeGradient(i), 0.02f, 1e-5f) << i;
    EXPECT_NEAR(list.GetNodeFitElev(i), list.node[i].elev, 1e-3f) << i;
    // Columns count from 1, so column 1 is att_values[0] and column 2 is att_values[1].
    EXPECT_EQ(list.node[i].gradient.column(), 1);
    EXPECT_EQ(list.node[i].fit_elev.column(), 2);
  }
}

// Least squares of degree p through the points by the normal equations in long double.
std::vector<long double> reference_fit(const std::vector<GradientPoint>& points, int p) {
  // Degree p has p + 1 coefficients. Element (r, c) of the normal matrix is the sum of x^(r + c),
  // and the extra last column holds the right-hand side, the sum of x^r * z.
  const int m = p + 1;
  std::vector<std::vector<long double>> a(m, std::vector<long double>(m + 1, 0.0L));
  for (const GradientPoint& pt : points) {
    std::vector<long double> pw(2 * m, 1.0L);
    for (int k = 1; k < 2 * m; ++k) pw[k] = pw[k - 1] * pt.x;
    for (int r = 0; r < m; ++r) {
      for (int c = 0; c < m; ++c) a[r][c] += pw[r + c];
      a[r][m] += pw[r] * pt.z;
    }
  }
  // Elimination goes without row exchanges. The pivots are nonzero as long as at least p + 1
  // points have different x, which holds for nodes 10 m apart in a chain.
  for (int c = 0; c < m; ++c) {
    for (int r = c + 1; r < m; ++r) {
      const long double f = a[r][c] / a[c][c];
      for (int k = c; k <= m; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<long double> coef(m);
  for (int r = m - 1; r >= 0; --r) {
    long double s = a[r][m];
    for (int k = r + 1; k < m; ++k) s -= a[r][k] * coef[k];
    coef[r] = s / a[r][r];
  }
  return coef;
}

// The window is 1000 m at either end of the slope range, so it takes in the whole chain whatever
// the gradient is, and each pass repeats the same fit. The number of points is then the number of
// nodes.
TEST(GradientFit, DegreeFollowsTheNumberOfPoints) {
  // z = 0.0001 x^3 - 0.02 x along the channel: only a cubic follows it exactly.
  auto cubic = [](double y) {
    const double x = -(y - 10.0);  // distance downstream of node 2
    return static_cast<float>(100.0 + 0.0001 * x * x * x - 0.02 * x);
  };
  struct Case {
    std::int64_t nodes;
    std::int32_t order;
    int degree;
  };
  // 4 points with order 3: degree 2; 5 points: degree 3; 3 points: degree 1.
  const Case cases[] = {{4, 3, 2}, {5, 3, 3}, {3, 3, 1}, {6, 2, 2}};
  for (const Case& c : cases) {
    CHANNELNODELIST_TYPE list;
    make_chain(list, c.nodes, cubic);
    std::vector<GradientPoint> points;
    collect_gradient_window(list, 2, 1000.0, points);
    ASSERT_EQ(points.size(), static_cast<size_t>(c.nodes));
    const std::vector<long double> coef = reference_fit(points, c.degree);
    PolyGrad(list, 1000.0, 1000.0, 0.01f, 0.05f, c.order);
    ASSERT_EQ(list.status, 0);
    // x is 0 at the node, so coef[1] is the slope there and coef[0] the fitted height relative to
    // the node. Node 2 has elevation 100, hence the 100 added to coef[0] below.
    EXPECT_NEAR(list.GetNodeGradient(2), std::fabs(static_cast<double>(coef[1])), 1e-6) << c.nodes;
    EXPECT_NEAR(list.GetNodeFitElev(2), 100.0 + static_cast<double>(coef[0]), 1e-4) << c.nodes;
  }
  // The degree-3 fit of 5 points of a cubic is exact.
  CHANNELNODELIST_TYPE exact;
  make_chain(exact, 5, cubic);
  PolyGrad(exact, 1000.0, 1000.0, 0.01f, 0.05f, 3);
  EXPECT_NEAR(exact.GetNodeGradient(2), 0.02f, 1e-5f);
}

TEST(GradientFit, SmallAndFlatWindows) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(3);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 100, 10.0);
  // Node 1 isolated; nodes 2 (outlet) and 3 a pair 10 m apart, 0.5 m higher upstream.
  list.node[1].down = 0;
  list.node[1].elev = 7.0f;
  list.node[2].down = 0;
  list.node[2].elev = 4.0f;
  list.node[2].up = {3};
  list.node[2].num_up = 1;
  list.node[3].down = 2;
  list.node[3].dem_y = 10.0;
  list.node[3].elev = 4.5f;
  // The names differ in letter case from those in the other tests, and PolyGrad must still find
  // both columns.
  list.att_list = {new_list_entry("Gradient", true), new_list_entry("FITELEV", true)};
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values = {-1.0f, -1.0f};
  PolyGradStats stats;
  PolyGrad(list, 100.0, 200.0, 0.01f, 0.05f, 2, &stats);
  ASSERT_EQ(list.status, 0);
  // One point: flat, gradient 0 at its own elevation; two points: the estimate.
  EXPECT_EQ(list.GetNodeGradient(1), 0.0f);
  EXPECT_EQ(list.GetNodeFitElev(1), 7.0f);
  // The estimate is |4.5 - 4.0| / 10 = 0.05, and with two points it is stored as it stands.
  EXPECT_EQ(list.GetNodeGradient(2), 0.05f);
  EXPECT_EQ(list.GetNodeFitElev(2), 4.0f);
  EXPECT_EQ(list.GetNodeGradient(3), 0.05f);
  // Neither kind of window is accepted: every network takes all 5 passes.
  EXPECT_EQ(stats.networks, 2);
  EXPECT_EQ(stats.passes, 10);
  EXPECT_EQ(stats.unconverged, 2);
}

// The first network needs its different elevations: with equal ones its windows would count as
// flat and get gradient 0 without reaching the solver.
TEST(GradientFit, RankDeficientFitsKeepTheirValuesWithOneWarning) {
  // Network 1: nodes 1 (outlet) to 3 at one position with different elevations, so the distances
  // cannot fix a slope. Network 2: nodes 4 (outlet) to 6, 10 m apart, rising 10 m per node.
  CHANNELNODELIST_TYPE list;
  list.Initialize(6);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 100, 10.0);
  for (std::int64_t i = 1; i <= 6; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    const bool second = i > 3;
    nd.dem_x = second ? 100.0 : 0.0;
    nd.dem_y = second ? 10.0 * static_cast<double>(i - 4) : 0.0;
    nd.elev = 10.0f * static_cast<float>(second ? i - 4 : i - 1);
    nd.down = (i == 1 || i == 4) ? 0 : i - 1;
    if (i != 3 && i != 6) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
  list.att_list = {new_list_entry("GRADIENT", true), new_list_entry("FitElev", true)};
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values = {-1.0f, -1.0f};
  // Known values in node 2 show that a failed fit leaves both columns as they were, not just the
  // -1 of a fresh node.
  list.node[2].att_values = {0.25f, 12.0f};
  ConsoleCapture cap;
  PolyGradStats stats;
  PolyGrad(list, 30.0, 30.0, 0.01f, 0.05f, 0, &stats);
  ASSERT_EQ(list.status, 0);
  // Nodes are counted, not attempts: a failed node is tried again in later passes but adds one to
  // the count.
  EXPECT_EQ(stats.failedNodes, 3);
  EXPECT_EQ(list.node[2].att_values, (std::vector<float>{0.25f, 12.0f}));
  EXPECT_EQ(list.GetNodeGradient(2), 0.25f);
  EXPECT_EQ(list.node[1].att_values, (std::vector<float>{-1.0f, -1.0f}));
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING: PolyGrad; 3 node fits failed or lacked full rank and kept their previous "
                   "values; polynomial order 0 taken as 1"}));
  // The regular network is fitted with the order taken as 1.
  EXPECT_NEAR(list.GetNodeGradient(5), 1.0f, 1e-6f);
  EXPECT_NEAR(list.GetNodeFitElev(5), 10.0f, 1e-5f);
}

TEST(GradientFit, MissingColumnsAreReported) {
  struct Case {
    std::vector<std::string> columns;
    Lines lines;
  };
  const Case cases[] = {
      {{"FitElev"},
       {"", " ERROR: PolyGrad in ChannleNode_Module",
        " Gradient is not included in the node attribute list"}},
      {{"GRADIENT"},
       {"", " ERROR: PolyGrad in ChannelNode_Module", " FitElev is not included in the node attribute list"}},
  };
  for (const Case& c : cases) {
    CHANNELNODELIST_TYPE list;
    make_chain(
        list, 3, [](double y) { return static_cast<float>(y); }, c.columns);
    ConsoleCapture cap;
    PolyGrad(list, 10.0, 20.0, 0.01f, 0.05f, 2);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), c.lines);
    // The columns are checked before any fitting, so the one column present keeps its -1.
    EXPECT_EQ(list.node[2].att_values[0], -1.0f);
  }
}

// PolyGrad written plainly, as its passes describe it: every pass collects and solves every node of
// the network anew, with a fresh solver. Columns 1 (gradient) and 2 (fitted elevation).
void reference_polygrad(CHANNELNODELIST_TYPE& list, double x0, double x1, float s0, float s1, int order) {
  // At least degree 1 is needed, since the gradient is read from the linear coefficient.
  order = std::max(order, 1);
  const std::int64_t n = list.nnodes;
  for (std::int64_t outlet = 1; outlet <= n; ++outlet) {
    if (list.node[outlet].down != 0) continue;
    std::vector<std::int64_t> nodes;
    // Lists the network from the outlet upwards, each node before its upstream nodes. The order
    // does not affect the results, because a fit reads only elevations, positions and the node's
    // own gradient.
    std::function<void(std::int64_t)> visit = [&](std::int64_t m) {
      nodes.push_back(m);
      const CHANNELNODE_TYPE& nd = list.node[m];
      if (nd.up_count() < 1 || nd.up[0] < 1) return;
      for (std::int32_t j = 0; j < nd.up_count(); ++j)
        if (list.in_range(nd.up[static_cast<size_t>(j)])) visit(nd.up[static_cast<size_t>(j)]);
    };
    visit(outlet);
    for (int pass = 1; pass <= 5; ++pass) {
      // Acceptance is decided for the whole network. A node already accepted is fitted again while
      // another is not, and its new gradient may change its window, so skipping it could give
      // other values.
      bool all = true;
      for (std::int64_t m : nodes) {
        CHANNELNODE_TYPE& nd = list.node[m];
        float g = list.GetNodeGradient(m);
        if (g < 0.0f) {
          // A missing neighbour is replaced by the node itself. At an isolated node both ends
          // coincide, the distance is 0, and the estimate becomes 0 instead of a division by zero.
          const std::int64_t d = nd.down >= 1 ? nd.down : m;
          const std::int64_t u = nd.up_count() > 0 && list.in_range(nd.up[0]) ? nd.up[0] : m;
          const double dist =
              std::hypot(list.GetNodeX(u) - list.GetNodeX(d), list.GetNodeY(u) - list.GetNodeY(d));
          g = dist > 0.0 ? static_cast<float>(std::fabs(list.node[u].elev - list.node[d].elev) / dist) : 0.0f;
        }
        std::vector<GradientPoint> pts;
        collect_gradient_window(list, m, gradient_window_length(g, x0, x1, s0, s1), pts);
        // Starting from 0 adds nothing foreign to the range, because the node itself is one of the
        // points, with z = 0.
        double lo = 0.0, hi = 0.0;
        for (const GradientPoint& p : pts) {
          lo = std::min(lo, p.z);
          hi = std::max(hi, p.z);
        }
        const int count = static_cast<int>(pts.size());
        float gradient = 0.0f;
        float fitted = nd.elev;
        bool accepted = false;
        // The columns are tied before the fit, so a node whose fit fails still reads its gradient
        // from its column.
        nd.gradient.tie(1);
        nd.fit_elev.tie(2);
        if (hi - lo < 0.0001) {
          gradient = 0.0f;
        } else if (count < 3) {
          gradient = g;
        } else {
          // This leaves at least one point more than coefficients. With order 3, 4 points give
          // degree 2 with 3 coefficients, and 5 points give degree 3 with 4.
          const int degree = count > order + 1 ? order : std::max(count - 2, 1);
          LeastSquaresD ls;
          ls.set_shape(count, degree + 1);
          for (int r = 0; r < count; ++r) {
            for (int k = 0; k <= degree; ++k) ls.a(r, k) = std::pow(pts[static_cast<size_t>(r)].x, k);
            ls.b(r) = pts[static_cast<size_t>(r)].z;
          }
          if (ls.solve() != 0) {
            // Leaving here skips the two assignments below, so the previous values stay, and the
            // network cannot finish on this pass.
            all = false;
            continue;
          }
          gradient = static_cast<float>(std::fabs(ls.solution(1)));
          fitted = static_cast<float>(static_cast<double>(nd.elev) + ls.solution(0));
          // The gradient used for the window may differ from the fitted one by a tenth of the
          // latter: 0.02 against 0.0215 is about 7 percent and passes, 0.02 against 0.025 is 20
          // percent and does not. The test for a positive gradient comes first to keep the
          // division valid.
          accepted = gradient > 0.0f && std::fabs(g - gradient) / gradient <= 0.1f;
        }
        nd.att_values[0] = gradient;
        nd.att_values[1] = fitted;
        if (!accepted) all = false;
      }
      if (all) break;
    }
  }
}

TEST(GradientFit, MatchesAPlainFormOnRandomNetworks) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    CHANNELNODELIST_TYPE list;
    testing::build_random_forest(list, 64, seed);
    // Elevations rise upstream by 0 to 3 m per node (some steps flat).
    std::uniform_int_distribution<int> rise(0, 6);
    for (CHANNELNODE_TYPE& nd : list.node) nd.elev = -1.0f;
    // Node numbers need not follow the flow, so the sweep repeats until each node has been reached
    // from its outlet. Set elevations are 100 or more, so -1 clearly marks the ones still open.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::int64_t i = 1; i <= 64; ++i) {
        CHANNELNODE_TYPE& nd = list.node[i];
        if (nd.elev >= 0.0f) continue;
        if (nd.down == 0) {
          nd.elev = 100.0f;
        } else if (list.node[nd.down].elev >= 0.0f) {
          nd.elev = list.node[nd.down].elev + 0.5f * static_cast<float>(rise(rng));
        } else {
          continue;
        }
        changed = true;
      }
    }
    list.att_list = {new_list_entry("GRADIENT", true), new_list_entry("FitElev", true)};
    for (CHANNELNODE_TYPE& nd : list.node) nd.att_values = {-1.0f, -1.0f};
    // The copy is taken before PolyGrad runs, so both forms start from the same values.
    CHANNELNODELIST_TYPE reference = list;
    std::uniform_real_distribution<double> window(20.0, 80.0);
    const double x0 = window(rng);
    const double x1 = x0 + window(rng);
    // Orders 0 to 3 occur, which includes the 0 that is raised to 1.
    const int order = static_cast<int>(rng() % 4);
    ConsoleCapture cap;
    PolyGrad(list, x0, x1, 0.01f, 0.1f, order);
    ASSERT_EQ(list.status, 0) << "seed " << seed;
    reference_polygrad(reference, x0, x1, 0.01f, 0.1f, order);
    for (std::int64_t i = 1; i <= 64; ++i) {
      // The values are compared exactly, not within a tolerance, so a change in the order of
      // arithmetic in either form can make this fail.
      EXPECT_EQ(list.node[i].att_values, reference.node[i].att_values) << "seed " << seed << " node " << i;
      EXPECT_EQ(list.GetNodeGradient(i), reference.GetNodeGradient(i)) << "seed " << seed << " node " << i;
    }
  }
}

TEST(GradientFit, GetGradientStoresTheFittedElevations) {
  testing::TempDir t;
  std::string param;
  for (int k = 1; k <= 30; ++k) {
    std::string v = "0";
    if (k == 18) v = "50";
    if (k == 19) v = "150";
    if (k == 20) v = "0.01";
    if (k == 21) v = "0.05";
    if (k == 22) v = "2";
    param += v + "\n";
  }
  testing::write_text_file(t.file("Omberlin_parameters.txt"), param);
  testing::write_text_file(t.file("Omberlin_instructions.txt"), "1\n");
  // Each run builds a new list but shares the directory, so the second run knows of the first only
  // through the files it left.
  for (int run = 0; run < 2; ++run) {
    CHANNELNODELIST_TYPE list;
    make_chain(list, 20, [](double y) { return static_cast<float>(100.0 + 0.02 * y); }, {});
    list.path = t.path() + "/";
    list.data_id = "g";
    SetParameterFile(list, t.file("Omberlin_instructions.txt"), t.file("Omberlin_parameters.txt"));
    std::vector<ATTRIBUTETYPE> req{new_list_entry("GRADIENT", true), new_list_entry("FitElev", true)};
    SetAttributeList(list, req);
    ASSERT_EQ(list.status, 0);
    ConsoleCapture cap;
    GetGradient(list);
    ASSERT_EQ(list.status, 0) << run;
    // The second run finds the column stored and replaces it.
    EXPECT_TRUE(IsAttributeSet(list, "FitElev"));
    EXPECT_EQ(cap.lines().back(), " Adding FitElev to NodeAttribute file");
    const Lines hdr = testing::split_lines(testing::read_text_file(t.file("NodeAttributes_g.hdr")));
    EXPECT_NE(hdr.back().find(run == 0 ? "CREATED" : "REPLACED"), std::string::npos) << hdr.back();
  }
}

}  // namespace
}  // namespace kestrand
