#include "channel/nodes/channel_node_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "platform/file_units.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::build_chain;
using testing::build_list;
using testing::ConsoleCapture;
using testing::NodeRow;
using testing::up_of;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// --- life cycle ---------------------------------------------------------------------------------

TEST(Initialize, GivesDefaultNodes) {
  CHANNELNODELIST_TYPE list;
  EXPECT_EQ(list.climate, "HUMID");
  EXPECT_EQ(list.units, 'm');
  EXPECT_EQ(list.elev_floor, -9999.0f);
  list.sinuosityMethod = 3;
  list.sinuosityLength = 2.5f;
  list.Initialize(3);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(list.nnodes, 3);
  EXPECT_EQ(list.node.size(), 3);
  EXPECT_TRUE(list.HasNodes());
  EXPECT_EQ(list.sinuosityMethod, 0);
  EXPECT_EQ(list.sinuosityLength, 0.0f);
  const CHANNELNODE_TYPE& nd = list.node[2];
  EXPECT_EQ(nd.down, -1);
  EXPECT_EQ(nd.order, -1);
  EXPECT_EQ(nd.elev, -9999.0f);
  EXPECT_EQ(nd.spare, -1.0f);
  EXPECT_EQ(nd.num_up, 0);
  EXPECT_TRUE(nd.up.empty());
  EXPECT_FALSE(nd.reach.has_value());
  EXPECT_FALSE(nd.width.associated());
}

TEST(Initialize, ZeroAndNegativeCountsGiveAnEmptyArray) {
  for (std::int64_t n : {0, -4}) {
    CHANNELNODELIST_TYPE list;
    list.Initialize(n);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.nnodes, n);
    EXPECT_TRUE(list.node.allocated());
    EXPECT_EQ(list.node.size(), 0);
    EXPECT_FALSE(list.HasNodes());
    EXPECT_EQ(list.GetDownNode(1), -1);
  }
}

TEST(Initialize, SecondCallReportsAndKeepsTheFirstArray) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(2);
  list.node[2].elev = 12.5f;
  ConsoleCapture cap;
  list.Initialize(5);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: Initialize in channelNode_Module",
                                " Unable to allocate memory for object", " node array"}));
  EXPECT_EQ(list.nnodes, 2);
  EXPECT_EQ(list.node.size(), 2);
  EXPECT_EQ(list.node[2].elev, 12.5f);
  // Freed first, it can be built again; nnodes stays until then.
  list.FreeNodeArray();
  EXPECT_EQ(list.nnodes, 2);
  EXPECT_EQ(list.GetNodeElevation(2), -9999.0f);  // no array: out of range
  list.Initialize(5);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.nnodes, 5);
}

TEST(FreeNodeArray, ReleasesTextsAndClosesTheParameterFile) {
  CHANNELNODELIST_TYPE list;  // never had nodes
  list.path = "c:\\data\\";
  list.data_id = "10_m";
  list.dem_file = "c:\\data\\elev_10_m";
  list.waterMaskFile = "mask";
  list.att_list.resize(2);
  list.step_heights = {1.0f, 2.0f};
  list.param_unit = file_units().acquire("params.txt");
  const int unit = list.param_unit;
  list.FreeNodeArray();
  EXPECT_TRUE(list.path.empty());
  EXPECT_TRUE(list.data_id.empty());
  EXPECT_TRUE(list.dem_file.empty());
  EXPECT_TRUE(list.waterMaskFile.empty());
  EXPECT_TRUE(list.att_list.empty());
  EXPECT_TRUE(list.step_heights.empty());
  EXPECT_EQ(list.param_unit, 0);
  EXPECT_FALSE(file_units().is_open(unit));
}

TEST(SetNodeListPath, DropsTrailingBlanks) {
  CHANNELNODELIST_TYPE list;
  list.SetNodeListPath("c:\\work\\data\\   ");
  EXPECT_EQ(list.path, "c:\\work\\data\\");
}

