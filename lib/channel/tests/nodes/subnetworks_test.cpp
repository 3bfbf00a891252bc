#include "channel/nodes/subnetworks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/nodes/channels.h"
#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::build_comb;
using testing::build_list;
using testing::ConsoleCapture;
using testing::up_of;
using Ids = std::vector<std::int64_t>;
using Lines = std::vector<std::string>;

// Source nodes 1..9; 8 is the outlet with 5 and 9 above it; above 5 the tree
//   5: (3, 7)   3: (1, 6)   7: (2)   6: (4)
// whose pre-order is 5, 3, 1, 6, 4, 7, 2.
void build_seven(CHANNELNODELIST_TYPE& list) {
  build_list(list, {{3, 0, 30, 1},
                    {7, 20, 10, 1},
                    {5, 0, 20, 3},
                    {6, 20, 20, 1},
                    {8, 0, 10, 7},
                    {3, 10, 20, 2},
                    {5, 10, 10, 2},
                    {0, 0, 0, 9},
                    {8, 10, 0, 1}});
}

TEST(ClipNet, CopiesTheTreeAboveARootInPreOrder) {
  CHANNELNODELIST_TYPE self;
  build_seven(self);
  self.node[3].width.own(4.5f);
  self.node[3].att_values = {1.0f, 2.0f};
  self.node[3].area_fp = {7.0f, 8.0f};
  self.step_heights = {1.0f, 2.0f};
  self.cell_km2 = 0.0001f;
  CHANNELNODELIST_TYPE sub;
  ConsoleCapture cap;
  ClipNet(self, sub, 5);
  EXPECT_EQ(cap.lines(), (Lines{" ClipNet matched to node 5"}));
  ASSERT_EQ(sub.status, 0);
  ASSERT_EQ(sub.nnodes, 7);
  const Ids source = {5, 3, 1, 6, 4, 7, 2};
  const Ids down = {0, 1, 2, 2, 4, 1, 6};
  for (std::int64_t k = 1; k <= 7; ++k) {
    const CHANNELNODE_TYPE& t = sub.node[k];
    const CHANNELNODE_TYPE& s = self.node[source[static_cast<size_t>(k - 1)]];
    EXPECT_EQ(t.dem_x, s.dem_x) << k;
    EXPECT_EQ(t.dem_y, s.dem_y) << k;
    EXPECT_EQ(t.area, s.area) << k;
    EXPECT_EQ(t.down, down[static_cast<size_t>(k - 1)]) << k;
    EXPECT_EQ(t.col, 0) << k;
  }
  EXPECT_EQ(up_of(sub, 1), (Ids{2, 6}));
  EXPECT_EQ(up_of(sub, 2), (Ids{3, 4}));
  EXPECT_EQ(up_of(sub, 4), (Ids{5}));
  EXPECT_EQ(up_of(sub, 6), (Ids{7}));
  // The root stays the outlet, with half its main-stem link as its length.
  EXPECT_EQ(sub.node[1].channel_id, 1);
  EXPECT_EQ(sub.node[1].length, 5.0f);
  EXPECT_EQ(sub.node[1].to_source, 30.0);
  EXPECT_EQ(sub.node[3].to_outlet, 20.0);
  // Typed values as values of their own; attribute columns allocated but not carried.
  EXPECT_EQ(sub.GetNodeWidth(2), 4.5f);
  EXPECT_EQ(sub.node[2].att_values, (std::vector<float>{-1.0f, -1.0f}));
  EXPECT_EQ(sub.node[2].area_fp, (std::vector<float>{7.0f, 8.0f}));
  EXPECT_EQ(sub.step_heights, self.step_heights);
  // Frame of the copy: x 0..20, y 10..30.
  EXPECT_EQ(sub.xmin, 0.0);
  EXPECT_EQ(sub.ymin, 10.0);
  EXPECT_EQ(sub.ncols, 3);
  EXPECT_EQ(sub.nrows, 3);
  EXPECT_EQ(sub.cell_km2, 0.0001f);
  EXPECT_EQ(sub.GetNodeCol(5), 3);
  EXPECT_EQ(sub.GetNodeRow(5), 2);
}

