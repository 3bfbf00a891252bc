#include "channel/nodes/node_list_construction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/node_network_file.h"
#include "channel/tests/node_list_test_support.h"
#include "dem/base_node_file.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::up_of;
using Lines = std::vector<std::string>;

// A 12 x 3 frame of 10 m cells: a channel along row 2 from column 10 west to column 1 (which drains
// off the grid), and a one-cell tributary at (5, 1) draining south into it; the tributary is the
// third record, so pruning it renumbers every node after it.
std::vector<BaseNodeRecord> channel_records() {
  std::vector<BaseNodeRecord> r;
  auto at = [](int c, int row, int d8, float area) {
    return BaseNodeRecord{10.0 * (c - 1), 10.0 * (3 - row), d8, 100.0f - static_cast<float>(c), area};
  };
  r.push_back(at(1, 2, 5, 11.0f));
  r.push_back(at(2, 2, 5, 10.0f));
  r.push_back(at(5, 1, 7, 1.0f));
  for (int c = 3; c <= 10; ++c) r.push_back(at(c, 2, 5, static_cast<float>(11 - c) + (c <= 5 ? 1.0f : 0.0f)));
  return r;
}
const BaseNodeFrame kFrame{0.0, 110.0, 12, 0.0, 20.0, 3};

std::string folder(const testing::TempDir& t) {
  return t.path() + "/";
}

TEST(CreateChannelNodeList, BaseNodeRunWritesNodeNetThatTheNextRunReads) {
  testing::TempDir t;
  const std::vector<BaseNodeRecord> recs = channel_records();
  ASSERT_TRUE(write_base_node_file(t.file("basenode_10_m.dat"), kFrame, recs.data(),
                                   static_cast<std::int64_t>(recs.size())));
  CHANNELNODELIST_TYPE first;
  {
    ConsoleCapture cap;
    CreateChannelNodeList(first, {.path = folder(t), .dataID = "10_m"});
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Reading Basenode file", " Smoothing flow paths", " Delineating channels",
                                  " Writing NodeNet file"}));
  }
  // The one-cell tributary is pruned and the list renumbered without it.
  ASSERT_EQ(first.nnodes, 10);
  EXPECT_EQ(first.dem_file, folder(t) + "elev_10_m");
  for (std::int64_t i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first.node[i].dem_y, 10.0);
    EXPECT_EQ(first.node[i].down, i - 1);
    EXPECT_GT(first.node[i].order, 0);
  }
  EXPECT_EQ(up_of(first, 5), (std::vector<std::int64_t>{6}));  // column 5 lost its tributary
  EXPECT_TRUE(testing::read_binary_file(t.file("NodeNet_10_m.dat")).size() > 0);

  // The second run reads the node-network file: the same nodes, one for one.
  CHANNELNODELIST_TYPE second;
  {
    ConsoleCapture cap;
    CreateChannelNodeList(second, {.path = folder(t), .dataID = "10_m"});
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Reading NodeNet file"}));
  }
  ASSERT_EQ(second.nnodes, first.nnodes);
  for (std::int64_t i = 1; i <= first.nnodes; ++i) {
    SCOPED_TRACE(i);
    const CHANNELNODE_TYPE& a = first.node[i];
    const CHANNELNODE_TYPE& b = second.node[i];
    EXPECT_EQ(b.dem_x, a.dem_x);
    EXPECT_EQ(b.dem_y, a.dem_y);
    EXPECT_EQ(b.dx, a.dx);
    EXPECT_EQ(b.dy, a.dy);
    EXPECT_EQ(b.down, a.down);
    EXPECT_EQ(up_of(second, i), up_of(first, i));
    EXPECT_EQ(b.area, a.area);
    EXPECT_EQ(b.elev, a.elev);
    EXPECT_EQ(b.to_mouth, a.to_mouth);
    EXPECT_EQ(b.channel_id, a.channel_id);
  }

  // Attribute columns written on the first run's nodes load onto the same nodes in the second.
  std::vector<ATTRIBUTETYPE> req{new_list_entry("WIDTH", true)};
  SetAttributeList(first, req);
  ASSERT_EQ(first.status, 0);
  for (std::int64_t i = 1; i <= first.nnodes; ++i)
    first.node[i].att_values[0] = static_cast<float>(first.node[i].dem_x);
  AddAttribute(first, "WIDTH");
  ASSERT_EQ(first.status, 0);
  std::vector<ATTRIBUTETYPE> req2{new_list_entry("WIDTH", true)};
  SetAttributeList(second, req2);
  ReadAttribute(second, "WIDTH");
  ASSERT_EQ(second.status, 0);
  for (std::int64_t i = 1; i <= second.nnodes; ++i)
    EXPECT_EQ(second.GetNodeWidth(i), static_cast<float>(second.node[i].dem_x));
}

