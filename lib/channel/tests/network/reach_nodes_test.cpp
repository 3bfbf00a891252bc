#include "channel/network/reach_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::make_network;
using testing::nodes_on_reaches;
using testing::ReachLine;
using testing::TempDir;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// Reach 1 (ID 10) is the outlet reach; reaches 2 (ID 20) and 3 (ID 30) join it at its last vertex.
std::vector<ReachLine> y_reaches() {
  return {{10, {{55, 55}, {55, 65}, {55, 75}, {55, 85}}, 0},
          {20, {{55, 85}, {55, 95}, {55, 105}}, 10},
          {30, {{55, 85}, {65, 95}, {75, 105}}, 10}};
}
// Nodes as nodes_on_reaches numbers them: (55,85) 1, (55,75) 2, (55,65) 3, (55,105) 4, (55,95) 5,
// (75,105) 6, (65,95) 7, (55,55) 8.

class ReachNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::set_dem(dem_, dir_.path() + "/");
    channel_network_module_state().reset();
  }
  void TearDown() override { channel_network_module_state().reset(); }
  Ids reaches_of_nodes(const CHANNELNODELIST_TYPE& list) {
    Ids r;
    for (std::int64_t n = 1; n <= list.nnodes; ++n) r.push_back(list.GetNodeReach(n));
    return r;
  }
  Ids ends(const CHANNELNETWORK_TYPE& net, bool start) {
    Ids e;
    for (std::int64_t i = 1; i <= net.RecordCount(); ++i)
      e.push_back(start ? net.ReachStartNode(i) : net.ReachEndNode(i));
    return e;
  }
  TempDir dir_;
  DEM_TYPE dem_;
};

TEST_F(ReachNodes, MatchGivesStartEndAndNodeReachesAndAssignsChannels) {
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, y_reaches());
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem_, y_reaches());
  ConsoleCapture cap;
  MatchNodesToReaches(list, net, dem_);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(net.status, 0);
  // Reaches with a downstream reach start at vertex 2, so the junction node stays with reach 1.
  EXPECT_EQ(ends(net, true), (Ids{8, 5, 7}));
  EXPECT_EQ(ends(net, false), (Ids{1, 4, 6}));
  EXPECT_EQ(reaches_of_nodes(list), (Ids{1, 1, 1, 2, 2, 3, 3, 1}));
  // No node had a channel: GetChannels numbered them, the outlet staying an outlet.
  for (std::int64_t n = 1; n <= list.nnodes; ++n) EXPECT_GT(list.GetNodeChannelID(n), 0) << n;
  EXPECT_EQ(list.GetDownNode(8), 0);
  EXPECT_EQ(list.GetNodeToOutlet(4), 50.0);
}

TEST_F(ReachNodes, WithoutDownLinksTheJunctionNodeKeepsTheLastReach) {
  std::vector<ReachLine> reaches = y_reaches();
  for (ReachLine& r : reaches) r.down.reset();
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, reaches);
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem_, reaches);
  MatchNodesToReaches(list, net, dem_);
  EXPECT_EQ(ends(net, true), (Ids{8, 1, 1}));
  EXPECT_EQ(list.GetNodeReach(1), 3);
}

