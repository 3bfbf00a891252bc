#include "channel/attributes/reach_node_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/nodes/node_network_file.h"
#include "grid/grid_access.h"
#include "platform/paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::ReachFields;
using testing::ReachLine;
using testing::TempDir;
using Lines = std::vector<std::string>;

// A 100 x 100 DEM of 10 m cells with its three layers in memory: D8 code 5 (west), elevation
// 100 - x / 10 and contributing area 5 cells everywhere (`area` overrides by map position).
struct ReachFixture {
  TempDir dir;
  DEM_TYPE dem;
  CHANNELNETWORK_TYPE net;
  CHANNELNODELIST_TYPE list;
  std::vector<ATTRIBUTETYPE> attributes;

  ReachFixture() {
    testing::set_dem(dem, dir.path() + "/");
    CreateGrid(dem.D8, {.templateHeader = &dem, .initialValue = 5.0f});
    CreateGrid(dem.elev, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(dem.area, {.templateHeader = &dem, .initialValue = 5.0f});
    for (int r = 1; r <= dem.nrows; ++r)
      for (int c = 1; c <= dem.ncols; ++c) dem.elev.val(c, r) = 100.0f - static_cast<float>(c);
  }
  void area(double x, double y, float a) {
    int c = 0, r = 0;
    dem.GetColRow(x, y, c, r);
    dem.area.val(c, r) = a;
  }
  void network(const std::vector<ReachLine>& reaches) {
    testing::make_network(net, dem, reaches, ReachFields{}.with_down());
  }
  void run() { GetChannelNodes(net, dem, list, dir.path() + "/", "t", attributes); }
  std::string netFile() const { return dir.file("NodeNet_t.dat"); }
};

// Reach 1 (the outlet) runs west along y = 5; reaches 2 and 3 both join it on the cell of its last
// vertex (25, 5): reach 2 from the north, reach 3 from the east.
const std::vector<ReachLine> kJunction = {
    ReachLine(11, {{5, 5}, {15, 5}, {25, 5}}, 0),
    ReachLine(12, {{25, 5}, {25, 15}, {25, 25}}, 11),
    ReachLine(13, {{25, 5}, {35, 5}, {45, 5}}, 11),
};

TEST(GetChannelNodes, BuildsNodesOnReachVerticesThenReadsTheWrittenFile) {
  ReachFixture f;
  f.network(kJunction);
  f.area(25, 15, 3.0f);
  f.area(35, 5, 8.0f);
  {
    ConsoleCapture cap;
    f.run();
    ASSERT_EQ(f.list.status, 0) << cap.text();
    EXPECT_EQ(f.net.status, 0);
    EXPECT_EQ(cap.lines().back(), " Created file " + f.netFile());
  }
  ASSERT_EQ(f.list.nnodes, f.net.NetworkNodeCount());
  ASSERT_EQ(f.list.nnodes, 7);
  // Nodes by reach from the start node up; the joining start nodes drain to node 3.
  const std::vector<std::int64_t> down = {0, 1, 2, 3, 4, 3, 6};
  for (std::int64_t i = 1; i <= 7; ++i) EXPECT_EQ(f.list.GetDownNode(i), down[i - 1]) << i;
  EXPECT_EQ((std::vector<std::int64_t>{f.list.GetUpNode(3, 1), f.list.GetUpNode(3, 2)}),
            (std::vector<std::int64_t>{6, 4}));  // by area, largest first
  const std::vector<std::int32_t> reach = {1, 1, 1, 2, 2, 3, 3};
  for (std::int64_t i = 1; i <= 7; ++i) EXPECT_EQ(f.list.GetNodeReach(i), reach[i - 1]) << i;
  EXPECT_EQ(f.list.GetNodeElevation(7), 100.0f - 5.0f);
  EXPECT_EQ(f.list.node[6].area, 8.0f);
  EXPECT_EQ(f.list.node[6].d8, 5);
  EXPECT_EQ((std::vector<std::int64_t>{f.net.LineStartNode(1), f.net.LineEndNode(1), f.net.LineStartNode(2),
                                       f.net.LineEndNode(2), f.net.LineStartNode(3), f.net.LineEndNode(3)}),
            (std::vector<std::int64_t>{1, 3, 4, 5, 6, 7}));
  EXPECT_GE(f.list.GetNodeChannelID(1), 1);
  ASSERT_TRUE(file_exists(f.netFile()));

  // The next call takes the reading branch: the same nodes and ties, nothing from the layers.
  CHANNELNETWORK_TYPE net2;
  testing::make_network(net2, f.dem, kJunction, ReachFields{}.with_down());
  CHANNELNODELIST_TYPE again;
  DestroyGrid(f.dem.area);
  ConsoleCapture cap;
  GetChannelNodes(net2, f.dem, again, f.dir.path() + "/", "t", f.attributes);
  ASSERT_EQ(again.status, 0) << cap.text();
  EXPECT_EQ(cap.lines().front(), " Reading existing file " + f.netFile());
  ASSERT_EQ(again.nnodes, 7);
  for (std::int64_t i = 1; i <= 7; ++i) {
    EXPECT_EQ(again.GetDownNode(i), down[i - 1]) << i;
    EXPECT_EQ(again.GetNodeReach(i), reach[i - 1]) << i;
  }
  EXPECT_EQ(net2.LineStartNode(3), 6);
  EXPECT_EQ(net2.LineEndNode(3), 7);
}

TEST(GetChannelNodes, OneOutletReachGivesOneNodePerVertex) {
  ReachFixture f;
  f.network({ReachLine(1, {{5, 5}, {15, 5}, {25, 15}, {35, 25}}, 0)});
  ConsoleCapture cap;
  f.run();
  ASSERT_EQ(f.list.status, 0) << cap.text();
  ASSERT_EQ(f.list.nnodes, 4);
  for (std::int64_t k = 1; k <= 4; ++k) EXPECT_EQ(f.list.GetDownNode(k), k - 1);
  // Each node lies on its vertex; its cell position is its cell's south-western corner, as a node
  // of the base-node records has it.
  const double vx[] = {5, 15, 25, 35}, vy[] = {5, 5, 15, 25};
  for (std::int64_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(f.list.GetNodeX(k), vx[k - 1]) << k;
    EXPECT_EQ(f.list.GetNodeY(k), vy[k - 1]) << k;
  }
  EXPECT_EQ(f.list.GetNodeDEMX(3), 20.0);
  EXPECT_EQ(f.list.GetNodeDEMY(3), 10.0);
}

TEST(GetChannelNodes, FailuresOfTheBuildingBranch) {
  struct Case {
    const char* what;
    double x;  // a vertex cell given area 0, or none (x < 0)
    bool detached;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"area 0 at a vertex",
       15.0,
       false,
       {" ERROR: GetChannelNodes in ChannelNetwork_Module module", " DEM%area returned value <= 0"}},
      {"a reach joining no node below", -1.0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReachFixture f;
    if (c.detached)
      f.network({ReachLine(1, {{5, 5}, {15, 5}}, 0), ReachLine(2, {{55, 55}, {65, 55}}, 1)});
    else
      f.network(kJunction);
    if (c.x >= 0) f.area(c.x, 5, 0.0f);
    ConsoleCapture cap;
    f.run();
    if (!c.expected.empty()) {
      EXPECT_EQ(f.list.status, -1);
      const Lines lines = cap.lines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(Lines(lines.end() - 2, lines.end()), c.expected);
      EXPECT_FALSE(file_exists(f.netFile()));
    } else {
      // The start node of reach 2 keeps the downstream node of a new node.
      ASSERT_EQ(f.list.nnodes, 3);
      EXPECT_EQ(f.list.GetDownNode(3), -1);
      EXPECT_EQ(f.list.GetDownNode(2), 1);
    }
  }
}

}  // namespace
}  // namespace kestrand
