/*
 * Checks how channel numbers are derived from the reach tree and how reaches are painted into a
 * grid. Small networks are built from a list of down links, some with their upstream lists
 * reordered, and are numbered by SetChannelID or by the first ChannelID call for a valid reach.
 * ChannelMaskGrid writes those numbers, or plain record numbers, into the cells. Reaches, columns
 * and rows count from 1, and console output is captured so that silence and exact reports can both
 * be asserted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "grid/grid.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::order_up;
using testing::set_vertex_cells;
using testing::tree_network;
using testing::TreeField;
using Lines = std::vector<std::string>;

// Reading is not passive: ChannelID numbers the network on its first valid call, so this helper
// fills in the numbers if SetChannelID has not run.
std::vector<std::int32_t> channel_ids(CHANNELNETWORK_TYPE& net) {
  std::vector<std::int32_t> ids;
  for (std::int64_t r = 1; r <= net.RecordCount(); ++r) ids.push_back(net.ChannelID(r));
  return ids;
}

GRID_HEADER frame8() {
  GRID_HEADER h;
  h.SetHeader(8, 6, 0.0, 0.0, 10.0);
  return h;
}

// Cell values of a grid, row 1 first.
std::vector<std::int32_t> cells_of(const I4GRID_TYPE& g) {
  return g.cells;
}

struct NumberingCase {
  const char* name;
  std::vector<std::int64_t> downs;
  std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> order;  // upstream lists to set
  std::vector<std::int32_t> expected;
};

// Numbers can be overwritten while the tree is walked, so the expected values have gaps. In the
// first case reaches 2 and 3 share a junction: 2 continues channel 1, and 3 ends with 3, the last
// number handed to it.
TEST(SetChannelID, NumbersChannelsAsTheirLastVisitLeavesThem) {
  const std::vector<NumberingCase> cases = {
      {"junctions overwrite side branches", {0, 1, 1, 2, 2}, {}, {1, 1, 3, 1, 5}},
      {"a single reach", {0}, {}, {1}},
      {"two outlets", {0, 0}, {}, {1, 2}},
      {"the first listed branch continues the channel", {0, 1, 1}, {{1, {3, 2}}}, {1, 3, 1}},
      {"an unresolved down link is no channel start", {0, -1, 1}, {}, {1, -9999, 1}},
      {"three reaches at one junction", {0, 1, 1, 1}, {}, {1, 1, 6, 7}},
  };
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net;
    tree_network(net, c.downs);
    for (const auto& [r, ups] : c.order) order_up(net, r, ups);
    ConsoleCapture cap;
    net.SetChannelID();
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(channel_ids(net), c.expected);
    EXPECT_TRUE(cap.lines().empty());
    const std::int32_t f = net.fieldNumber("ChannelID");
    ASSERT_GT(f, 0);
    EXPECT_EQ(net.channelIDField, f);
    EXPECT_EQ(net.FieldType(f), "I4");
    EXPECT_EQ(net.field(f).length, 8);
    EXPECT_FALSE(net.field(f).outFlag);
  }
}

TEST(SetChannelID, ASecondCallAndAnExistingFieldRenumberNothing) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1, 1, 2, 2});
  net.SetChannelID();
  // With 3 listed first, a fresh numbering would pass channel 1 on to reach 3, so unchanged
  // numbers prove that nothing was recomputed.
  order_up(net, 1, {3, 2});  // links changed afterwards: the old numbers stay
  // The stale -1 shows that a call with nothing left to number still sets status to 0.
  net.status = -1;
  net.SetChannelID();
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(channel_ids(net), (std::vector<std::int32_t>{1, 1, 3, 1, 5}));

  CHANNELNETWORK_TYPE other;
  tree_network(other, {0, 1}, {{"ChannelID", "I4", {-9999, 7}}});
  EXPECT_EQ(channel_ids(other), (std::vector<std::int32_t>{-9999, 7}));
  EXPECT_EQ(other.channelIDField, 2);
}

// The range check comes before the numbering: reaches 0 and 3 of a two-reach network return -1 and
// leave channelIDField at 0, and the first valid call creates the field.
TEST(SetChannelID, ChannelIDOutOfRangeIsSilentAndNumbersOnDemand) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1});
  ConsoleCapture cap;
  EXPECT_EQ(net.ChannelID(0), -1);
  EXPECT_EQ(net.ChannelID(3), -1);
  EXPECT_EQ(net.channelIDField, 0);
  EXPECT_EQ(net.ChannelID(2), 1);
  EXPECT_GT(net.channelIDField, 0);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(SetChannelID, UpstreamListsThatLeadRoundAreReported) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1, 2});
  // The down links stay a plain chain; just the upstream list of reach 3 loops back, and that is
  // enough to make the numbering fail without registering a field.
  order_up(net, 3, {2});  // 1 -> 2 -> 3 -> 2 ...
  ConsoleCapture cap;
  net.SetChannelID();
  EXPECT_EQ(net.status, -1);
  EXPECT_EQ(net.channelIDField, 0);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetChannelID in ChannelNetworkModule",
                                " Upstream reach links above reach 1 form a cycle"}));
}

// Reach 1, an outlet, runs through cells (2,2), (3,2), (4,2); reach 2 joins it at (4,2) and runs
// to (5,2), (6,2); reach 3 joins at (4,2) too and shares (6,2) with reach 2; reach 4 has a single
// vertex at the junction.
CHANNELNETWORK_TYPE mask_network() {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1, 1, 1});
  set_vertex_cells(net, 1, {{2, 2}, {3, 2}, {4, 2}});
  set_vertex_cells(net, 2, {{4, 2}, {5, 2}, {6, 2}});
  set_vertex_cells(net, 3, {{4, 2}, {5, 3}, {6, 2}});
  set_vertex_cells(net, 4, {{4, 2}});
  return net;
}

TEST(ChannelMaskGrid, PaintsVertexCellsByReachAndByChannelLaterReachesWinning) {
  CHANNELNETWORK_TYPE net = mask_network();
  const GRID_HEADER frame = frame8();
  ConsoleCapture cap;
  I4GRID_TYPE byReach = net.ChannelMaskGrid(frame);
  ASSERT_EQ(byReach.status, 0);
  EXPECT_EQ(byReach.ncols, 8);
  EXPECT_EQ(byReach.nrows, 6);
  std::vector<std::int32_t> want(48, 0);
  // Cells are stored row by row, so column 5, row 3 is index 2 * 8 + 4 = 20.
  auto at = [](int c, int r) { return static_cast<size_t>((r - 1) * 8 + (c - 1)); };
  want[at(2, 2)] = 1;
  want[at(3, 2)] = 1;
  want[at(4, 2)] = 1;  // the junction cell stays with the downstream reach
  want[at(5, 2)] = 2;
  want[at(5, 3)] = 3;
  want[at(6, 2)] = 3;  // shared by reaches 2 and 3: the later one
  EXPECT_EQ(cells_of(byReach), want);

  I4GRID_TYPE byChannel = net.ChannelMaskGrid(frame, std::nullopt, true);
  ASSERT_EQ(byChannel.status, 0);
  // Numbering: outlet 1 gives 1 to reaches 1 and 2; reaches 2, 3 and 4 each renumber the side
  // branches 3 and 4 of reach 1's list (2, 3, 4): 3 and 4 end as 6 and 7.
  EXPECT_EQ(channel_ids(net), (std::vector<std::int32_t>{1, 1, 6, 7}));
  // The same cells are painted, so only values change: reach 3 carries channel 6 and reach 2
  // carries channel 1. Channel 7 appears nowhere, because reach 4's one vertex is the junction
  // cell that reach 1 keeps.
  want[at(5, 3)] = 6;
  want[at(6, 2)] = 6;
  want[at(5, 2)] = 1;
  EXPECT_EQ(cells_of(byChannel), want);
  EXPECT_TRUE(cap.lines().empty());
}

// An option left out takes the opposite of the one given, and painting by reach is the default
// with neither given. Two equal explicit values contradict each other and are refused.
TEST(ChannelMaskGrid, TheTwoOptionsChooseTheModeOrAreRefused) {
  enum Mode { Reach, Channel, Both, Neither };
  struct Case {
    std::optional<bool> byReach;
    std::optional<bool> byChannel;
    Mode mode;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, Reach},
      {std::nullopt, true, Channel},
      {std::nullopt, false, Reach},
      {true, std::nullopt, Reach},
      {true, true, Both},
      {true, false, Reach},
      {false, std::nullopt, Channel},
      {false, true, Channel},
      {false, false, Neither},
  };
  const GRID_HEADER frame = frame8();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.byReach) + " " + ::testing::PrintToString(c.byChannel));
    CHANNELNETWORK_TYPE net = mask_network();
    ConsoleCapture cap;
    I4GRID_TYPE g = net.ChannelMaskGrid(frame, c.byReach, c.byChannel);
    if (c.mode == Both || c.mode == Neither) {
      EXPECT_FALSE(g.sized);
      EXPECT_EQ(g.ncols, 0);
      EXPECT_TRUE(g.cells.empty());
      EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ChannelMaskGrid in ChannelNetwork_Module",
                                    c.mode == Both ? " Specifie either byReachID or byChannelID, not both"
                                                   : " Specify either byReachID or byChannelID"}));
      continue;
    }
    ASSERT_EQ(g.status, 0);
    // Cell (5,3) holds reach 3's record number by reach and its channel number 6 by channel.
    EXPECT_EQ(g.val(5, 3), c.mode == Reach ? 3 : 6);
  }
}

TEST(ChannelMaskGrid, VerticesOutsideTheGridAreCountedInOneWarning) {
  CHANNELNETWORK_TYPE net;
  tree_network(net, {0, 1});
  // Columns run from 1 to 8 and rows from 1 to 6, so (0,2) and (9,2) here and (1,7) in reach 2
  // make up the three in the warning. Reach 2 begins in (1,2), which keeps reach 1's number.
  set_vertex_cells(net, 1, {{0, 2}, {1, 2}, {9, 2}});
  set_vertex_cells(net, 2, {{1, 2}, {1, 7}, {1, 1}});
  ConsoleCapture cap;
  I4GRID_TYPE g = net.ChannelMaskGrid(frame8());
  EXPECT_EQ(g.status, 0);  // the last vertex painted lay inside; the ones outside do not fail it
  EXPECT_EQ(g.val(1, 2), 1);
  EXPECT_EQ(g.val(1, 1), 2);
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING: ChannelMaskGrid; 3 reach vertices lie outside the grid and are not painted"}));
}

}  // namespace
}  // namespace kestrand
