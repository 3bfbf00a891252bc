#include "channel/attributes/junction_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// One node: its downstream node, area in km2, distance from its channel's mouth and channel ID.
struct JNode {
  std::int64_t down;
  float km2;
  double toMouth;
  std::int32_t channel;
};

// A list of 10 m cells (1e-4 km2 each) linked in node order, with a "JunctEff" column.
void build(CHANNELNODELIST_TYPE& list, const std::vector<JNode>& nodes, bool column = true) {
  std::vector<testing::NodeRow> rows;
  for (const JNode& n : nodes) rows.push_back({n.down, 0.0, 0.0, n.km2 * 10000.0f});
  testing::build_list(list, rows);
  for (size_t k = 0; k < nodes.size(); ++k) {
    CHANNELNODE_TYPE& nd = list.node[static_cast<std::int64_t>(k + 1)];
    nd.to_mouth = nodes[k].toMouth;
    nd.channel_id = nodes[k].channel;
  }
  if (column) {
    list.att_list.push_back(new_list_entry("JunctEff", true));
    for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(1, -1.0f);
  }
}

float value(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  return list.node[n].att_values[0];
}

// The worked example: an outlet (node 1) 100 below a 10 km2 junction (node 2); main-stem nodes 50
// and 150 above it (nodes 3, 4); a 1 km2 tributary (node 5) entering it.
std::vector<JNode> example() {
  return {
      {0, 12.0f, 0.0, 1}, {1, 10.0f, 100.0, 1}, {2, 8.0f, 150.0, 1}, {3, 7.0f, 250.0, 1}, {2, 1.0f, 0.0, 2}};
}

TEST(JunctionEffects, WorkedExampleHumidAndSemiArid) {
  CHANNELNODELIST_TYPE list;
  build(list, example());
  EXPECT_NEAR(JunctionPatchLength(list, 2), 212.8f, 0.1f);
  const double half = 0.5 * static_cast<double>(JunctionPatchLength(list, 2));

  struct Case {
    std::string climate;
    float p;
  };
  for (const Case& c : {Case{"HUMID   ", 0.862f}, Case{"SEMIARID", 0.375f}}) {
    list.climate = c.climate;
    CalcJunctionEffects(list);
    EXPECT_EQ(list.status, 0);
    std::vector<float> prob;
    JunctionEffectsProb(list, 2, prob);
    ASSERT_EQ(prob.size(), 1u);
    EXPECT_NEAR(prob[0], c.p, 0.001f) << c.climate;
    const double p = prob[0];
    // 50 above the junction: weight 1 - 50 / 106.4; 100 below it, on the same channel, 1 - 100 / 106.4.
    EXPECT_NEAR(value(list, 3), static_cast<float>(p * (1.0 - 50.0 / half)), 1e-6f);
    EXPECT_NEAR(value(list, 1), static_cast<float>(p * (1.0 - 100.0 / half)), 1e-6f);
    EXPECT_EQ(value(list, 2), 0.0f);  // the junction itself
    EXPECT_EQ(value(list, 4), 0.0f);  // 150 above: beyond the half length
    EXPECT_EQ(value(list, 5), 0.0f);  // the tributary: not on the main stem
  }
  list.climate = "HUMID";
  CalcJunctionEffects(list);
  EXPECT_NEAR(value(list, 3), 0.457f, 0.001f);
}

TEST(JunctionEffects, ClimateWordsChooseTheCoefficients) {
  struct Case {
    std::string climate;
    bool humid;
  };
  for (const Case& c : {Case{"HUMID", true}, Case{"HUMID   ", true}, Case{"SUBHUMID", true},
                        Case{"SEMIARID", false}, Case{"        ", false}, Case{"humid", false}}) {
    CHANNELNODELIST_TYPE list;
    build(list, example());
    list.climate = c.climate;
    CalcJunctionEffects(list);
    const ChannelNodeModuleState& s = channel_node_module_state();
    EXPECT_EQ(s.junctionCoefA, c.humid ? 3.79f : 0.96f) << "'" << c.climate << "'";
    EXPECT_EQ(s.junctionCoefB, c.humid ? 1.96f : 1.47f) << "'" << c.climate << "'";
  }
  channel_node_module_state().reset();
}