TEST(CreateChannelNodeList, BothFilesPresentReadsNodeNetAndWritesNothing) {
  testing::TempDir t;
  const std::vector<BaseNodeRecord> recs = channel_records();
  ASSERT_TRUE(write_base_node_file(t.file("BaseNode_a.dat"), kFrame, recs.data(),
                                   static_cast<std::int64_t>(recs.size())));
  CHANNELNODELIST_TYPE list;
  testing::build_chain(list, 3);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 12, 3, 10.0);
  WriteNodeNet(list, t.file("NodeNet_a.dat"));
  const std::vector<unsigned char> before = testing::read_binary_file(t.file("NodeNet_a.dat"));
  CHANNELNODELIST_TYPE built;
  ConsoleCapture cap;
  CreateChannelNodeList(built, {.path = folder(t), .dataID = "a", .xmin = 5.0});
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.nnodes, 3);
  EXPECT_EQ(built.xmin, 5.0);
  EXPECT_EQ(cap.lines(), (Lines{" Reading NodeNet file"}));
  EXPECT_EQ(testing::read_binary_file(t.file("NodeNet_a.dat")), before);
}

TEST(CreateChannelNodeList, FailureTable) {
  testing::TempDir t;
  const std::vector<BaseNodeRecord> recs = channel_records();
  ASSERT_TRUE(write_base_node_file(t.file("BaseNode_bad.dat"), {0.0, 110.0, 12, 0.0, 25.0, 3}, recs.data(),
                                   static_cast<std::int64_t>(recs.size())));
  ASSERT_TRUE(write_base_node_file(t.file("BaseNode_zero.dat"), kFrame, recs.data(), 0));
  const std::string bad = folder(t) + "BaseNode_bad.dat";
  const std::string zero = folder(t) + "BaseNode_zero.dat";
  struct Case {
    const char* what;
    ChannelNodeListOptions options;
    Lines lines;
    std::int64_t nnodes;
  };
  const std::vector<Case> cases{
      {"no path",
       {.dataID = "a"},
       {"", " ERROR: CreateChannelNodeList in ChannelNode_Module",
        " Path and DataID have not been specified"},
       -1},
      {"size form of no nodes",
       {.path = folder(t),
        .dataID = "s",
        .nodeCount = 0,
        .xmin = 0.0,
        .ymin = 0.0,
        .cellsize = 10.0,
        .ncols = 3,
        .nrows = 3},
       {" ERROR in CreateChannelNodeList; No input data file or node-list size specified"},
       -1},
      {"no data file",
       {.path = folder(t), .dataID = "none"},
       {"", " ERROR: CreateChannelNodeList in ChannelNode_Module", " Cannot find data file with ID none"},
       -1},
      {"zero nodes",
       {.path = folder(t), .dataID = "zero"},
       {"", " ERROR: CreateChannelNodeList in ChannelNode_Module", " FILE: " + zero,
        " Datafile indicates zero nodes"},
       -1},
      {"ReadData fails",
       {.path = folder(t), .dataID = "bad"},
       {" Reading Basenode file", "", " ERROR: ReadData in ChannelNode_Module", " FILE: " + bad,
        " x-y cellsize dimensions do not match", "", " ERROR: CreateChannelNodeList in ChannelNode_Module",
        " ReadData failed"},
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHANNELNODELIST_TYPE list;
    ConsoleCapture cap;
    CreateChannelNodeList(list, c.options);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), c.lines);
    EXPECT_EQ(list.nnodes, c.nnodes);
  }
  // Initialising a list that already holds nodes fails.
  CHANNELNODELIST_TYPE list;
  list.Initialize(2);
  ConsoleCapture cap;
  CreateChannelNodeList(list, {.path = folder(t), .dataID = "bad"});
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines().back(), " Initialization failed");
}