struct ExtentCase {
  const char* name;
  std::optional<double> xmax, ymax;
  std::optional<std::int32_t> ncols, nrows;
  std::optional<double> cellsize;
  std::int32_t status, wantCols, wantRows;
  double wantCellsize;
};

TEST(SetExtent, Cases) {
  const std::vector<ExtentCase> cases = {
      {"xmax and ncols give the cell size", 100.0, 50.0, 10, std::nullopt, std::nullopt, 0, 10, 5, 10.0},
      {"9.5 columns round up", 95.0, 40.0, std::nullopt, std::nullopt, 10.0, 0, 10, 4, 10.0},
      {"at least one column", 4.0, std::nullopt, std::nullopt, 3, 10.0, 0, 1, 3, 10.0},
      {"nrows given wins over ymax", 100.0, 500.0, 10, 7, std::nullopt, 0, 10, 7, 10.0},
      {"no xmax needs ncols and cellsize", std::nullopt, 30.0, 6, std::nullopt, 5.0, 0, 6, 6, 5.0},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNODELIST_TYPE list;
    list.SetExtent(0.0, 0.0, c.xmax, c.ymax, c.ncols, c.nrows, c.cellsize);
    EXPECT_EQ(list.status, c.status);
    EXPECT_EQ(list.ncols, c.wantCols);
    EXPECT_EQ(list.nrows, c.wantRows);
    EXPECT_DOUBLE_EQ(list.cellsize, c.wantCellsize);
    EXPECT_FLOAT_EQ(list.cell_km2, static_cast<float>(c.wantCellsize * c.wantCellsize / 1e6));
  }
  // GetListExtent: first and last column and row positions.
  CHANNELNODELIST_TYPE list;
  list.SetExtent(0.0, 0.0, 100.0, 50.0, 10);
  double x0, x1, y0, y1, cs;
  list.GetListExtent(x0, x1, y0, y1, cs);
  EXPECT_EQ((std::vector<double>{x0, x1, y0, y1, cs}), (std::vector<double>{0.0, 90.0, 0.0, 40.0, 10.0}));
}

TEST(SetExtent, MissingArgumentsFailAfterStoringWhatCame) {
  {
    // Columns stored, then no y information.
    CHANNELNODELIST_TYPE list;
    ConsoleCapture cap;
    list.SetExtent(3.0, 4.0, std::nullopt, std::nullopt, 12, std::nullopt, 10.0);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetExtent in ChannelNode_Module", " Insufficient arguments"}));
    EXPECT_EQ(list.xmin, 3.0);
    EXPECT_EQ(list.ymin, 4.0);
    EXPECT_EQ(list.ncols, 12);
    EXPECT_EQ(list.cellsize, 10.0);
    EXPECT_EQ(list.cell_km2, 0.0f);
  }
  {
    // No xmax and no cell size: nothing but the corner.
    CHANNELNODELIST_TYPE list;
    ConsoleCapture cap;
    list.SetExtent(3.0, 4.0, std::nullopt, 50.0, 12);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SetExtent in ChannelNode_Module", " Insufficient arguments"}));
    EXPECT_EQ(list.xmin, 3.0);
    EXPECT_EQ(list.ncols, 0);
  }
}

// --- getters ------------------------------------------------------------------------------------

TEST(NodeGetters, EdgeCasesOfColumnAndRow) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(4);
  list.xmin = 500.0;
  list.ymin = 0.0;
  list.cellsize = 10.0;
  list.nrows = 100;
  struct Case {
    double x, y;
    std::int32_t col, row;
  };
  const std::vector<Case> cases = {{519.9995, 0.0, 3, 100}, {519.998, 990.0, 2, 1}, {505.0, 995.0, 1, 1}};
  for (size_t k = 0; k < cases.size(); ++k) {
    const auto n = static_cast<std::int64_t>(k + 1);
    list.node[n].dem_x = cases[k].x;
    list.node[n].dem_y = cases[k].y;
    EXPECT_EQ(list.GetNodeCol(n), cases[k].col) << cases[k].x;
    EXPECT_EQ(list.GetNodeRow(n), cases[k].row) << cases[k].y;
  }
  // Stored values win.
  list.SetNodeLocation(4, 519.9995, 0.0, 7, 9);
  EXPECT_EQ(list.GetNodeCol(4), 7);
  EXPECT_EQ(list.GetNodeRow(4), 9);
}