TEST(ClipNet, RootFromTheNearestNode) {
  CHANNELNODELIST_TYPE self;
  build_seven(self);
  // (5, 20) lies 5 from node 3 and from node 6: the lower number wins.
  CHANNELNODELIST_TYPE sub;
  ConsoleCapture cap;
  ClipNet(self, sub, std::nullopt, 5.0, 20.0);
  EXPECT_EQ(cap.lines(), (Lines{" ClipNet matched to node 3"}));
  EXPECT_EQ(sub.nnodes, 4);
}

TEST(ClipNet, RootsThatCannotBeLocated) {
  CHANNELNODELIST_TYPE self;
  build_seven(self);
  const Lines cannot = {" Error in ClipNet in ChannelNode_Module", " Cannot locate root node"};
  for (std::optional<std::int64_t> root : {std::optional<std::int64_t>(0), std::optional<std::int64_t>(10)}) {
    CHANNELNODELIST_TYPE sub;
    sub.nnodes = 4;
    ConsoleCapture cap;
    ClipNet(self, sub, root, 0.0, 30.0);  // a point too: a root number, even 0, wins
    EXPECT_EQ(cap.lines(), cannot);
    EXPECT_EQ(sub.status, -1);
    EXPECT_EQ(sub.nnodes, 4);
    EXPECT_FALSE(sub.node.allocated());
  }
  {
    CHANNELNODELIST_TYPE sub;
    ConsoleCapture cap;
    ClipNet(self, sub, std::nullopt, 5.0);  // x without y
    EXPECT_EQ(cap.lines(), cannot);
  }
  {
    // A negative number is "located" but has nothing above it.
    CHANNELNODELIST_TYPE sub;
    ConsoleCapture cap;
    ClipNet(self, sub, -2);
    EXPECT_EQ(cap.lines(), (Lines{" ClipNet matched to node -2"}));
    EXPECT_EQ(sub.status, -1);
    EXPECT_EQ(sub.nnodes, -1);
  }
}

TEST(ClipNet, RootWithoutUpstreamNodesGivesOneNode) {
  CHANNELNODELIST_TYPE self;
  build_seven(self);
  CHANNELNODELIST_TYPE sub;
  ConsoleCapture cap;
  ClipNet(self, sub, 1);
  EXPECT_EQ(sub.status, 0);
  EXPECT_EQ(sub.nnodes, 1);
  EXPECT_EQ(sub.ncols, 1);
  EXPECT_EQ(sub.nrows, 1);
  EXPECT_EQ(sub.xmin, 0.0);
  EXPECT_EQ(sub.ymin, 30.0);
  // A single node has no link: like any isolated outlet it is taken off the network.
  EXPECT_EQ(sub.node[1].down, -1);
}

TEST(ClipNet, ASecondCallIntoTheSameListFails) {
  CHANNELNODELIST_TYPE self;
  build_seven(self);
  CHANNELNODELIST_TYPE sub;
  {
    ConsoleCapture quiet;
    ClipNet(self, sub, 7);
  }
  ASSERT_EQ(sub.nnodes, 2);
  ConsoleCapture cap;
  ClipNet(self, sub, 5);
  EXPECT_EQ(sub.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" ClipNet matched to node 5", "", " ERROR: ClipNet in ChannelNode_Module",
                                " Unable to allocate memory for object", " subnet%node"}));
  EXPECT_EQ(sub.node.size(), 2);
}

TEST(ClipNet, PlaceholdersStayAndNegativeCoordinatesReachZero) {
  CHANNELNODELIST_TYPE self;
  build_list(self, {{0, -50, -50, 3}, {1, -50, -40, 2}, {2, -50, -30, 1}});
  self.node[2].up = {-1, 3};
  self.node[2].num_up = 2;
  CHANNELNODELIST_TYPE sub;
  ConsoleCapture quiet;
  ClipNet(self, sub, 1);
  ASSERT_EQ(sub.nnodes, 3);
  EXPECT_EQ(up_of(sub, 2), (Ids{-1, 3}));
  EXPECT_EQ(sub.xmin, -50.0);
  EXPECT_EQ(sub.ncols, 6);  // the maxima start at 0.0
  EXPECT_EQ(sub.nrows, 6);
}