TEST(CreateChannelNodeList, SizeFormMakesAnEmptyList) {
  testing::TempDir t;
  std::vector<ATTRIBUTETYPE> attrs{new_list_entry("WIDTH", true)};
  CHANNELNODELIST_TYPE list;
  CreateChannelNodeList(list, {.path = folder(t),
                               .dataID = "s",
                               .attributeList = &attrs,
                               .valleyParameterFile = "v.txt",
                               .nodeCount = 4,
                               .xmin = 1.0,
                               .ymin = 2.0,
                               .cellsize = 10.0,
                               .ncols = 5,
                               .nrows = 6});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.nnodes, 4);
  EXPECT_EQ(list.node.size(), 4);
  EXPECT_EQ(list.ncols, 5);
  EXPECT_FLOAT_EQ(list.cell_km2, 0.0001f);
  EXPECT_EQ(list.valleyParameterFile, "v.txt");
  EXPECT_TRUE(list.att_list.empty());  // no attribute stage on this form
}

TEST(CreateChannelNodeList, MinimumLengthAndDemBounds) {
  testing::TempDir t;
  const std::vector<BaseNodeRecord> recs = channel_records();
  ASSERT_TRUE(write_base_node_file(t.file("BaseNode_d.dat"), kFrame, recs.data(),
                                   static_cast<std::int64_t>(recs.size())));
  // Without a given minimum, the DEM's three cells (30 m) take the one-cell tributary off; the
  // names come from the DEM; smoothed positions stay on the DEM.
  DEM_TYPE dem;
  dem.SetHeader(12, 3, 0.0, 0.0, 10.0);
  dem.path = folder(t);
  dem.DEMID = "d";
  CHANNELNODELIST_TYPE list;
  ConsoleCapture cap;
  CreateChannelNodeList(list, {.dem = &dem, .minChannelLength = 0.0f});
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(list.path, folder(t));
  EXPECT_EQ(list.dem_file, folder(t) + "elev_d");
  EXPECT_EQ(list.nnodes, 10);  // 3 DEM cells (30 m): the tributary goes
  for (const CHANNELNODE_TYPE& nd : list.node) {
    const double x = nd.dem_x + nd.dx, y = nd.dem_y + nd.dy;
    EXPECT_TRUE(x >= 0.0 && x <= 110.0 && y >= 0.0 && y <= 20.0);
  }
}

}  // namespace
}  // namespace kestrand