// A node's position is its cell's centre plus its offset, whatever made the node: the cell
// position (dem_x, dem_y) is the cell's south-western corner, as the base-node records give it, and
// the half cell to the centre is added by the getters alone. A node placed at a point of its cell
// (a reach vertex) keeps the cell's corner as its cell position and gives the point back.
TEST(NodeGetters, ThePositionIsTheCellsCentrePlusTheOffset) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(3);
  list.xmin = 500.0;
  list.ymin = 1000.0;
  list.cellsize = 10.0;
  list.ncols = 20;
  list.nrows = 30;
  // A base-node record of column 3, row 30 (the southern row), unsmoothed and smoothed.
  list.node[1].dem_x = list.CellX(3);
  list.node[1].dem_y = list.CellY(30);
  EXPECT_EQ(list.node[1].dem_x, 520.0);
  EXPECT_EQ(list.node[1].dem_y, 1000.0);
  EXPECT_EQ(list.GetNodeX(1), 525.0);
  EXPECT_EQ(list.GetNodeY(1), 1005.0);
  list.node[1].dx = 1.5;
  list.node[1].dy = -2.0;
  EXPECT_EQ(list.GetNodeX(1), 526.5);
  EXPECT_EQ(list.GetNodeY(1), 1003.0);
  EXPECT_EQ(list.GetNodeDEMX(1), 520.0);
  EXPECT_EQ(list.GetNodeDEMY(1), 1000.0);
  // Nodes placed on points of their cells: its centre, and a point off it.
  struct Case {
    double x, y;
    std::int32_t col, row;
  };
  for (const Case& c : {Case{555.0, 1295.0, 6, 1}, Case{551.25, 1290.5, 6, 1}}) {
    list.SetNodePosition(2, c.x, c.y, c.col, c.row);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.GetNodeDEMX(2), 550.0);
    EXPECT_EQ(list.GetNodeDEMY(2), 1290.0);
    EXPECT_EQ(list.GetNodeX(2), c.x);
    EXPECT_EQ(list.GetNodeY(2), c.y);
    EXPECT_EQ(list.GetNodeCol(2), 6);
    EXPECT_EQ(list.GetNodeRow(2), 1);
  }
  EXPECT_EQ(list.node[2].dx, -3.75);
  list.SetNodePosition(4, 0.0, 0.0, 1, 1);
  EXPECT_EQ(list.status, -1);
}

