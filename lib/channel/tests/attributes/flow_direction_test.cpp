#include "channel/attributes/flow_direction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "inputfile/azimuth.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::NodeRow;
using Lines = std::vector<std::string>;

constexpr double kPi = 3.14159265358979323846;

// A straight chain of n nodes along the compass bearing `bearing`, `spacing` apart: node 1 the
// source, node k draining to node k + 1, node n the outlet.
void bearing_chain(CHANNELNODELIST_TYPE& list, int n, double bearing, double spacing) {
  std::vector<NodeRow> rows;
  const double a = bearing * kPi / 180.0;
  for (int k = 1; k <= n; ++k)
    rows.push_back(
        {k == n ? 0 : k + 1, 5000.0 + k * spacing * std::sin(a), 5000.0 + k * spacing * std::cos(a)});
  testing::build_list(list, rows);
}

// Registers an attribute column named `name` with the value -1 at every node.
void add_column(CHANNELNODELIST_TYPE& list, const std::string& name) {
  list.att_list.push_back(new_list_entry(name, true));
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.push_back(-1.0f);
}

TEST(FlowDirection, StraightLinesGiveTheirBearingAtAnySpacing) {
  struct Case {
    double bearing;
    float want;
  };
  for (const Case c : {Case{0.0, 0.0f}, Case{90.0, 90.0f}, Case{180.0, 180.0f}, Case{270.0, 270.0f}}) {
    for (const double spacing : {0.5, 10.0, 30.0, 1000.0}) {
      CHANNELNODELIST_TYPE list;
      bearing_chain(list, 9, c.bearing, spacing);
      // The source (downstream window only), the middle and the outlet (upstream window only).
      for (const std::int64_t node : {1, 5, 9}) {
        EXPECT_NEAR(FlowDirection(list, node), c.want, 1e-3)
            << "bearing " << c.bearing << " spacing " << spacing << " node " << node;
      }
    }
  }
}

TEST(FlowDirection, NodeWithoutNeighboursGives180) {
  CHANNELNODELIST_TYPE list;
  testing::build_list(list, {{0, 100.0, 100.0}, {-1, 200.0, 100.0}});
  EXPECT_EQ(FlowDirection(list, 1), 180.0f);
  EXPECT_EQ(FlowDirection(list, 2), 180.0f);
  EXPECT_EQ(FlowDirection(list, 3), 180.0f);  // out of range
}

// A chain of 21 nodes running east 10 m apart with seeded northward jitter, so that every window
// fits a different line; node 11 in the middle.
void jittered_chain(CHANNELNODELIST_TYPE& list, double spacing, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.03, 0.03);
  std::vector<NodeRow> rows;
  for (int k = 1; k <= 21; ++k)
    rows.push_back({k == 21 ? 0 : k + 1, 1000.0 + k * spacing, 1000.0 + jitter(rng) * spacing});
  testing::build_list(list, rows);
}

// The azimuth of nodes first..last of a list fitted about node `centre`: the plain reference.
float fit_nodes(const CHANNELNODELIST_TYPE& list, std::int64_t first, std::int64_t last, std::int64_t centre,
                int order) {
  std::vector<double> x, y;
  for (std::int64_t n = first; n <= last; ++n) {
    x.push_back(list.GetNodeX(n));
    y.push_back(list.GetNodeY(n));
  }
  return AzimuthDeg(static_cast<int>(first - centre), static_cast<int>(last - centre), x, y, order);
}

TEST(FlowDirection, WindowTakesNodesPerSideAndHalfWindow) {
  struct Case {
    std::optional<float> windowLength;
    std::optional<std::int32_t> nmax;
    double spacing;
    int perSide;  // nodes expected on each side of node 11
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 10.0, 5},  // defaults: 5 per side, 50 m reached at the fifth
      {std::nullopt, std::nullopt, 30.0, 2},  // 30 m apart: the second makes 60 >= 50
      {1000.0f, 0, 10.0, 1},                  // nmax 0, 1 and 2 give one per side
      {1000.0f, 1, 10.0, 1},
      {1000.0f, 2, 10.0, 1},
      {1000.0f, 3, 10.0, 2},  // 1.5 rounds to 2
      {1000.0f, 10, 10.0, 5},
      {1000.0f, 19, 10.0, 10},
      {0.0f, 10, 10.0, 1},  // no half window: one node per side
      {-5.0f, 10, 10.0, 1},
      {40.0f, 10, 10.0, 2},  // half window 20 reached by the second node
      {41.0f, 10, 10.0, 3},
  };
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    for (const Case& c : cases) {
      CHANNELNODELIST_TYPE list;
      jittered_chain(list, c.spacing, seed);
      const float want = fit_nodes(list, 11 - c.perSide, 11 + c.perSide, 11, 1);
      EXPECT_EQ(FlowDirection(list, 11, c.windowLength, c.nmax, 1), want)
          << "seed " << seed << " window " << c.windowLength.value_or(-1) << " nmax " << c.nmax.value_or(-1);
    }
  }
}