// Flagged trees: nodes 1..11.
//   1 outlet (unflagged) <- 2 (flagged, area 5) <- 3, 4 (flagged)
//   5 outlet (flagged, area 5) <- 6 (flagged) <- 7 (unflagged) ; 5 <- 8 (unflagged)
//   9 unlinked (down -1, flagged) <- 10 (flagged)
//   11 outlet flagged without flagged upstream nodes
void build_flagged(CHANNELNODELIST_TYPE& list) {
  build_list(list, {{0, 0, 0, 9},
                    {1, 0, 10, 5},
                    {2, 0, 20, 2},
                    {2, 10, 20, 1},
                    {0, 100, 0, 5},
                    {5, 100, 10, 3},
                    {6, 100, 20, 1},
                    {5, 110, 0, 1},
                    {0, 200, 0, 2},
                    {9, 200, 10, 1},
                    {0, 300, 0, 1}});
  list.node[9].down = -1;
  for (std::int64_t i : {2, 3, 4, 5, 6, 9, 10, 11}) list.SetFlag(i, true);
  list.cell_km2 = 0.01f;
  list.node[6].mark = 42;
}

TEST(ClipFlaggedNodes, CopiesFlaggedTreesLargestRootFirst) {
  CHANNELNODELIST_TYPE self;
  build_flagged(self);
  // Equal root areas (2 and 5): the higher node number, 5, goes first.
  CHANNELNODELIST_TYPE sub;
  sub.Initialize(5);
  sub.node[4].flag = true;  // components that are not copied keep their prepared values
  Ids oldID;
  ConsoleCapture cap;
  ClipFlaggedNodes(self, sub, &oldID, true, true, true);
  EXPECT_EQ(cap.lines(), (Lines{" Getting Channels", " Done"}));
  ASSERT_EQ(sub.status, 0);
  EXPECT_EQ(oldID, (Ids{5, 6, 2, 3, 4}));
  EXPECT_EQ(sub.node[1].down, 0);
  EXPECT_EQ(sub.node[2].down, 1);
  EXPECT_EQ(sub.node[3].down, 0);  // its source drains to the unflagged node 1
  EXPECT_EQ(sub.node[4].down, 3);
  EXPECT_EQ(sub.node[5].down, 3);
  // Unflagged entries become 0; a list without flagged entries has num_up 0.
  EXPECT_EQ(up_of(sub, 1), (Ids{2, 0}));
  EXPECT_EQ(sub.node[2].num_up, 0);
  EXPECT_EQ(up_of(sub, 3), (Ids{4, 5}));
  EXPECT_EQ(*sub.node[2].mark, 42);
  EXPECT_TRUE(sub.node[4].flag);
  EXPECT_FALSE(sub.node[3].flag);
  // Channels of the copy: equal areas at its two outlets, the higher number first.
  EXPECT_EQ(sub.node[3].channel_id, 1);
  EXPECT_EQ(sub.node[1].channel_id, 2);
  EXPECT_EQ(sub.node[1].length, 5.0f);
  // Cells of the frame x 0..100, y 0..20 (11 columns, 3 rows).
  EXPECT_EQ(sub.ncols, 11);
  EXPECT_EQ(sub.nrows, 3);
  EXPECT_EQ(sub.node[1].col, 11);
  EXPECT_EQ(sub.node[1].row, 3);
  EXPECT_EQ(sub.node[4].row, 1);
}

TEST(ClipFlaggedNodes, CountsThatDoNotMatchTheTarget) {
  CHANNELNODELIST_TYPE self;
  build_flagged(self);
  {
    // Room for more nodes than the trees hold: all copied, then the mismatch reported.
    CHANNELNODELIST_TYPE sub;
    sub.Initialize(7);
    ConsoleCapture cap;
    ClipFlaggedNodes(self, sub);
    EXPECT_EQ(sub.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ClipFlaggedNodes in ChannelNode_Module",
                                  " nodeCnt /= subNet%nnodes", " nodeCnt: 5", " subNet%nnodes: 7"}));
    EXPECT_EQ(sub.node[5].area, 1.0f);
  }
  {
    // Too little room: reported before anything is written.
    CHANNELNODELIST_TYPE sub;
    sub.Initialize(3);
    ConsoleCapture cap;
    ClipFlaggedNodes(self, sub);
    EXPECT_EQ(sub.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ClipFlaggedNodes in ChannelNode_Module",
                                  " nodeCnt /= subNet%nnodes", " nodeCnt: 5", " subNet%nnodes: 3"}));
    EXPECT_EQ(sub.node[1].down, -1);
  }
  {
    // No flagged trees at all and an empty target: success.
    CHANNELNODELIST_TYPE none;
    build_flagged(none);
    none.SetAllFlags(false);
    CHANNELNODELIST_TYPE sub;
    sub.Initialize(0);
    ConsoleCapture cap;
    ClipFlaggedNodes(none, sub);
    EXPECT_EQ(sub.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Getting Channels", " Done"}));
  }
}