TEST(NodeGetters, OutOfRangeAndAbsentValues) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(2);
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{3}, std::int64_t{-1}}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(list.GetNodeDEMX(n), -1.0);
    EXPECT_EQ(list.GetNodeY(n), -1.0);
    EXPECT_EQ(list.GetNodeCol(n), -1);
    EXPECT_EQ(list.GetNodeChannelID(n), -1);
    EXPECT_EQ(list.GetDownNode(n), -1);
    EXPECT_EQ(list.NumUpNodes(n), -1);
    EXPECT_EQ(list.GetUpNode(n, 1), -1);
    EXPECT_EQ(list.GetNodeToSource(n), -1.0);
    EXPECT_EQ(list.GetNodeLength(n), -1.0f);
    EXPECT_EQ(list.GetNodeAreaKm2(n), -9999.0f);
    EXPECT_EQ(list.GetNodeElevation(n), -9999.0f);
    EXPECT_FALSE(list.GetFlag(n));
    EXPECT_EQ(list.GetNodeWidth(n), -1.0f);
  }
  // In range, values never set.
  EXPECT_EQ(list.GetNodeFitElev(1), -9999.0f);
  EXPECT_EQ(list.GetNodeMeanAnnualPrecip(1), -1.0f);
  EXPECT_EQ(list.GetNodeMeanAnnualFlow(1), -1.0f);
  EXPECT_EQ(list.GetNodeDepth(1), -1.0f);
  EXPECT_EQ(list.GetNodeSinuosity(1), -1.0f);
  EXPECT_EQ(list.GetNodeGradient(1), -1.0f);
  EXPECT_EQ(list.GetNodeReach(1), -1);
  EXPECT_EQ(list.GetNodeLakeID(1), -9999);
  EXPECT_EQ(list.GetNodeBasinID(1), -9999);
  EXPECT_EQ(list.GetNodeMark(1), -9999);
  EXPECT_EQ(list.GetNodeCellCount(1), -1.0f);
  EXPECT_EQ(list.GetNodeWidth(1), -1.0f);
  EXPECT_EQ(list.GetUpNode(1, 1), 0);  // no upstream entries
}

TEST(NodeValues, TiedValuesFollowTheirColumnAndOwnValuesStandAlone) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(2);
  CHANNELNODE_TYPE& a = list.node[1];
  a.att_values = {0.5f, 3.0f, -1.0f};
  a.width.tie(2);
  a.gradient.tie(1);
  EXPECT_EQ(list.GetNodeWidth(1), 3.0f);
  a.att_values[1] = 4.0f;
  EXPECT_EQ(list.GetNodeWidth(1), 4.0f);
  // Setting a tied width changes its column.
  list.SetNodeWidth(1, 6.0f);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(a.att_values[1], 6.0f);
  // A node without a width gets one of its own.
  list.SetNodeWidth(2, 2.5f);
  EXPECT_EQ(list.GetNodeWidth(2), 2.5f);
  EXPECT_TRUE(list.node[2].att_values.empty());
  list.SetNodeWidth(3, 1.0f);
  EXPECT_EQ(list.status, -1);
  // The gradient column of the list wins over the node's own gradient link.
  EXPECT_EQ(list.GetNodeGradient(1), 0.5f);
  list.grad_column = 3;
  EXPECT_EQ(list.GetNodeGradient(1), -1.0f);
  list.grad_column = 4;  // beyond the node's values
  EXPECT_EQ(list.GetNodeGradient(1), -1.0f);
  // A link tied beyond the node's values reads as absent.
  a.depth.tie(9);
  EXPECT_EQ(list.GetNodeDepth(1), -1.0f);
  a.depth.release();
  EXPECT_FALSE(a.depth.associated());
}

TEST(NodeSetters, ReportThroughStatus) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(2);
  list.cell_km2 = 0.0001f;
  list.SetNodeArea(2, 250.0f);
  EXPECT_EQ(list.status, 0);
  EXPECT_FLOAT_EQ(list.GetNodeAreaKm2(2), 0.025f);
  list.SetNodeElevation(3, 5.0f);
  EXPECT_EQ(list.status, -1);
  list.SetNodeReach(1, 7);
  EXPECT_EQ(list.GetNodeReach(1), 7);
  list.SetNodeReach(1, -1);
  EXPECT_EQ(list.status, 0);
  EXPECT_FALSE(list.node[1].reach.has_value());
  list.SetNodeMark(2, 11);
  EXPECT_EQ(list.GetNodeMark(2), 11);
  list.SetNodeMark(0, 11);
  EXPECT_EQ(list.status, -1);
  list.SetAllFlags(true);
  EXPECT_TRUE(list.IsFlagged(1) && list.IsFlagged(2));
  list.SetFlag(2, false);
  list.SetFlag(5, true);  // out of range: ignored
  EXPECT_FALSE(list.IsFlagged(2));
}

