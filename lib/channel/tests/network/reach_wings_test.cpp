/*
 * Checks which cells drain into each side of a channel and the areas summed from those labels.
 * Small grids of hand-set D8 codes and reach vertices go through delineateWings or WingArea, and
 * labels, areas, status and console lines are compared with worked values. WingArea runs
 * delineateWings itself, so a failure in the labelling also appears ahead of its own report. A
 * recursive reference painting covers random grids, and one test repeats a worked case with the
 * grids in scratch files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::make_d8_dem;
using testing::set_vertex_cells;
using testing::tree_network;
using Lines = std::vector<std::string>;
using Cells = testing::CellList;
using Rows = std::vector<std::vector<std::int32_t>>;

// Grid rows count from 1 and the result from 0, so row 3 of the grid is rows[2]. The scratch-file
// test reads its grid with ExtractI4Row instead of these row pointers.
Rows rows_of(const I4GRID_TYPE& g) {
  Rows rows;
  for (int r = 1; r <= g.nrows; ++r) rows.emplace_back(g.rowData(r), g.rowData(r) + g.ncols);
  return rows;
}

// One reach flowing east along row 3 from its head (2,3) to (6,3); the rows above drain south,
// the rows below north, column 1 east and column 7 into the cell east of the channel's end.
void east_channel(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem) {
  // Codes turn counter-clockwise from 1 for east: 3 is north, 5 west, 7 south and 8 south-east.
  // Row 1 is the northernmost, so a 7 there drains into row 2.
  make_d8_dem(dem, {{1, 7, 7, 7, 7, 7, 7},
                    {1, 7, 7, 7, 7, 7, 7},
                    {1, 1, 1, 1, 1, 1, 1},
                    {1, 3, 3, 3, 3, 3, 3},
                    {1, 3, 3, 3, 3, 3, 3}});
  tree_network(net, {0});
  set_vertex_cells(net, 1, {{6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 3}});
}

// Cell (2,4) shows the rule for the head: it drains in from the south, the right-hand side further
// down, yet carries -1 because no channel cell enters the head to divide its sides. Cell (1,4)
// drains through it and is left too, while (3,4) drains into (3,3) and gets 1. Column 7 stays 0,
// as it never drains into a channel vertex.
TEST(DelineateWings, LeftIsNorthOfAnEastwardChannelAndTheHeadIsAllLeft) {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  east_channel(net, dem);
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.delineateWings(wing, dem, std::nullopt, true);
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(rows_of(wing), (Rows{{-1, -1, -1, -1, -1, -1, 0},
                                 {-1, -1, -1, -1, -1, -1, 0},
                                 {-1, 0, 0, 0, 0, 0, 0},
                                 {-1, -1, 1, 1, 1, 1, 0},
                                 {-1, -1, 1, 1, 1, 1, 0}}));
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_TRUE(dem.D8.exists());  // a layer found loaded stays loaded

  net.WingArea(dem);
  EXPECT_EQ(net.status, 0);
  // 8 right and 17 left cells of 100 m2, and half of each of the 5 channel cells on each side.
  EXPECT_EQ(net.reach[1].rightWingArea, 8 * 100.0f + 250.0f);
  EXPECT_EQ(net.reach[1].leftWingArea, 17 * 100.0f + 250.0f);
}

// Reach 2 runs east along row 2 from its head (2,2) into reach 1, an outlet, at (5,2); the row
// above drains south, (1,1) south-east and (1,2) east into the head.
void two_reaches(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem) {
  make_d8_dem(dem, {{8, 7, 7, 7, 7, 7}, {1, 1, 1, 1, 1, 1}});
  tree_network(net, {0, 1});
  set_vertex_cells(net, 1, {{6, 2}, {5, 2}});
  // Both reaches list (5,2). A reach with another below it starts its vertex list on a cell of
  // that lower reach, so the cell's area counts for reach 1 and not for reach 2.
  set_vertex_cells(net, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}});
}

TEST(WingArea, HalfOfEachOwnChannelCellGoesToEachSide) {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  two_reaches(net, dem);
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.WingArea(dem, &wing);
  ASSERT_EQ(net.status, 0);
  EXPECT_EQ(rows_of(wing), (Rows{{-2, -2, -2, -2, -1, -1}, {-2, 0, 0, 0, 0, 0}}));
  // Five left cells of 10 m, four vertices and a downstream reach: 5 x 100 + 3 x 50.
  EXPECT_EQ(net.reach[2].leftWingArea, 650.0f);
  EXPECT_EQ(net.reach[2].rightWingArea, 150.0f);
  EXPECT_EQ(net.reach[1].leftWingArea, 200.0f + 100.0f);
  EXPECT_EQ(net.reach[1].rightWingArea, 100.0f);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(DelineateWings, ALayerLoadedHereIsReleasedAgainAndAFailedLoadIsReported) {
  // The flow angles of `two_reaches`: south-east 3 pi / 4, south pi, east pi / 2.
  testing::TempDir dir;
  const float se = 2.3561945f, s = 3.1415927f, e = 1.5707964f;
  testing::write_tiny_flt(dir.file("ang_t"), {{se, s, s, s, s, s}, {e, e, e, e, e, e}}, 0.0, 0.0, 10.0);
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  two_reaches(net, dem);
  // Dropping the layer forces a load from the angle file, whose name is built from the path and
  // DEMID set next.
  DestroyGrid(dem.D8);
  dem.path = dir.path() + "/";
  dem.DEMID = "t";
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.delineateWings(wing, dem, std::nullopt, true);
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(rows_of(wing), (Rows{{-2, -2, -2, -2, -1, -1}, {-2, 0, 0, 0, 0, 0}}));
  EXPECT_FALSE(dem.D8.exists());
  // Without the angle file the layer cannot be had.
  dem.DEMID = "none";
  cap.clear();
  net.delineateWings(wing, dem, std::nullopt, true);
  EXPECT_EQ(wing.status, -1);
  const Lines lines = cap.lines();
  // Only the last three lines are compared, since the failed read may print its own lines first;
  // the size check keeps end() - 3 inside the vector.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"", " ERROR: delineateWings in ChannelNetwork_Module", " DEM%GetD8 failed"}));
}

TEST(DelineateWings, ByIDLabelsWithRecordIDsAndSkipsReachesWithout) {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  two_reaches(net, dem);
  net.WriteI4Value(1, 1, 12);
  net.WriteI4Value(1, 2, 15);
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.delineateWings(wing, dem);  // by ID when neither option is given
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(rows_of(wing), (Rows{{-15, -15, -15, -15, -12, -12}, {-15, 0, 0, 0, 0, 0}}));
  // Without an ID field every record ID is -9999: nothing is painted.
  net.IDfield = 0;
  // The grid still holds the labels of the first call, so the zeros expected below also show that
  // each call starts afresh.
  net.delineateWings(wing, dem, true);
  ASSERT_EQ(wing.status, 0);
  EXPECT_EQ(rows_of(wing), (Rows{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}));
  EXPECT_TRUE(cap.lines().empty());
}

TEST(DelineateWings, FailuresAreReportedAndWingAreaKeepsItsAreas) {
  struct Case {
    const char* name;
    // Unset differs from false: with both options unset the labels go by ID, but byID false with
    // byNum unset leaves neither choice and is refused.
    std::optional<bool> byID;
    std::optional<bool> byNum;
    std::pair<int, int> breakCell;  // D8 code set to -1 here (0, 0: none)
    Lines report;
  };
  const std::vector<Case> cases = {
      {"byID false alone", false, std::nullopt, {0, 0}, {" byID and byNum cannot be the same"}},
      {"both true", true, true, {0, 0}, {" byID and byNum cannot be the same"}},
      {"both false", false, false, {0, 0}, {" byID and byNum cannot be the same"}},
      {"a vertex without a direction", std::nullopt, true, {3, 2}, {" Unknown D8 flow direction"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net;
    DEM_TYPE dem;
    two_reaches(net, dem);
    if (c.breakCell.first > 0) dem.D8.val(c.breakCell.first, c.breakCell.second) = -1;
    I4GRID_TYPE wing;
    ConsoleCapture cap;
    net.delineateWings(wing, dem, c.byID, c.byNum);
    EXPECT_EQ(wing.status, -1);
    Lines want = {"", " ERROR: delineateWings in ChannelNetwork_Module"};
    want.insert(want.end(), c.report.begin(), c.report.end());
    EXPECT_EQ(cap.lines(), want);
    // The option errors come from arguments that WingArea does not take, so only the broken cell
    // can make it fail as well.
    if (c.breakCell.first == 0) continue;
    cap.clear();
    net.WingArea(dem);
    EXPECT_EQ(net.status, -1);
    EXPECT_FALSE(net.reach[2].leftWingArea.has_value());
    want.insert(want.end(),
                {"", " ERROR: WingArea in ChannelNetwork_Module", " delineateWings function failed"});
    EXPECT_EQ(cap.lines(), want);
  }
}

// The added last vertex becomes the head and lies in row 0. Its inflow has to be labelled, so the
// missing code ends the run, whereas the skipped first vertex in the next test only brings a
// warning.
TEST(DelineateWings, AVertexOutsideTheGridHasNoDirection) {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  two_reaches(net, dem);
  set_vertex_cells(net, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}, {2, 0}});
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.delineateWings(wing, dem, std::nullopt, true);
  EXPECT_EQ(wing.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: delineateWings in ChannelNetwork_Module", " Unknown D8 flow direction"}));
}

TEST(DelineateWings, UntreatedVerticesOutsideTheGridAreCountedInOneWarning) {
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  two_reaches(net, dem);
  // Reach 2 joins reach 1 at a vertex that lies outside the grid: it is not treated.
  set_vertex_cells(net, 2, {{5, 3}, {4, 2}, {3, 2}, {2, 2}});
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.delineateWings(wing, dem, std::nullopt, true);
  EXPECT_EQ(wing.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" WARNING: delineateWings; 1 reach vertices lie outside the grid"}));
}

// Painting climbs against the flow from (2,1) to (3,1), (3,2) and the channel cell (2,2), and from
// there would reach (2,1) again. Without a check for cells already painted it would never end.
TEST(DelineateWings, ADirectionCycleThroughAPaintedCellIsReported) {
  // The channel cell (2,2) drains east into (3,2), which drains north, then west, then south back
  // into (2,2) through (2,1), the cell painted first.
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  make_d8_dem(dem, {{3, 7, 5}, {1, 1, 3}});
  tree_network(net, {0});
  set_vertex_cells(net, 1, {{2, 2}});
  I4GRID_TYPE wing;
  ConsoleCapture cap;
  net.delineateWings(wing, dem, std::nullopt, true);
  EXPECT_EQ(wing.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: delineateWings in ChannelNetwork_Module",
                                " D8 flow directions form a cycle"}));
}

TEST(WingArea, ScratchFileGridsGiveTheSameWingsAndAreas) {
  testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  CHANNELNETWORK_TYPE net;
  DEM_TYPE dem;
  east_channel(net, dem);
  I4GRID_TYPE memory;
  net.WingArea(dem, &memory);
  ASSERT_EQ(net.status, 0);
  for (bool d8OnDisk : {false, true}) {
    SCOPED_TRACE(d8OnDisk);
    CHANNELNETWORK_TYPE diskNet;
    DEM_TYPE diskDem;
    east_channel(diskNet, diskDem);
    if (d8OnDisk) {
      I4GRID_TYPE copy;
      diskDem.D8.clone(copy, true);
      DestroyGrid(diskDem.D8);
      diskDem.D8 = std::move(copy);
      ASSERT_TRUE(diskDem.D8.onDisk);
    }
    ConsoleCapture cap;
    // The budget begins after the test's own small grids are built, so the D8 layer is on disk
    // only when it was moved there above. It ends with each pass of the loop.
    CellBudgetScope budget(std::int64_t{4});  // new grids go to scratch files
    I4GRID_TYPE disk;
    diskNet.WingArea(diskDem, &disk);
    ASSERT_EQ(diskNet.status, 0);
    ASSERT_TRUE(disk.onDisk);
    disk.setRowAccess();
    Rows got;
    std::vector<std::int32_t> row;
    for (int r = 1; r <= disk.nrows; ++r) {
      ExtractI4Row(disk, r, row);
      got.push_back(row);
    }
    EXPECT_EQ(got, rows_of(memory));
    EXPECT_EQ(diskNet.reach[1].leftWingArea, net.reach[1].leftWingArea);
    EXPECT_EQ(diskNet.reach[1].rightWingArea, net.reach[1].rightWingArea);
    DestroyGrid(disk);
    if (d8OnDisk) DestroyGrid(diskDem.D8);
  }
  utilities_state().reset();
}

// ---- the plain painting, recursive, on random grids ----

struct PlainWings {
  const Rows& d8;
  Rows wing;
  CHANNELNETWORK_TYPE& net;
  // The -9999 matches no direction code, so a neighbour off the grid never counts as draining in
  // and callers need no bounds test.
  int code(int c, int r) const {
    if (r < 1 || r > static_cast<int>(d8.size()) || c < 1 || c > static_cast<int>(d8[0].size())) return -9999;
    return d8[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }
  std::int32_t& cell(int c, int r) { return wing[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; }
  // Labels a cell, then each neighbour that drains into it, and so on up to the divide. The
  // neighbour in direction j drains in when its code is the opposite of j: the cell to the east, j
  // = 1, must hold 5. Cells already painted are not recognised, so the recursion ends only on
  // codes without a cycle.
  void paint(int c, int r, std::int32_t label) {
    cell(c, r) = label;
    for (int j = 1; j <= 8; ++j) {
      const int nc = c + kD8ColStep[static_cast<size_t>(j)];
      const int nr = r + kD8RowStep[static_cast<size_t>(j)];
      if (code(nc, nr) == kD8Opposite[static_cast<size_t>(j)]) paint(nc, nr, label);
    }
  }
  void run() {
    const std::int64_t n = net.RecordCount();
    for (std::int64_t r = 1; r <= n; ++r) {  // the channel mask by reach
      const SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
      // Vertex 0 is left out when a reach lies below, as that cell belongs to the lower reach. The
      // marks must be in place before any painting, because the sweep below recognises channel
      // cells by them.
      for (size_t k = net.reach[r].downReach > 0 ? 1 : 0; k < s.col.size(); ++k)
        cell(s.col[k], s.row[k]) = static_cast<std::int32_t>(r);
    }
    for (std::int64_t r = 1; r <= n; ++r) {
      const SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
      const std::int32_t c = net.ChannelID(r);
      const size_t first = net.reach[r].downReach >= 1 ? 1 : 0;
      // Runs from the head, at the last index, down to first: with four vertices and first = 1, k
      // takes the values 3, 2 and 1.
      for (size_t k = s.col.size(); k-- > first;) {
        const int d = code(s.col[k], s.row[k]);
        std::int32_t side = -1;
        for (int t = 1; t <= 7; ++t) {
          // Sweeps counter-clockwise from the direction after the outflow d, leaving out d itself.
          // For d = 7 the order is 8, 1, 2 up to 6. For d = 1 it begins 2, 3, 4, the north side,
          // which is why the left label comes first.
          const int j = (d + t - 1) % 8 + 1;
          const int nc = s.col[k] + kD8ColStep[static_cast<size_t>(j)];
          const int nr = s.row[k] + kD8RowStep[static_cast<size_t>(j)];
          if (code(nc, nr) != kD8Opposite[static_cast<size_t>(j)]) continue;
          // A 0 is an unlabelled hillslope cell and takes the current side. A cell with the same
          // channel ID is where the channel itself comes in, and neighbours after it are on the
          // right; a tributary with another channel ID leaves the side unchanged.
          const std::int32_t w = cell(nc, nr);
          if (w == 0)
            paint(nc, nr, side * static_cast<std::int32_t>(r));
          else if (net.ChannelID(w) == c)
            side = 1;
        }
      }
    }
    // Channel cells belong to neither side, so every vertex ends as 0, vertex 0 included.
    for (std::int64_t r = 1; r <= n; ++r) {
      const SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
      for (size_t k = 0; k < s.col.size(); ++k) cell(s.col[k], s.row[k]) = 0;
    }
  }
};

TEST(DelineateWings, EqualsThePlainRecursivePaintingOnRandomGrids) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    // Sides run from 8 to 47 cells. All draws share one generator, so reordering them changes the
    // grid that each seed stands for.
    const int ncols = 8 + static_cast<int>(rng() % 40);
    const int nrows = 8 + static_cast<int>(rng() % 40);
    const Rows codes = testing::random_d8(rng, ncols, nrows);
    std::vector<std::int64_t> downs;
    std::vector<Cells> cells;
    testing::random_path_reaches(rng, codes, downs, cells);
    if (downs.empty()) continue;
    CHANNELNETWORK_TYPE net;
    tree_network(net, downs);
    for (size_t k = 0; k < cells.size(); ++k)
      set_vertex_cells(net, static_cast<std::int64_t>(k + 1), cells[k]);
    DEM_TYPE dem;
    make_d8_dem(dem, codes);
    PlainWings plain{
        codes, Rows(static_cast<size_t>(nrows), std::vector<std::int32_t>(static_cast<size_t>(ncols), 0)),
        net};
    plain.run();
    I4GRID_TYPE wing;
    ConsoleCapture cap;
    net.delineateWings(wing, dem, std::nullopt, true);
    ASSERT_EQ(wing.status, 0);
    EXPECT_EQ(rows_of(wing), plain.wing);
  }
}

}  // namespace
}  // namespace kestrand