TEST_F(ReachNodes, CellRulesDetachedNodesAndKeptChannels) {
  std::vector<ReachLine> reaches = y_reaches();
  // Reach 4 joins reach 1 and runs to a cell without a node; reach 5's last vertex lies off the DEM;
  // reach 6 runs to a cell that two nodes share, neither of them on the vertex.
  reaches.push_back({40, {{55, 85}, {305, 305}}, 10});
  reaches.push_back({50, {{505, 505}, {515, 515}}, 0});
  reaches.push_back({60, {{395, 395}, {405, 405}}, 0});
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, reaches);
  net.segment[4].col[1] = 101;
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem_, y_reaches());
  // Node 9 shares the cell (55, 65) of node 3, which lies on reach 1's vertex there and so keeps it
  // although node 9 is numbered higher. Node 10 lies on no reach. Nodes 11 and 12 share the cell of
  // reach 6's last vertex without lying on it: the higher-numbered one takes it. A channel ID keeps
  // the list's channels as they are.
  CHANNELNODELIST_TYPE grown;
  grown.Initialize(12);
  grown.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 100, 10.0);
  for (std::int64_t n = 1; n <= 8; ++n) grown.node[n] = list.node[n];
  auto place = [&](std::int64_t n, double x, double y) {
    grown.node[n].dem_x = x;
    grown.node[n].dem_y = y;
    grown.node[n].down = 0;
  };
  place(9, 57.0, 63.0);
  place(10, 905.0, 905.0);
  grown.SetDownNode(10, 4);
  place(11, 402.0, 402.0);
  place(12, 407.0, 408.0);
  grown.SetDownNode(11, 12);
  grown.node[4].channel_id = 7;
  ConsoleCapture cap;
  MatchNodesToReaches(grown, net, dem_);
  EXPECT_EQ(grown.status, 0);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  EXPECT_EQ(ends(net, true), (Ids{8, 5, 7, -9999, -9999, 12}));
  EXPECT_EQ(ends(net, false), (Ids{1, 4, 6, 0, -9999, 12}));
  EXPECT_EQ(reaches_of_nodes(grown), (Ids{1, 1, 1, 2, 2, 3, 3, 1, -1, -1, -1, 6}));
  // Nodes on no reach are detached: node 9 keeps no link, node 10 leaves node 4's list, node 11
  // node 12's.
  EXPECT_EQ(grown.GetDownNode(9), -1);
  EXPECT_EQ(grown.GetDownNode(3), 8);
  EXPECT_EQ(grown.GetDownNode(10), -1);
  EXPECT_EQ(grown.NumUpNodes(4), 0);
  EXPECT_EQ(grown.GetDownNode(11), -1);
  EXPECT_EQ(grown.NumUpNodes(12), 0);
  EXPECT_EQ(grown.GetNodeChannelID(4), 7);
  EXPECT_EQ(grown.GetNodeChannelID(1), 0);
}

// A node's smoothed position may lie in a neighbouring cell: the node lying on a vertex is matched
// to it wherever its own cell is, before any node of the vertex's cell.
TEST_F(ReachNodes, ANodeLyingOnAVertexIsMatchedWhateverItsCell) {
  CHANNELNETWORK_TYPE net;
  std::vector<ReachLine> reaches = y_reaches();
  reaches[1].xy.back() = {55, 111};  // reach 2's head, node 4, smoothed up into the next cell
  reaches[2].xy[1] = {59, 95};       // reach 3's node 7 smoothed west into node 5's cell
  make_network(net, dem_, reaches);
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem_, reaches);
  list.node[4].dem_y = 105.0;
  list.node[4].dy = 6.0;
  list.node[7].dem_x = 65.0;
  list.node[7].dx = -6.0;
  MatchNodesToReaches(list, net, dem_);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(ends(net, true), (Ids{8, 5, 7}));
  EXPECT_EQ(ends(net, false), (Ids{1, 4, 6}));
  EXPECT_EQ(reaches_of_nodes(list), (Ids{1, 1, 1, 2, 2, 3, 3, 1}));
}

TEST_F(ReachNodes, NodesOffTheDemAreReportedAndLeftOut) {
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, y_reaches());
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem_, y_reaches());
  list.node[6].col = 150;  // node 6 (reach 3's end) beyond the last column
  ConsoleCapture cap;
  MatchNodesToReaches(list, net, dem_);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: SetI8CellColRow in Grid_Module", " Location outside grid extent"}));
  EXPECT_EQ(net.ReachEndNode(3), 0);
  EXPECT_EQ(list.GetDownNode(6), -1);
}

