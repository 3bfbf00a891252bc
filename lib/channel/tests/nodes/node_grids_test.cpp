#include "channel/nodes/node_grids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "grid/grid_access.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::NodeRow;
using Lines = std::vector<std::string>;

// A 5 x 3 list frame (cells 10, positions from (0, 0)).
void on_frame(CHANNELNODELIST_TYPE& list, const std::vector<NodeRow>& rows) {
  testing::build_list(list, rows);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 5, 3, 10.0);
}

TEST(IDgrid, HoldsTheHighestNodeOfEachCell) {
  CHANNELNODELIST_TYPE list;
  // Nodes 2 and 4 on one cell; node 5 removed but still placed.
  on_frame(list, {{0, 0.0, 20.0}, {1, 10.0, 20.0}, {2, 20.0, 10.0}, {3, 10.0, 20.0}, {-1, 40.0, 0.0}});
  ConsoleCapture cap;
  I8GRID_TYPE g = IDgrid(list);
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  ASSERT_EQ(g.ncols, 5);
  ASSERT_EQ(g.nrows, 3);
  std::vector<std::int64_t> want(15, 0);
  want[0] = 1;       // (1, 1)
  want[1] = 4;       // (2, 1): nodes 2 and 4
  want[5 + 2] = 3;   // (3, 2)
  want[10 + 4] = 5;  // (5, 3)
  EXPECT_EQ(g.cells, want);
}

TEST(IDgrid, NodeOffTheTemplateIsReportedOnce) {
  CHANNELNODELIST_TYPE list;
  on_frame(list, {{0, 0.0, 0.0}, {1, 40.0, 20.0}});
  GRID_HEADER small;
  small.SetHeader(2, 3, 0.0, 0.0, 10.0);
  ConsoleCapture cap;
  I8GRID_TYPE g = IDgrid(list, &small);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.ncols, 2);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: SetI8CellColRow in Grid_Module", " Location outside grid extent"}));
  EXPECT_EQ(g.val(1, 3), 1);
}

TEST(IDgrid, EmptyListGivesZeros) {
  CHANNELNODELIST_TYPE list;
  list.Initialize(0);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 4, 2, 10.0);
  I8GRID_TYPE g = IDgrid(list);
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.cells, std::vector<std::int64_t>(8, 0));
}

// A DEM of 5 x 3 cells whose D8 codes all point south (code 7).
void south_dem(DEM_TYPE& dem) {
  dem.SetHeader(5, 3, 0.0, 0.0, 10.0);
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 7.0f;
  CreateGrid(dem.D8, o);
  ASSERT_EQ(dem.D8.status, 0);
}

TEST(delineateWatersheds, NumbersOutletsAndLaterOutletsKeepSharedCells) {
  DEM_TYPE dem;
  south_dem(dem);
  CHANNELNODELIST_TYPE list;
  // Outlets: node 1 at column 1, node 3 at column 3, both on the southern row; node 4 an outlet on
  // the northern row of column 3, inside node 3's basin; node 2 drains to node 1.
  on_frame(list, {{0, 0.0, 0.0}, {1, 0.0, 10.0}, {0, 20.0, 0.0}, {0, 20.0, 20.0}});
  list.status = 0;
  I4GRID_TYPE ws;
  delineateWatersheds(list, ws, dem);
  EXPECT_EQ(ws.status, 0);
  EXPECT_EQ(list.status, 0);
  const std::vector<std::int32_t> want{1, 0, 3, 0, 0,   // northern row: (3, 1) kept by outlet 3
                                       1, 0, 2, 0, 0,   //
                                       1, 0, 2, 0, 0};  // southern row
  EXPECT_EQ(ws.cells, want);

  // A reach index takes the place of the ordinal; the other outlets keep counting.
  list.SetNodeReach(1, 9);
  delineateWatersheds(list, ws, dem);
  EXPECT_EQ(ws.val(1, 3), 9);
  EXPECT_EQ(ws.val(3, 3), 2);
  EXPECT_EQ(ws.val(3, 1), 3);
}

TEST(delineateWatersheds, EmptyListGivesZerosAndFailuresShowInTheGrid) {
  DEM_TYPE dem;
  south_dem(dem);
  CHANNELNODELIST_TYPE list;
  list.Initialize(0);
  I4GRID_TYPE ws;
  delineateWatersheds(list, ws, dem);
  EXPECT_EQ(ws.status, 0);
  EXPECT_EQ(ws.cells, std::vector<std::int32_t>(15, 0));

  // A D8 path that comes back to the pour point: that basin fails, the grid's status is -1.
  SetI4Cell(dem.D8, 1, 2, 3);  // north, into (1, 1), which points south
  CHANNELNODELIST_TYPE one;
  on_frame(one, {{0, 0.0, 10.0}});
  ConsoleCapture cap;
  delineateWatersheds(one, ws, dem);
  EXPECT_EQ(ws.status, -1);
  EXPECT_EQ(cap.lines().back(), " D8 directions form a cycle through the pour point");
}

}  // namespace
}  // namespace kestrand