TEST(PruneToFlaggedNodes, CutsLinksBetweenFlaggedAndUnflagged) {
  struct Case {
    std::vector<bool> upFlags;  // flags of upstream nodes 2, 3, 4 of node 1
    Ids want;
    std::int32_t wantNum;
  };
  const std::vector<Case> cases = {
      {{false, true, true}, {-1, 3, 4}, 3}, {{false, true, false}, {3}, 1},
      {{true, false, false}, {2}, 1},       {{false, false, false}, {}, 0},
      {{true, true, true}, {2, 3, 4}, 3},   {{true, false, true}, {2, 4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.want));
    CHANNELNODELIST_TYPE list;
    build_list(list, {{0}, {1}, {1}, {1}, {0}});
    list.SetFlag(1, true);
    for (size_t k = 0; k < 3; ++k) list.SetFlag(static_cast<std::int64_t>(k + 2), c.upFlags[k]);
    list.SetFlag(5, false);
    PruneToFlaggedNodes(list);
    EXPECT_EQ(up_of(list, 1), c.want);
    EXPECT_EQ(list.node[1].num_up, c.wantNum);
    for (size_t k = 0; k < 3; ++k) {
      const CHANNELNODE_TYPE& u = list.node[static_cast<std::int64_t>(k + 2)];
      EXPECT_EQ(u.down, c.upFlags[k] ? 1 : -1);
      if (!c.upFlags[k]) {
        EXPECT_EQ(u.num_up, -1);
      }
    }
    EXPECT_EQ(list.node[5].down, -1);
  }
  // A single unflagged upstream entry goes; a flagged node below an unflagged one becomes an outlet.
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0}, {1}, {2}});
  list.SetFlag(2, true);
  PruneToFlaggedNodes(list);
  EXPECT_EQ(list.node[2].down, 0);
  EXPECT_EQ(list.node[2].num_up, 0);
  EXPECT_TRUE(list.node[2].up.empty());
  EXPECT_EQ(list.node[1].num_up, -1);
  EXPECT_EQ(up_of(list, 1).size(), 0u);
  EXPECT_EQ(list.node[1].up, (Ids{2}));  // kept allocated, hidden by num_up -1
}

// A million-node comb: half the teeth flagged, pruned in place, then the flagged trees copied.
TEST(SubnetworksAtScale, PruneAndClipAMillionNodes) {
  const std::int64_t spine = 1000, tooth = 999;
  CHANNELNODELIST_TYPE self;
  build_comb(self, spine, tooth);
  self.cell_km2 = 0.0001f;
  for (std::int64_t s = 1; s <= spine; ++s) self.SetFlag(s, true);
  std::int64_t flagged = spine;
  for (std::int64_t s = 1; s <= spine; s += 2)
    for (std::int64_t j = 1; j <= tooth; ++j, ++flagged) self.SetFlag(spine + (s - 1) * tooth + j, true);
  std::int64_t count = 0;
  self.CountUpstream(1, count, true);
  EXPECT_EQ(count, flagged);
  CHANNELNODELIST_TYPE sub;
  sub.Initialize(count);
  Ids oldID;
  {
    ConsoleCapture quiet;
    ClipFlaggedNodes(self, sub, &oldID, true, true, true);
  }
  ASSERT_EQ(sub.status, 0);
  EXPECT_EQ(oldID.front(), 1);
  // The farthest flagged source: up the spine to node 999, then its whole tooth.
  EXPECT_EQ(sub.node[1].to_source, 10.0 * (spine - 2) + 10.0 * tooth);
  PruneToFlaggedNodes(self);
  GetChannels(self, nullptr, true, true, true);
  count = 0;
  self.CountUpstream(1, count);
  EXPECT_EQ(count, flagged);
  std::int64_t live = 0;
  for (const CHANNELNODE_TYPE& nd : self.node) live += nd.down >= 0;
  EXPECT_EQ(live, flagged);
}

}  // namespace
}  // namespace kestrand
