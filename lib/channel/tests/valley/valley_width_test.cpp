#include "channel/valley/valley_width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/valley/valley_run.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// Two nodes: node 1 with valley profiles on the default steps (width 10 m per step index, area
// 100 m^2 per step index), channel width 3 m and depth 2 m; node 2 without profiles or depth.
void make_list(CHANNELNODELIST_TYPE& list) {
  list.Initialize(2);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 10.0);
  list.step_heights = ValleyParameters().steps;
  CHANNELNODE_TYPE& nd = list.node[1];
  for (size_t s = 0; s < list.step_heights.size(); ++s) {
    nd.valley_width.push_back(10.0f * static_cast<float>(s + 1));
    nd.area_fp.push_back(100.0f * static_cast<float>(s + 1));
  }
  nd.width.own(3.0f);
  nd.depth.own(2.0f);
}

TEST(ValleyWidth, InterpolatesBetweenSteps) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  struct Case {
    float depths;
    float width;
  };
  // Steps 0, 0.5, 1, 1.5, 2, 3, ...: 0.25 lies halfway between the first two; 20 is the last step.
  for (const Case& c : {Case{0.25f, 15.0f}, Case{0.0f, 10.0f}, Case{1.0f, 30.0f}, Case{2.5f, 55.0f},
                        Case{20.0f, 160.0f}, Case{20.5f, -2.0f}, Case{-0.01f, -2.0f}})
    EXPECT_FLOAT_EQ(ValleyWidth(list, 1, {.channelDepths = c.depths}), c.width) << c.depths;
  // 10 m above a channel 2 m deep is 5 channel depths (step 8).
  EXPECT_FLOAT_EQ(ValleyWidth(list, 1, {.height = 10.0f}), 80.0f);
  // Depths win over metres.
  EXPECT_FLOAT_EQ(ValleyWidth(list, 1, {.channelDepths = 1.0f, .height = 10.0f}), 30.0f);
  // A node without profiles.
  EXPECT_EQ(ValleyWidth(list, 2, {.channelDepths = 1.0f}), -3.0f);
  EXPECT_FLOAT_EQ(FloodplainArea(list, 1, {.channelDepths = 0.25f}), 150.0f);
  EXPECT_FLOAT_EQ(FloodplainArea(list, 1, {.channelDepths = 20.0f}), 1600.0f);
  EXPECT_EQ(FloodplainArea(list, 1, {.channelDepths = 21.0f}), -2.0f);
  EXPECT_EQ(FloodplainArea(list, 2, {.channelDepths = 1.0f}), -3.0f);
}

TEST(ValleyWidth, NeverBelowTheChannelWidth) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  list.node[1].valley_width.assign(16, 1.0f);
  EXPECT_EQ(ValleyWidth(list, 1, {.channelDepths = 3.0f}), 3.0f);
  // The floor area has no such bound.
  list.node[1].area_fp.assign(16, 1.0f);
  EXPECT_EQ(FloodplainArea(list, 1, {.channelDepths = 3.0f}), 1.0f);
}

TEST(ValleyWidth, BeforeTheValleyWidthsAreMeasured) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  list.step_heights.clear();
  EXPECT_EQ(ValleyWidth(list, 1, {.channelDepths = 1.0f}), -1.0f);
  EXPECT_EQ(FloodplainArea(list, 1, {.channelDepths = 1.0f}), -1.0f);
}

TEST(ValleyWidth, OneStepListGivesItsValue) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  list.step_heights = {5.0f};
  list.node[1].valley_width = {42.0f};
  list.node[1].area_fp = {7.0f};
  EXPECT_EQ(ValleyWidth(list, 1, {.channelDepths = 5.0f}), 42.0f);
  EXPECT_EQ(ValleyWidth(list, 1, {.channelDepths = 1.0f}), 42.0f);
  EXPECT_EQ(FloodplainArea(list, 1, {.channelDepths = 0.0f}), 7.0f);
  EXPECT_EQ(ValleyWidth(list, 1, {.channelDepths = 6.0f}), -2.0f);
}

TEST(ValleyWidth, ReportsAMissingLevelOrDepth) {
  CHANNELNODELIST_TYPE list;
  make_list(list);
  {
    ConsoleCapture cap;
    EXPECT_EQ(ValleyWidth(list, 2, {.height = 10.0f}), 0.0f);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: ValleyWidth in ChannelNode_Module", " Nodata returned for channel depth"}));
  }
  {
    ConsoleCapture cap;
    EXPECT_EQ(ValleyWidth(list, 1, {}), 0.0f);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: ValleyWidth in ChannelNode_Module", " Missing required argument"}));
  }
  {
    ConsoleCapture cap;
    EXPECT_EQ(FloodplainArea(list, 1, {}), 0.0f);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: ValleyWidth in ChannelNode_Module", " Missing required argument"}));
  }
}

TEST(InterpolateInflowProfile, BandsFromTheTop) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(2);
  list.n_inflow_classes = 4;
  CHANNELNODE_TYPE& nd = list.node[1];
  nd.max_inflow_length = 100.0f;
  nd.inflow_cells = {1.0f, 3.0f, 6.0f, 10.0f, 15.0f};
  nd.inflow_sums = {0.5f, 2.0f, 4.0f, 8.0f, 9.0f};
  struct Case {
    float x, p, q;
  };
  // d = 25: x = 0 gives P(0) and 1; x at or beyond xmax the last band; d / 2 half the first band;
  // 60 lies 0.4 of the way from band 2 (50) to band 3 (75).
  for (const Case& c : {Case{0.0f, 1.0f, 1.0f}, Case{100.0f, 15.0f, 9.0f}, Case{150.0f, 15.0f, 9.0f},
                        Case{12.5f, 1.5f, 1.0f}, Case{60.0f, 7.6f, 5.6f}, Case{25.0f, 3.0f, 2.0f}}) {
    float p = 0.0f, q = 0.0f;
    InterpolateInflowProfile(list, 1, c.x, p, &q);
    EXPECT_NEAR(p, c.p, 1e-5) << c.x;
    EXPECT_NEAR(q, c.q, 1e-5) << c.x;
  }
  float p = 0.0f, q = 0.0f;
  InterpolateInflowProfile(list, 2, 10.0f, p, &q);
  EXPECT_EQ(p, -9999.0f);
  EXPECT_EQ(q, -9999.0f);
}

}  // namespace
}  // namespace kestrand