// --- links --------------------------------------------------------------------------------------

TEST(SetDownNode, LinksAndUnlinks) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(5);
  list.SetDownNode(5, 3);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(up_of(list, 3), (Ids{5}));
  list.SetDownNode(4, 3);
  EXPECT_EQ(up_of(list, 3), (Ids{5, 4}));
  list.node[5].channel_id = 8;
  list.SetDownNode(5, 0);
  EXPECT_EQ(up_of(list, 3), (Ids{4}));
  EXPECT_EQ(list.node[5].down, 0);
  EXPECT_EQ(list.node[5].channel_id, -1);
  // The only entry goes whatever it is.
  list.SetDownNode(4, -1);
  EXPECT_EQ(list.node[3].num_up, 0);
  EXPECT_TRUE(list.node[3].up.empty());
  // An outlet or unlinked node linked downstream keeps its channel number.
  list.node[2].channel_id = 6;
  list.SetDownNode(2, 1);
  EXPECT_EQ(list.node[2].channel_id, 6);
  // Out of range: status -1 and nothing changed.
  list.SetDownNode(6, 1);
  EXPECT_EQ(list.status, -1);
  list.SetDownNode(4, 9);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(list.node[4].down, -1);
}

TEST(SetDownNode, UnlinkingDropsPlaceholders) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(7);
  list.node[3].up = {-1, 5, 7};
  list.node[3].num_up = 3;
  list.node[5].down = 3;
  list.node[7].down = 3;
  list.SetDownNode(5, 0);
  EXPECT_EQ(up_of(list, 3), (Ids{7}));
  EXPECT_EQ(list.node[3].num_up, 1);
}

TEST(RemoveUpstream, RemovesTheTreeAboveANode) {
  //        6   7
  //         \ /
  //      4   5
  //       \ /
  //        3   8
  //         \ /
  //          2
  //          |
  //          1
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0}, {1}, {2}, {3}, {3}, {5}, {5}, {2}});
  for (std::int64_t i = 1; i <= 8; ++i) list.node[i].channel_id = 1;
  list.RemoveUpstream(3);
  for (std::int64_t i : {3, 4, 5, 6, 7}) {
    EXPECT_EQ(list.node[i].down, -1) << i;
    EXPECT_EQ(list.node[i].channel_id, -1) << i;
    EXPECT_EQ(list.node[i].num_up, 0) << i;
  }
  EXPECT_EQ(up_of(list, 2), (Ids{8}));
  EXPECT_EQ(list.node[8].down, 2);
  EXPECT_EQ(list.node[1].down, 0);
  // An outlet keeps its channel number.
  list.RemoveUpstream(1);
  EXPECT_EQ(list.node[1].down, -1);
  EXPECT_EQ(list.node[1].channel_id, 1);
  for (std::int64_t i = 1; i <= 8; ++i) EXPECT_EQ(list.node[i].down, -1) << i;
}

TEST(RemoveUpstream, PlaceholdersInTheWalkedListDoNotHideEntries) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(6);
  list.node[1].down = 0;
  for (const Ids& entries : {Ids{-1, 2, 3}, Ids{2, -1, 3}, Ids{2, 3, 0}, Ids{0, 2, -1, 3}}) {
    SCOPED_TRACE(::testing::PrintToString(entries));
    list.node[1].up = entries;
    list.node[1].num_up = static_cast<std::int32_t>(entries.size());
    list.node[2].down = 1;
    list.node[3].down = 1;
    list.node[4].down = 3;
    list.node[3].up = {4};
    list.node[3].num_up = 1;
    list.RemoveUpstream(1);
    for (std::int64_t i = 1; i <= 4; ++i) EXPECT_EQ(list.node[i].down, -1) << i;
    EXPECT_EQ(list.node[1].num_up, 0);
  }
}

