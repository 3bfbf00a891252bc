#include "channel/attributes/sinuosity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/nodes/node_attribute_files.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

class Sinuosity : public ::testing::Test {
 protected:
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
};

// Nodes 5 m apart, channel 1 L-shaped: nodes 1 (the outlet, at (0, -30)) to 7 go north to (0, 0),
// nodes 8 to 22 go east to (75, 0). Channel 2, nodes 23 to 26, joins at node 7 from the north-west
// in steps of (-3, 4). Node 27 is isolated (channel 3), node 28 removed. Every node stands for 1 m of
// channel and has a width of 2; column 1 is SINUOSITY (all -1).
void make_network(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& columns = {"SINUOSITY"}) {
  list.Initialize(28);
  list.SetExtent(-100.0, -100.0, std::nullopt, std::nullopt, 100, 100, 5.0);
  auto place = [&](std::int64_t i, double x, double y, std::int64_t down, std::int32_t channel) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.dem_x = x;
    nd.dem_y = y;
    nd.down = down;
    nd.channel_id = channel;
    nd.length = 1.0f;
    if (down >= 1) {
      list.node[down].up.push_back(i);
      list.node[down].num_up = static_cast<std::int32_t>(list.node[down].up.size());
    }
  };
  for (std::int64_t k = 1; k <= 7; ++k) place(k, 0.0, -30.0 + 5.0 * static_cast<double>(k - 1), k - 1, 1);
  for (std::int64_t k = 8; k <= 22; ++k) place(k, 5.0 * static_cast<double>(k - 7), 0.0, k - 1, 1);
  for (std::int64_t j = 1; j <= 4; ++j)
    place(22 + j, -3.0 * static_cast<double>(j), 4.0 * static_cast<double>(j), j == 1 ? 7 : 21 + j, 2);
  place(27, 100.0, 100.0, 0, 3);
  place(28, 50.0, 50.0, -1, -1);
  for (const std::string& c : columns) list.att_list.push_back(new_list_entry(c, true));
  for (std::int64_t i = 1; i <= 28; ++i) {
    list.node[i].att_values.assign(columns.size(), -1.0f);
    list.SetNodeWidth(i, 2.0f);
  }
}

TEST_F(Sinuosity, WindowsByWidthAndByFixedLength) {
  CHANNELNODELIST_TYPE list;
  make_network(list);
  list.SetNodeWidth(11, 10.0f);
  list.node[28].att_values[0] = 7.0f;
  struct Case {
    float length;
    std::optional<bool> fixed;
    std::int64_t node;
    float expected;
    const char* what;
  };
  const Case cases[] = {
      // Width 2, length 5, channel length 1: window 20, straight along x.
      {5.0f, std::nullopt, 10, 1.0f, "window 20"},
      // Width 10: window 50, round the bend from (40, 0) to (0, -10) ... here (45, 0) to (0, -5).
      {5.0f, std::nullopt, 11, 50.0f / std::sqrt(2050.0f), "window 50"},
      {5.0f, std::nullopt, 27, 1.0f, "isolated node"},
      // Fixed 50 m: node 10's window reaches (40, 0) and (0, -10).
      {50.0f, true, 10, 50.0f / std::sqrt(1700.0f), "fixed 50"},
      // No switch: still fixed, so node 11 (width 10) has a 20 m window.
      {20.0f, std::nullopt, 11, 1.0f, "fixed mode kept"},
      // Near the head: 5 m up to the source, the rest goes on down from (5, 0) to the outlet.
      {130.0f, true, 21, 105.0f / std::sqrt(6525.0f), "channel head"},
      // On the tributary: down to the junction node (counted), 5 m up to its source, then one more
      // step, which leaves channel 2 and ends the window.
      {60.0f, true, 25, 25.0f / std::sqrt(585.0f), "junction"},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    CalcSinuosity(list, c.length, c.fixed);
    ASSERT_EQ(list.status, 0) << c.what;
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(list.GetNodeSinuosity(c.node), c.expected) << c.what;
    EXPECT_EQ(list.sinuosityLength, c.length);
    EXPECT_EQ(list.sinuosityMethod,
              c.fixed.value_or(channel_node_module_state().sinuosityFixedLength) ? 2 : 1);
  }
  EXPECT_EQ(list.sinuosityMethod, 2);
  // A node on no channel keeps its value and gets no association.
  EXPECT_EQ(list.node[28].att_values[0], 7.0f);
  EXPECT_FALSE(list.node[28].sinuosity.associated());
  EXPECT_EQ(list.GetNodeSinuosity(28), -1.0f);
}

TEST_F(Sinuosity, StraightReachesNeverGoBelowOne) {
  // A diagonal chain whose coordinates do not add up exactly in single precision.
  CHANNELNODELIST_TYPE list;
  list.Initialize(40);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 100, 1.0);
  list.att_list.push_back(new_list_entry("Sinuosity", true));
  for (std::int64_t i = 1; i <= 40; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.dem_x = 1000.1 + 0.7 * static_cast<double>(i);
    nd.dem_y = 2000.3 + 1.3 * static_cast<double>(i);
    nd.down = i - 1;
    nd.channel_id = 1;
    nd.length = 1.0f;
    if (i < 40) nd.up = {i + 1};
    nd.num_up = i < 40 ? 1 : 0;
    nd.att_values = {-1.0f};
  }
  list.SetNodeWidth(1, 3.0f);
  CalcSinuosity(list, 7.0f, true);
  ASSERT_EQ(list.status, 0);
  for (std::int64_t i = 1; i <= 40; ++i) {
    EXPECT_GE(list.GetNodeSinuosity(i), 1.0f) << i;
    EXPECT_NEAR(list.GetNodeSinuosity(i), 1.0f, 1e-5f) << i;
  }
}

TEST_F(Sinuosity, MissingColumnOrWidthFails) {
  {
    CHANNELNODELIST_TYPE list;
    make_network(list, {"WIDTH"});
    ConsoleCapture cap;
    CalcSinuosity(list, 5.0f, true);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: CalcSinuosity in ChannelNode_Module", " Sinuosity not in attribute list"}));
  }
  CHANNELNODELIST_TYPE list;
  make_network(list);
  list.node[1].width.release();
  ConsoleCapture cap;
  CalcSinuosity(list, 5.0f, true);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SUBROUTINE CalcSinuosity in ChanelNode_Module",
                                " Channel width must be calculated prior to calling this subroutine"}));
  // Nothing was computed and the mode was not taken.
  EXPECT_EQ(list.GetNodeSinuosity(10), -1.0f);
  EXPECT_FALSE(channel_node_module_state().sinuosityFixedLength);
}

TEST_F(Sinuosity, ChannelsAreNumberedWhenNodeOneHasNone) {
  CHANNELNODELIST_TYPE list;
  make_network(list);
  for (CHANNELNODE_TYPE& nd : list.node) nd.channel_id = 0;
  CalcSinuosity(list, 5.0f);
  ASSERT_EQ(list.status, 0);
  EXPECT_GE(list.GetNodeChannelID(10), 1);
  EXPECT_EQ(list.GetNodeSinuosity(10), 1.0f);
  EXPECT_EQ(list.GetNodeSinuosity(27), 1.0f);
}

}  // namespace
}  // namespace kestrand