TEST(FlowDirection, TributaryWindowEndsAtTheJunctionAndTheMainStemRunsThrough) {
  // Main stem: nodes 1..5 running east, node 5 the outlet, node 3 the junction. Tributary: nodes
  // 6 and 7 coming up from the south-east into node 3, entered after the main stem.
  CHANNELNODELIST_TYPE list;
  testing::build_list(list, {{2, 0.0, 0.0},
                             {3, 10.0, 0.5},
                             {4, 20.0, 0.0},
                             {5, 30.0, -1.0},
                             {0, 40.0, 0.2},
                             {3, 18.0, -10.0},
                             {6, 25.0, -20.0}});
  ASSERT_EQ(list.GetUpNode(3, 1), 2);
  ASSERT_EQ(list.GetUpNode(3, 2), 6);
  // Node 6: upstream 7, downstream only the junction node 3.
  std::vector<double> x{25.0, 18.0, 20.0}, y{-20.0, -10.0, 0.0};
  EXPECT_EQ(FlowDirection(list, 6, std::nullopt, std::nullopt, 1), AzimuthDeg(-1, 1, x, y, 1));
  // Node 2 (main stem): upstream 1, downstream 3, 4, 5.
  EXPECT_EQ(FlowDirection(list, 2, std::nullopt, std::nullopt, 1), fit_nodes(list, 1, 5, 2, 1));
}

TEST(FlowDirection, DEMPositionsOrSmoothedPositions) {
  CHANNELNODELIST_TYPE list;
  bearing_chain(list, 5, 90.0, 10.0);  // DEM cells run east
  for (std::int64_t k = 1; k <= 5; ++k) {
    // Smoothed positions run north.
    list.node[k].dx = -10.0 * static_cast<double>(k);
    list.node[k].dy = 10.0 * static_cast<double>(k);
  }
  EXPECT_NEAR(FlowDirection(list, 3, std::nullopt, std::nullopt, std::nullopt, true), 90.0f, 1e-3);
  EXPECT_NEAR(FlowDirection(list, 3), 0.0f, 1e-3);
  EXPECT_NEAR(FlowDirection(list, 3, std::nullopt, std::nullopt, std::nullopt, false), 0.0f, 1e-3);
}

TEST(CalcFlowDirection, FillsTheColumnOfEveryNode) {
  CHANNELNODELIST_TYPE list;
  jittered_chain(list, 10.0, 7);
  add_column(list, "GRADIENT");
  add_column(list, "FLOW_DIR");
  CalcFlowDirection(list, 100.0f, 10, 2);
  EXPECT_EQ(list.status, 0);
  for (std::int64_t n = 1; n <= 21; ++n) {
    EXPECT_EQ(list.node[n].att_values[1], FlowDirection(list, n, 100.0f, 10, 2)) << n;
    EXPECT_EQ(list.node[n].att_values[0], -1.0f);
  }
}

TEST(CalcFlowDirection, WithoutTheColumnNothingChanges) {
  CHANNELNODELIST_TYPE list;
  jittered_chain(list, 10.0, 7);
  add_column(list, "GRADIENT");
  ConsoleCapture cap;
  CalcFlowDirection(list);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: CalcFlowDirection in ChannelNode_Module", " Cannot locate field FLOW_DIR"}));
  for (const CHANNELNODE_TYPE& nd : list.node) EXPECT_EQ(nd.att_values, std::vector<float>{-1.0f});
}

// A junction node 3 at (1000, 1000): a main stem running along `mainBearing` through it (nodes 1,
// 2 above, 3, then 4, 5 below) and a tributary of bearing `tribBearing` (nodes 6, 7) entering it.
void junction(CHANNELNODELIST_TYPE& list, double mainBearing, double tribBearing) {
  auto at = [](double bearing, double along) {
    const double a = bearing * kPi / 180.0;
    return std::pair<double, double>{1000.0 + along * std::sin(a), 1000.0 + along * std::cos(a)};
  };
  std::vector<NodeRow> rows;
  for (const auto& [down, along] :
       std::vector<std::pair<std::int64_t, double>>{{2, -20.0}, {3, -10.0}, {4, 0.0}, {5, 10.0}, {0, 20.0}}) {
    const auto [x, y] = at(mainBearing, along);
    rows.push_back({down, x, y});
  }
  for (const auto& [down, along] : std::vector<std::pair<std::int64_t, double>>{{3, -10.0}, {6, -20.0}}) {
    const auto [x, y] = at(tribBearing, along);
    rows.push_back({down, x, y});
  }
  testing::build_list(list, rows);
}

TEST(GetJunctionAngles, AngleBetweenTributaryAndMainStem) {
  struct Case {
    double mainBearing;
    double tribBearing;
    float want;
  };
  // 10 and 350 give |10 - 350| - 180 = 160 (180 is taken off, not the angle from 360).
  for (const Case c : {Case{350.0, 10.0, 160.0f}, Case{90.0, 30.0, 60.0f}, Case{30.0, 90.0, 60.0f}}) {
    CHANNELNODELIST_TYPE list;
    junction(list, c.mainBearing, c.tribBearing);
    std::vector<float> junctions{7.0f};
    list.status = -1;
    GetJunctionAngles(list, junctions);
    EXPECT_EQ(list.status, 0);
    ASSERT_EQ(junctions.size(), 7u);
    for (std::int64_t n = 1; n <= 7; ++n) {
      // Only node 6, the last node of the tributary, enters the junction beside the main stem.
      EXPECT_NEAR(junctions[static_cast<size_t>(n - 1)], n == 6 ? c.want : 0.0f, 1e-3)
          << "main " << c.mainBearing << " tributary " << c.tribBearing << " node " << n;
    }
  }
}

TEST(GetJunctionAngles, EmptyListGivesAnEmptyArray) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(0);
  std::vector<float> junctions{1.0f, 2.0f};
  GetJunctionAngles(list, junctions);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(junctions.empty());
}

}  // namespace
}  // namespace kestrand