TEST(OrderUpstreamByArea, LargestFirstEqualAreasInListOrder) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(9);
  list.node[4].area = 10.0f;
  list.node[9].area = 30.0f;
  list.node[6].area = 30.0f;
  list.node[2].up = {4, 9, 6};
  list.node[2].num_up = 3;
  list.node[3].up = {4};
  list.node[3].num_up = 1;
  list.OrderUpstreamByArea();
  EXPECT_EQ(up_of(list, 2), (Ids{9, 6, 4}));
  EXPECT_EQ(up_of(list, 3), (Ids{4}));
}

// --- counts and measures ------------------------------------------------------------------------

TEST(CountUpstream, CountsTreesAndFlaggedTrees) {
  //  4  5    (5 unflagged)
  //   \ /
  //    3  6
  //     \ /
  //      2  7 (7 flagged, 8 above it unflagged)
  //       \ |
  //         1
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0}, {1}, {2}, {3}, {3}, {2}, {1}, {7}});
  std::int64_t count = 0;
  list.CountUpstream(1, count);
  EXPECT_EQ(count, 8);
  count = 0;
  list.CountUpstream(4, count);
  EXPECT_EQ(count, 1);  // a leaf
  count = 10;
  list.CountUpstream(0, count);
  EXPECT_EQ(count, 10);
  list.SetAllFlags(true);
  list.SetFlag(5, false);
  list.SetFlag(8, false);
  list.SetFlag(1, false);  // the start node counts whatever its flag
  count = 0;
  list.CountUpstream(1, count, true);
  EXPECT_EQ(count, 6);  // 1, 2, 3, 4, 6, 7
  // CountFlaggedUpstream: flagged neighbours of the start, then whole trees.
  count = 0;
  list.CountFlaggedUpstream(1, count);
  EXPECT_EQ(count, 8);
  list.SetFlag(2, false);
  count = 0;
  list.CountFlaggedUpstream(1, count);
  EXPECT_EQ(count, 3);  // 1, 7, 8
  count = 0;
  list.CountFlaggedUpstream(3, count);
  EXPECT_EQ(count, 2);  // 3 and 4; 5 is unflagged
}

TEST(CountUpstream, ACycleIsReportedNotFollowedForever) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(3);
  list.node[1].up = {2};
  list.node[1].num_up = 1;
  list.node[2].up = {3};
  list.node[2].num_up = 1;
  list.node[3].up = {2};
  list.node[3].num_up = 1;
  std::int64_t count = 0;
  ConsoleCapture cap;
  list.CountUpstream(1, count);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: CountUpstream in ChannelNode_Module",
                                " Upstream links above node 1 form a cycle"}));
  EXPECT_LE(count, 4);
}

TEST(CountReaches, DistinctPositiveReaches) {
  struct Case {
    std::vector<std::optional<std::int32_t>> reaches;
    std::int32_t want;
  };
  const std::vector<Case> cases = {
      {{3, 3, std::nullopt, 5, std::nullopt}, 2},
      {{std::nullopt, std::nullopt}, -9999},
      {{4, std::nullopt, 0, -2}, 1},
      {{1, 2000000000, 7, 2000000000, 7}, 3},  // a wide range
      {{0, -1}, -9999},
  };
  for (const Case& c : cases) {
    CHANNELNODELIST_TYPE list;
    list.Initialize(static_cast<std::int64_t>(c.reaches.size()));
    for (size_t k = 0; k < c.reaches.size(); ++k)
      list.node[static_cast<std::int64_t>(k + 1)].reach = c.reaches[k];
    EXPECT_EQ(list.CountReaches(), c.want);
  }
}