TEST_F(ReachNodes, TheGridOptionWritesTheNodeIdRaster) {
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, y_reaches());
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem_, y_reaches());
  ConsoleCapture cap;
  MatchNodesToReaches(list, net, dem_, true);
  EXPECT_EQ(net.status, 0);
  EXPECT_TRUE(testing::read_binary_file(dir_.file("nodeID_t.hdr")).size() > 0);
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto grid = testing::gdal_aaigrid(dir_.file("nodeID_t.flt"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  // Row 92 (y 85) holds node 1 in column 6; row 95 (y 55) node 8.
  const Lines rows = testing::split_lines(grid.output);
  ASSERT_GT(rows.size(), 100u);
  const size_t first = rows.size() - 100;
  EXPECT_EQ(rows[first + 91].substr(0, 13), " 0 0 0 0 0 1 ");
  EXPECT_EQ(rows[first + 94].substr(0, 13), " 0 0 0 0 0 8 ");
}

// --- the reach-to-node file ---------------------------------------------------------------------

TEST_F(ReachNodes, DataFileLayoutAndRoundTripByReachId) {
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, y_reaches());
  net.SetReachNodes(1, 8, 1);
  net.SetReachNodes(2, 5, 4);
  net.SetReachNodes(3, 7, 6);
  net.reach[3].downReach = -1;
  const std::string file = dir_.file("reach_t.dat");
  ConsoleCapture cap;
  net.WriteDataFile(file + "   ");
  ASSERT_EQ(net.status, 0);
  const auto b = testing::read_binary_file(file);
  ASSERT_EQ(b.size(), 4u * 28u);
  EXPECT_EQ(get_le<std::int32_t>(b.data()), 3);
  for (size_t k = 4; k < 28; ++k) EXPECT_EQ(b[k], 0) << k;
  const unsigned char* r2 = b.data() + 2 * 28;  // reach 2
  EXPECT_EQ(get_le<std::int32_t>(r2), 2);
  EXPECT_EQ(get_le<std::int32_t>(r2 + 4), 20);
  EXPECT_EQ(get_le<std::int32_t>(r2 + 8), 1);
  EXPECT_EQ(get_le<std::int64_t>(r2 + 12), 4);
  EXPECT_EQ(get_le<std::int64_t>(r2 + 20), 5);
  EXPECT_EQ(get_le<std::int32_t>(b.data() + 3 * 28 + 8), -1);

  // Read into a table whose records were reordered, with one ID the file lacks; the file's ID 10
  // matches the last of two records that carry it.
  std::vector<ReachLine> reordered = {
      y_reaches()[2], y_reaches()[0], {99, {{5, 5}, {5, 15}}, 0}, y_reaches()[1], y_reaches()[0]};
  CHANNELNETWORK_TYPE other;
  make_network(other, dem_, reordered, testing::ReachFields().area("AREA_KM2"));
  std::int64_t matched = -1, count = -1;
  other.ReadDataFile(file, matched, count);
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(matched, 3);
  EXPECT_EQ(ends(other, true), (Ids{7, -9999, -9999, 5, 8}));
  EXPECT_EQ(ends(other, false), (Ids{6, -9999, -9999, 4, 1}));
  // It links and orders the upstream lists from the links present (here from the table's down IDs).
  EXPECT_EQ(other.reach[5].numUp, 2);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(ReachNodes, EmptyNetworkWritesOnlyItsCount) {
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, {});
  const std::string file = dir_.file("reach_e.dat");
  net.WriteDataFile(file);
  ASSERT_EQ(net.status, 0);
  EXPECT_EQ(testing::read_binary_file(file), std::vector<unsigned char>(28, 0));
  std::int64_t matched = -1, count = -1;
  net.ReadDataFile(file, matched, count);
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(matched, 0);
  EXPECT_EQ(count, 0);
}

TEST_F(ReachNodes, DataFileFailures) {
  CHANNELNETWORK_TYPE net;
  make_network(net, dem_, y_reaches());
  net.SetReachNodes(1, 8, 1);
  const std::string file = dir_.file("reach_t.dat");
  net.WriteDataFile(file);
  std::vector<unsigned char> bytes = testing::read_binary_file(file);
  bytes.resize(bytes.size() - 1);
  testing::write_binary_file(dir_.file("short.dat"), bytes);

  struct Case {
    const char* name;
    std::string file;
    bool withId;
    Lines lines;
  };
  const std::string shortFile = dir_.file("short.dat");
  const std::vector<Case> cases = {
      {"missing file",
       dir_.file("none.dat"),
       true,
       {"", " ERROR: ReadDataFile in ChannelNetwork_Module", " Failed to open reachToNode file"}},
      {"table without ID field",
       file,
       false,
       {"", " ERROR: ReadDataFile in ChannelNetwork_Module", " Reach ID field is unknown"}},
      {"file shorter than its count",
       shortFile,
       true,
       {"", " ERROR: ReadDataFile in ChannelNetwork_Module", " Error in reading file", " FILE: " + shortFile,
        " The file gives 3 reach records; it holds 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE fresh;
    make_network(fresh, dem_, y_reaches());
    if (!c.withId) fresh.IDfield = 0;
    std::int64_t matched = -1, count = -1;
    ConsoleCapture cap;
    fresh.ReadDataFile(c.file, matched, count);
    EXPECT_EQ(fresh.status, -1);
    EXPECT_EQ(cap.lines(), c.lines);
    EXPECT_EQ(fresh.ReachEndNode(1), -9999);  // nothing changed
    EXPECT_EQ(fresh.reach[1].numUp, 0);
  }
  ConsoleCapture cap;
  net.WriteDataFile(dir_.file("no/such/folder/reach_t.dat"));
  EXPECT_EQ(net.status, -1);
  // The message line is cut at the error list's 80 characters.
  const std::string message =
      "Failed to open reachToNode .dat file " + dir_.file("no/such/folder/reach_t.dat");
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: WriteDataFile in ChannelNetwork_Module", " " + message.substr(0, 80)}));
}

}  // namespace
}  // namespace kestrand