namespace kestrand {
namespace {

// The bytes of a file with the 8-byte count at byte 8 replaced.
std::vector<unsigned char> with_count(std::vector<unsigned char> bytes, std::int64_t count) {
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<size_t>(8 + i)] =
        static_cast<unsigned char>(static_cast<std::uint64_t>(count) >> (8 * i));
  return bytes;
}

// A node count that the file cannot hold (a file from elsewhere, a damaged count, a cut file) is
// refused with the file's name and the count before the list is sized with it, so nothing larger
// than the file is allocated; a node-network file whose count it can hold but which is cut inside a
// block fails in the reader, after a list no larger than the file allows.
TEST(CreateChannelNodeList, CountTheFileCannotHoldIsRefusedBeforeTheListIsSized) {
  testing::TempDir t;
  const std::vector<BaseNodeRecord> recs = channel_records();  // 11 records
  ASSERT_TRUE(write_base_node_file(t.file("BaseNode_src.dat"), kFrame, recs.data(),
                                   static_cast<std::int64_t>(recs.size())));
  const std::vector<unsigned char> base = testing::read_binary_file(t.file("BaseNode_src.dat"));
  CHANNELNODELIST_TYPE chain;
  testing::build_chain(chain, 3);
  WriteNodeNet(chain, t.file("NodeNet_src.dat"));
  const std::vector<unsigned char> net = testing::read_binary_file(t.file("NodeNet_src.dat"));
  ASSERT_EQ(net.size(), 72u + 3u * 88u + 2u * 8u);  // two upstream entries in all

  std::vector<unsigned char> sixteen(16, 0);
  sixteen[0] = 28;  // a base-node file's record length; the node-network form leaves it unread
  const std::int64_t huge = std::int64_t{1} << 60;
  const std::vector<unsigned char> cutBase(base.begin(), base.end() - 10);
  const std::vector<unsigned char> cutNet(net.begin(), net.end() - 8);
  struct Case {
    const char* what;
    const char* file;
    std::vector<unsigned char> bytes;
    Lines lines;  // after the ERROR line and the FILE line
    std::int64_t nnodes;
  };
  const std::vector<Case> cases{
      {"node-network count 2^60 in 16 bytes",
       "NodeNet_c.dat",
       with_count(sixteen, huge),
       {" Datafile indicates 1152921504606846976 nodes; the file holds at most 0"},
       -1},
      {"base-node count 2^60 in 16 bytes",
       "BaseNode_c.dat",
       with_count(sixteen, huge),
       {" Datafile indicates 1152921504606846976 nodes; the file holds at most 0"},
       -1},
      {"node-network count one above its blocks",
       "NodeNet_c.dat",
       with_count(net, 4),
       {" Datafile indicates 4 nodes; the file holds at most 3"},
       -1},
      {"base-node count one above its records",
       "BaseNode_c.dat",
       with_count(base, 12),
       {" Datafile indicates 12 nodes; the file holds at most 11"},
       -1},
      {"base-node file cut inside its last record",
       "BaseNode_c.dat",
       cutBase,
       {" Datafile indicates 11 nodes; the file holds at most 10"},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir d;
    testing::write_binary_file(d.file(c.file), c.bytes);
    CHANNELNODELIST_TYPE list;
    ConsoleCapture cap;
    CreateChannelNodeList(list, {.path = folder(d), .dataID = "c"});
    EXPECT_EQ(list.status, -1);
    Lines expected{"", " ERROR: CreateChannelNodeList in ChannelNode_Module", " FILE: " + d.file(c.file)};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(cap.lines(), expected);
    EXPECT_EQ(list.nnodes, c.nnodes);
    EXPECT_FALSE(list.node.allocated());
  }

  // Cut inside its last block with a count it can hold: the reader names the file and the block.
  testing::TempDir d;
  testing::write_binary_file(d.file("NodeNet_c.dat"), cutNet);
  CHANNELNODELIST_TYPE list;
  ConsoleCapture cap;
  CreateChannelNodeList(list, {.path = folder(d), .dataID = "c"});
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{" Reading NodeNet file", "", " ERROR: ReadNodeNet in ChannelNode_Module",
                   " Error in reading file: EOR or EOF encountered", " FILE: " + d.file("NodeNet_c.dat"),
                   " The file ends inside the block of node 3", "",
                   " ERROR: CreateChannelNodeList in ChannelNode_Module",
                   " readNodeNet failed for " + d.file("NodeNet_c.dat")}));
  EXPECT_EQ(list.nnodes, 3);
}

TEST(NodeFileCapacity, CountsWholeRecordsAndNeverOverflows) {
  // A node-network file: 72 header bytes, then at least 88 bytes a node.
  EXPECT_EQ(node_net_capacity(0), 0);
  EXPECT_EQ(node_net_capacity(72 + 87), 0);
  EXPECT_EQ(node_net_capacity(72 + 88), 1);
  EXPECT_EQ(node_net_capacity(std::numeric_limits<std::int64_t>::max()),
            (std::numeric_limits<std::int64_t>::max() - 72) / 88);
  // A base-node file: node k is the 28 bytes at (4 + k) records.
  EXPECT_EQ(base_node_capacity(28, 5 * 28 + 27), 0);
  EXPECT_EQ(base_node_capacity(28, 5 * 28 + 28), 1);
  EXPECT_EQ(base_node_capacity(28, 7 * 28 - 1), 1);
  EXPECT_EQ(base_node_capacity(28, 7 * 28), 2);
  EXPECT_EQ(base_node_capacity(40, 5 * 40 + 40 + 28), 2);  // the last record needs only its 28 bytes
  EXPECT_EQ(base_node_capacity(0, 5 * 28 + 28), 1);        // a length below 28 counts as 28
  EXPECT_EQ(base_node_capacity(-5, 1000), base_node_capacity(28, 1000));
  EXPECT_EQ(base_node_capacity(std::numeric_limits<std::int64_t>::max(), 1 << 20), 0);
  EXPECT_EQ(base_node_capacity(28, std::numeric_limits<std::int64_t>::max()),
            (std::numeric_limits<std::int64_t>::max() - 5 * 28 - 28) / 28 + 1);
}

}  // namespace
}  // namespace kestrand