TEST(CountChannelNodes, FromTheMouthUpTheMainStem) {
  // Channel 1: 1-2-3 (3 tops the channel with a -1 placeholder); channel 2: 4-5 joining at 2.
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0}, {1}, {2}, {2}, {4}});
  list.node[3].up = {-1};
  list.node[3].num_up = 1;
  for (std::int64_t i : {1, 2, 3}) list.node[i].channel_id = 1;
  for (std::int64_t i : {4, 5}) list.node[i].channel_id = 2;
  EXPECT_EQ(list.CountChannelNodes(1), 3);
  EXPECT_EQ(list.CountChannelNodes(2), 2);
  EXPECT_EQ(list.CountChannelNodes(3), 0);
  const std::vector<std::int64_t> roots = {1, 4};
  EXPECT_EQ(list.CountChannelNodes(2, &roots), 2);
  const std::vector<std::int64_t> beyond = {1, 9};
  EXPECT_EQ(list.CountChannelNodes(2, &beyond), 0);
}

TEST(GetBankPoints, OneWidthEitherSide) {
  // Node 2 at (5, 5) (the centre of the cell whose corner is its cell position (0, 0)), its
  // downstream neighbour at (5, -5), its upstream neighbour at (5, 15).
  CHANNELNODELIST_TYPE list;
  build_list(list, {{0, 0.0, -10.0}, {1, 0.0, 0.0}, {2, 0.0, 10.0}, {0, 50.0, 50.0}});
  list.SetNodeWidth(2, 2.0f);
  auto bank = list.GetBankPoints(2);
  EXPECT_EQ(bank[0], (std::array<double, 2>{7.0, 5.0}));
  EXPECT_EQ(bank[1], (std::array<double, 2>{3.0, 5.0}));
  // An isolated outlet without upstream entries: all -1.
  bank = list.GetBankPoints(4);
  EXPECT_EQ(bank[0], (std::array<double, 2>{-1.0, -1.0}));
  EXPECT_EQ(bank[1], (std::array<double, 2>{-1.0, -1.0}));
  // Another channel below: the node stands in for its downstream neighbour.
  list.node[1].channel_id = 5;
  list.node[2].channel_id = 6;
  list.SetNodeWidth(2, 5.0f);
  bank = list.GetBankPoints(2, 6);
  EXPECT_EQ(bank[0], (std::array<double, 2>{10.0, 5.0}));
}

TEST(LocalAreaPerLength, WindowOnBothSidesWithinTheChannel) {
  // A chain 1..5 (10 m apart, to_mouth 0..40) on channel 1.
  CHANNELNODELIST_TYPE list;
  build_chain(list, 5);
  list.cell_km2 = 1.0f;
  for (std::int64_t i = 1; i <= 5; ++i) {
    list.node[i].to_mouth = 10.0 * static_cast<double>(i - 1);
    list.node[i].channel_id = 1;
    list.node[i].area = static_cast<float>(100 - 10 * i);
  }
  // Node 3, window 10: up to node 4 (g 10), down to node 2 (l 10): (80 - 60) / 20.
  EXPECT_FLOAT_EQ(list.LocalAreaPerLength(3, 10.0), 1.0f);
  // Window 100: up to the top (node 5, g 20), down to the outlet (node 1, l 20): (90 - 50) / 40.
  EXPECT_FLOAT_EQ(list.LocalAreaPerLength(3, 100.0), 1.0f);
  list.node[2].area = 85.0f;
  EXPECT_FLOAT_EQ(list.LocalAreaPerLength(3, 5.0), (85.0f - 60.0f) / 20.0f);
  // The downstream side stays on the node's channel: node 1 of another channel ends it at node 2.
  list.node[1].channel_id = 2;
  EXPECT_FLOAT_EQ(list.LocalAreaPerLength(3, 100.0), (85.0f - 50.0f) / 30.0f);
  // A single-node channel with no neighbours.
  CHANNELNODELIST_TYPE one;
  one.Initialize(1);
  one.node[1].down = 0;
  EXPECT_EQ(one.LocalAreaPerLength(1, 50.0), -9999.0f);
}

}  // namespace
}  // namespace kestrand