TEST(JunctionEffects, PatchesCombineAndFollowTheRules) {
  // Junction node 3 (area 10) with tributaries 6 and 7 (areas 1 and 2); the main stem above it
  // (node 4, 30 above, on another channel ID: the upstream patch does not look at IDs); below it
  // node 2 (40 below, same channel) and node 1 (60 below, another channel: the patch stops there).
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 13.0f, 0.0, 3},
               {1, 12.0f, 40.0, 1},
               {2, 10.0f, 80.0, 1},
               {3, 7.0f, 110.0, 4},
               {4, 6.0f, 200.0, 4},
               {3, 1.0f, 0.0, 2},
               {3, 2.0f, 0.0, 5}});
  list.climate = "HUMID";
  CalcJunctionEffects(list);
  ASSERT_EQ(list.status, 0);
  std::vector<float> prob;
  JunctionEffectsProb(list, 3, prob);
  ASSERT_EQ(prob.size(), 2u);
  EXPECT_GT(prob[1], prob[0]);
  const double half = 0.5 * static_cast<double>(JunctionPatchLength(list, 3));
  auto combined = [&](double d) {
    const double w = 1.0 - d / half;
    return static_cast<float>(1.0 - (1.0 - prob[0] * w) * (1.0 - prob[1] * w));
  };
  EXPECT_NEAR(value(list, 4), combined(30.0), 1e-6f);
  EXPECT_NEAR(value(list, 2), combined(40.0), 1e-6f);
  EXPECT_EQ(value(list, 1), 0.0f);
  EXPECT_EQ(value(list, 5), 0.0f);  // 120 above, beyond the half length of about 106
}

TEST(JunctionEffects, ListWithoutJunctionsGivesZero) {
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 3.0f, 0.0, 1}, {1, 2.0f, 10.0, 1}, {2, 1.0f, 20.0, 1}});
  CalcJunctionEffects(list);
  EXPECT_EQ(list.status, 0);
  for (std::int64_t n = 1; n <= 3; ++n) EXPECT_EQ(value(list, n), 0.0f);
}

TEST(JunctionEffects, AreasWithoutValuesAreReportedAndAddNothing) {
  // Junction 2 has no area: two reports, no patch. Junction 6 has a tributary without area (node
  // 8) before a good one (node 9): one report, and neither tributary adds anything.
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 20.0f, 0.0, 1},
               {1, 0.0f, 50.0, 1},
               {2, 3.0f, 60.0, 1},
               {2, 1.0f, 0.0, 2},
               {0, 20.0f, 0.0, 3},
               {5, 10.0f, 50.0, 3},
               {6, 5.0f, 60.0, 3},
               {6, 0.0f, 0.0, 4},
               {6, 1.0f, 0.0, 5}});
  ConsoleCapture cap;
  CalcJunctionEffects(list);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: JunctionPatchLength in ChannelNode_Module",
                                " Area_km2 returned nodata for mainstem area", "",
                                " ERROR: JunctionEffectsProb in ChannelNode_Module",
                                " Area_km2 returned nodata for mainstem area", "",
                                " ERROR: JunctionEffectsProb in ChannelNode_Module",
                                " Area_km2 returned nodata for tributary area"}));
  for (std::int64_t n = 1; n <= 9; ++n) EXPECT_EQ(value(list, n), 0.0f) << n;
}

TEST(JunctionEffects, JunctionWithoutChannelStopsTheRun) {
  CHANNELNODELIST_TYPE list;
  std::vector<JNode> nodes = example();
  nodes[1].channel = -1;
  build(list, nodes);
  ConsoleCapture cap;
  CalcJunctionEffects(list);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: CalcJunctionEffects in ChannelNode_Module",
                                " Nodata returned for mainstem channel"}));
  for (std::int64_t n = 1; n <= 5; ++n) EXPECT_EQ(value(list, n), 1.0f);  // the products so far
}

TEST(JunctionEffects, MissingColumnChangesNothing) {
  CHANNELNODELIST_TYPE list;
  build(list, example(), false);
  list.att_list.push_back(new_list_entry("GRADIENT", true));
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(1, 5.0f);
  ConsoleCapture cap;
  CalcJunctionEffects(list);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: CalcJunctionEffects in ChannelNode_Module",
                                " Cannot locate attribute JunctEff"}));
  for (std::int64_t n = 1; n <= 5; ++n) EXPECT_EQ(value(list, n), 5.0f);
}

TEST(JunctionEffects, ProbabilitiesOfANodeWithOneUpstreamNodeAreLeftAlone) {
  CHANNELNODELIST_TYPE list;
  build(list, example());
  std::vector<float> prob{0.25f, 0.5f};
  JunctionEffectsProb(list, 3, prob);  // one upstream node
  EXPECT_EQ(prob, (std::vector<float>{0.25f, 0.5f}));
  std::vector<float> none;
  JunctionEffectsProb(list, 3, none);
  EXPECT_TRUE(none.empty());
}

TEST(JunctionEffects, CycleInTheLinksIsReported) {
  // Junction 1 whose first upstream node 2 has junction 1 as its own first upstream node, all at
  // one distance: the walk up would never leave the patch.
  CHANNELNODELIST_TYPE list;
  build(list, {{0, 10.0f, 0.0, 1}, {1, 5.0f, 0.0, 1}, {1, 1.0f, 0.0, 2}});
  list.node[2].up = {1};
  list.node[2].num_up = 1;
  ConsoleCapture cap;
  CalcJunctionEffects(list);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: CalcJunctionEffects in ChannelNode_Module",
                                " Upstream links above node 1 form a cycle"}));
}

}  // namespace
}  // namespace kestrand
