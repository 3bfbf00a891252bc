#include "channel/inflow/inflow_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/inflow_test_support.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::east_codes;
using testing::east_nodes;
using testing::Fixture;
using Lines = std::vector<std::string>;

TEST(InflowClasses, ClassesCumulationAndEntryProportions) {
  struct ClassCase {
    float length, maxLength;
    int K, expected;
  };
  for (const ClassCase& t : std::vector<ClassCase>{{50, 300, 3, 1},
                                                   {100, 300, 3, 2},
                                                   {250, 300, 3, 3},
                                                   {300, 300, 3, 3},
                                                   {1e9f, 300, 3, 3},
                                                   {40, 0, 3, 1},
                                                   {5, 300, 1, 1}})
    EXPECT_EQ(inflow_length_class(t.length, t.maxLength, t.K), t.expected)
        << t.length << " of " << t.maxLength;

  std::vector<float> counts = {1, 4, 2, 3};
  make_cumulative(counts);
  EXPECT_EQ(counts, (std::vector<float>{1, 5, 7, 10}));

  struct ProportionCase {
    int i;
    float angle, expected;
  };
  for (const ProportionCase& t : std::vector<ProportionCase>{{1, 0.0f, 1.0f},
                                                             {1, 0.39269908f, 0.5f},
                                                             {1, 6.0f, 0.6394f},
                                                             {1, 0.7853982f, 0.0f},
                                                             {1, -1.0f, 0.0f},
                                                             {5, 3.1415927f, 1.0f},
                                                             {3, 1.5707964f, 1.0f},
                                                             {8, 0.1f, 0.0f},
                                                             {2, 0.7853982f + 0.39269908f, 0.5f}})
    EXPECT_NEAR(entry_proportion(t.i, t.angle), t.expected, 1e-4)
        << "neighbour " << t.i << " angle " << t.angle;
}

// On the eastward channel every cell that the grids send to a node is counted once, node cells in
// class 0, and the counts are cumulative; the pair is left in the data directory.
TEST(InitInFlow, D8CountsEveryDrainingCellOnce) {
  for (const std::optional<int> classes :
       {std::optional<int>(), std::optional<int>(0), std::optional<int>(-4), std::optional<int>(4)}) {
    testing::TempDir dir;
    Fixture f(dir.path(), east_codes(), east_nodes());
    ConsoleCapture console;
    InitInFlow(f.list, "chk", f.dem, classes, true);
    ASSERT_EQ(f.list.status, 0);
    const int K = classes ? std::max(*classes, 1) : 3;
    ASSERT_EQ(f.list.n_inflow_classes, K);
    EXPECT_EQ(f.list.ncols, 9);
    EXPECT_EQ(f.list.nrows, 5);
    EXPECT_FLOAT_EQ(f.list.cell_km2, 0.0001f);
    I8GRID_TYPE ids;
    ReadGrid(ids, dir.path() + "/channelID_t");
    ASSERT_EQ(ids.status, 0);
    std::vector<float> drained(6, 0.0f), own(6, 0.0f);
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 9; ++c) {
        const std::int64_t v = ids.val(c, r);
        if (v < 0) own[static_cast<size_t>(-v)] += 1.0f;
        if (v != 0) drained[static_cast<size_t>(v < 0 ? -v : v)] += 1.0f;
      }
    for (std::int64_t n = 1; n <= 4; ++n) {
      const auto& cells = f.list.node[n].inflow_cells;
      ASSERT_EQ(cells.size(), static_cast<size_t>(K) + 1);
      EXPECT_EQ(cells[0], own[static_cast<size_t>(n)]) << "node " << n;
      EXPECT_EQ(cells.back(), drained[static_cast<size_t>(n)]) << "node " << n;
      EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end())) << "node " << n;
      EXPECT_GT(*f.list.node[n].max_inflow_length, 0.0f);
    }
    // The head gathers the cells west of it: its classes are filled beyond class 1.
    if (K == 4) {
      EXPECT_LT(f.list.node[4].inflow_cells[1], f.list.node[4].inflow_cells[4]);
    }
  }
}

// A debug run writes the reach check raster and the channel grid under its debug name only.
TEST(InitInFlow, DebugWritesCheckRastersUnderDebugNames) {
  testing::TempDir dir;
  Fixture f(dir.path(), east_codes(), east_nodes());
  for (std::int64_t n = 1; n <= 4; ++n) f.list.node[n].reach = n <= 2 ? 1 : 2;
  channel_node_module_state().reset();
  channel_node_module_state().debugMode = true;
  ConsoleCapture console;
  InitInFlow(f.list, "chk", f.dem, 3, true);
  channel_node_module_state().reset();
  ASSERT_EQ(f.list.status, 0);
  const Lines lines = console.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Created reachID grid"), lines.end());
  EXPECT_TRUE(file_exists(dir.path() + "/channelIDdbg_chk.flt"));
  I4GRID_TYPE reach;
  ReadGrid(reach, dir.path() + "/reachID_chk");
  ASSERT_EQ(reach.status, 0);
  EXPECT_EQ(reach.val(7, 3), 1);  // node 1
  EXPECT_EQ(reach.val(4, 3), 2);  // node 4
  EXPECT_EQ(reach.val(9, 3), 0);  // drains off the grid
}

// One node with K = 3 and a longest path of 300 on a one-row frame; the pair is written in the
// builder's letter case and found through the readers' spelling.
struct SumFixture {
  testing::TempDir dir;
  CHANNELNODELIST_TYPE list;
  R4GRID_TYPE values;
  SumFixture(std::vector<float> cellValues = {1, 2, 2, 3, 4, -9999, 100}, float nodata = -9999.0f) {
    I8GRID_TYPE ids;
    R4GRID_TYPE lengths;
    testing::grid_of(ids, std::vector<std::vector<std::int64_t>>{{-1, 1, 1, 1, 1, 1, 0}});
    testing::grid_of(lengths, std::vector<std::vector<float>>{{0, 50, -50, 150, 300, 100, 0}});
    WriteIntI8(ids, dir.path() + "/channelID_dem");
    WritefltR4(lengths, dir.path() + "/inflowL_dem");
    testing::grid_of(values, std::vector<std::vector<float>>{cellValues});
    values.nodata = nodata;
    list.Initialize(1);
    list.node[1].down = 0;
    list.n_inflow_classes = 3;
    list.node[1].inflow_cells = {1, 3, 4, 5};
    list.node[1].inflow_sums = {7, 7, 7, 7};
    list.node[1].max_inflow_length = 300.0f;
    list.ncols = 7;
    list.nrows = 1;
    list.path = dir.path() + "/";
    list.data_id = "dem";
  }
};

TEST(SumInFlow, SumsByClassSkippingNodataCells) {
  SumFixture f;
  ConsoleCapture console;
  SumInFlow(f.list, "dem", f.values, true);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(f.list.node[1].inflow_sums, (std::vector<float>{1, 5, 8, 12}));
  // Without files the sums are only cleared, and the call fails quietly.
  SumInFlow(f.list, "dem", f.values);
  EXPECT_EQ(f.list.status, -1);
  EXPECT_EQ(f.list.node[1].inflow_sums, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_TRUE(console.lines().empty());
}

TEST(SumInFlow, FailuresSayWhy) {
  {
    SumFixture f;
    ConsoleCapture console;
    SumInFlow(f.list, "scratch", f.values, true);
    EXPECT_EQ(f.list.status, -1);
    EXPECT_EQ(console.lines(),
              (Lines{" ERROR in SumInflow: cannot find " + f.list.path + "ChannelID_scratch.int"}));
  }
  {
    SumFixture f;
    f.list.node[1].inflow_cells.clear();
    ConsoleCapture console;
    SumInFlow(f.list, "dem", f.values, true);
    EXPECT_EQ(f.list.status, -1);
    EXPECT_EQ(console.lines(), (Lines{" ERROR in SumInFlow: must run InitInFlow first"}));
    EXPECT_EQ(f.list.node[1].inflow_sums, (std::vector<float>{7, 7, 7, 7}));
  }
  {
    // A list of fewer nodes than the channel file names.
    SumFixture f;
    f.list.nrows = 1;
    I8GRID_TYPE ids;
    testing::grid_of(ids, std::vector<std::vector<std::int64_t>>{{-1, 1, 1, 1, 1, 1, 4}});
    WriteIntI8(ids, f.dir.path() + "/channelID_dem");
    ConsoleCapture console;
    SumInFlow(f.list, "dem", f.values, true);
    EXPECT_EQ(f.list.status, -1);
    EXPECT_EQ(console.lines(), (Lines{" ERROR in SumInflow: " + f.list.path +
                                      "ChannelID_dem.int names node 4, beyond the node list of 1 nodes"}));
  }
}

// Two sources (1, 2) join at node 3, which drains to the outlet 4; class count K = 1.
CHANNELNODELIST_TYPE junction_list() {
  CHANNELNODELIST_TYPE list;
  list.Initialize(4);
  list.n_inflow_classes = 1;
  const std::int64_t down[4] = {3, 3, 4, 0};
  const float sums[4] = {2, 3, 5, 1}, cells[4] = {1, 1, 2, 1};
  for (std::int64_t n = 1; n <= 4; ++n) {
    list.node[n].down = down[n - 1];
    list.node[n].inflow_sums = {0, sums[n - 1]};
    list.node[n].inflow_cells = {0, cells[n - 1]};
    list.node[n].max_inflow_length = 100.0f;
  }
  list.node[3].up = {1, 2};
  list.node[3].num_up = 2;
  list.node[4].up = {3};
  list.node[4].num_up = 1;
  return list;
}

TEST(TotalInflow, SumsAndMeansUpstreamWithStickyMode) {
  channel_node_module_state().reset();
  CHANNELNODELIST_TYPE list = junction_list();
  ConsoleCapture console;
  std::vector<float> total;
  // `sum` alone cannot leave mean mode.
  TotalInflow(list, total, std::nullopt, true);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(console.lines(),
            (Lines{" ERROR in TotalInflow: specify either mean or sum", " Setting Sum to false"}));
  EXPECT_EQ(total, (std::vector<float>{2, 3, 2.5f, 2.2f}));
  total.clear();
  TotalInflow(list, total, false);
  EXPECT_EQ(total, (std::vector<float>{2, 3, 10, 11}));
  total.clear();
  TotalInflow(list, total);
  EXPECT_EQ(total, (std::vector<float>{2, 3, 10, 11}));
  // A first upstream entry of -1 hides everything above the node.
  list.node[4].up = {-1, 3};
  list.node[4].num_up = 2;
  total.clear();
  TotalInflow(list, total);
  EXPECT_EQ(total, (std::vector<float>{0, 0, 0, 1}));
  // A result array that already holds data is refused.
  console.clear();
  TotalInflow(list, total);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(console.lines(), (Lines{" ERROR in TotalInflow: Unable to allocate memory for total array"}));
  channel_node_module_state().reset();
}

// Without a file-set ID the pair written under the list's DEM ID is read.
TEST(TotalInflow, DefaultFileSetIsTheDemId) {
  channel_node_module_state().reset();
  SumFixture f;
  ConsoleCapture console;
  std::vector<float> total;
  TotalInflow(f.list, total, false, std::nullopt, {.inflowGrid = &f.values});
  ASSERT_EQ(f.list.status, 0) << console.text();
  EXPECT_EQ(total, (std::vector<float>{12}));
  // The raster-file input reads the values from disk; an unreadable one is reported.
  WritefltR4(f.values, f.dir.path() + "/values");
  total.clear();
  TotalInflow(f.list, total, false, std::nullopt, {.inflowFile = f.dir.path() + "/values"});
  ASSERT_EQ(f.list.status, 0) << console.text();
  EXPECT_EQ(total, (std::vector<float>{12}));
  total.clear();
  console.clear();
  TotalInflow(f.list, total, false, std::nullopt, {.inflowGrid = &f.values, .fileID = "other"});
  EXPECT_EQ(f.list.status, -1);
  EXPECT_EQ(console.lines(), (Lines{" ERROR in SumInflow: cannot find " + f.list.path + "ChannelID_other.int",
                                    " ERROR in TotalInflow: SumInFlow failed"}));
  channel_node_module_state().reset();
}

// Reach indices 2, 5 and 9 on a chain of nodes, and one node above them without a reach.
TEST(ReachInFlow, SizedByLargestReachAndSkipsNodesWithoutOne) {
  channel_node_module_state().reset();
  CHANNELNODELIST_TYPE list;
  list.Initialize(4);
  list.n_inflow_classes = 1;
  const float sums[4] = {2, 5, 9, 100}, cells[4] = {1, 2, 3, 1};
  for (std::int64_t n = 1; n <= 4; ++n) {
    list.node[n].down = n - 1;
    if (n < 4) {
      list.node[n].up = {n + 1};
      list.node[n].num_up = 1;
    }
    list.node[n].inflow_sums = {0, sums[n - 1]};
    list.node[n].inflow_cells = {0, cells[n - 1]};
    list.node[n].max_inflow_length = 100.0f;
  }
  list.node[1].reach = 2;
  list.node[2].reach = 5;
  list.node[3].reach = 9;
  ConsoleCapture console;
  std::vector<float> val = {42};
  ReachInFlow(list, val, 500.0f);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(val, (std::vector<float>{0, 2, 0, 0, 2.5f, 0, 0, 0, 3}));
  ReachInFlow(list, val, 500.0f, true);
  EXPECT_EQ(val, (std::vector<float>{0, 2, 0, 0, 5, 0, 0, 0, 9}));
  ReachInFlow(list, val, 500.0f);  // sums stay
  EXPECT_EQ(val, (std::vector<float>{0, 2, 0, 0, 5, 0, 0, 0, 9}));
  EXPECT_TRUE(console.lines().empty());

  list.node[1].reach.reset();
  val = {42};
  ReachInFlow(list, val, 500.0f);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(val, (std::vector<float>{42}));
  EXPECT_EQ(console.lines(), (Lines{" ERROR in ReachInflow; nodes have not been assigned reach IDs"}));
  channel_node_module_state().reset();
}

// The left half of a 64 x 64 DEM flows east, the right half west: the flows meet head on along
// the seam. A node on the seam collects its row from both sides; the run ends after "sumPtotal".
TEST(InitInFlow, FlowAngleRoutingWritesSumPtotalAndEndsTheRun) {
  testing::TempDir dir;
  std::vector<std::vector<int>> codes(64, std::vector<int>(64, 0));
  Fixture f(dir.path(), codes, {{32, 32, 0, {}}, {33, 10, 0, {}}});
  for (int r = 1; r <= 64; ++r)
    for (int c = 1; c <= 64; ++c) f.dem.aspect.val(c, r) = c <= 32 ? 1.5707964f : 4.712389f;
  ConsoleCapture console;
  EXPECT_THROW(InitInFlow(f.list, "chk", f.dem, 3), RunStopped);
  const Lines lines = console.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), " InitInFlow - no implemented for dispersion");
  EXPECT_EQ(lines.back(), " Created sumP");
  EXPECT_TRUE(file_exists(dir.path() + "/tmpFile.dat"));
  R4GRID_TYPE sum;
  ReadGrid(sum, dir.path() + "/sumPtotal");
  ASSERT_EQ(sum.status, 0);
  for (int c = 1; c <= 64; ++c) {
    EXPECT_EQ(sum.val(c, 32), c == 32 ? 0.0f : 1.0f) << "column " << c;
    EXPECT_EQ(sum.val(c, 10), c == 33 ? 0.0f : 1.0f) << "column " << c;
    EXPECT_EQ(sum.val(c, 40), 0.0f) << "column " << c;
  }
  if (!testing::gdal_available()) return;
  const testing::AaiGrid g = testing::read_with_gdal(dir.path() + "/sumPtotal.flt");
  EXPECT_EQ(g.ncols, 64);
  EXPECT_EQ(g.nrows, 64);
  ASSERT_EQ(g.values.size(), 64u * 64u);
  EXPECT_EQ(g.values[31 * 64], 1.0);       // row 32, column 1
  EXPECT_EQ(g.values[31 * 64 + 31], 0.0);  // the node cell
}

// In debug mode each node asks whether to look: only "y" writes the node's own proportions (the
// cells of the node before are cleared), "Y" writes nothing.
TEST(InitInFlow, FlowAngleLookSeeWritesOnlyOnLowerCaseY) {
  testing::TempDir dir;
  std::vector<std::vector<int>> codes(8, std::vector<int>(8, 0));
  Fixture f(dir.path(), codes, {{4, 2, 0, {}}, {5, 6, 0, {}}});
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) f.dem.aspect.val(c, r) = c <= 4 ? 1.5707964f : 4.712389f;
  channel_node_module_state().reset();
  channel_node_module_state().debugMode = true;
  ConsoleCapture console("Y\ny\n");
  EXPECT_THROW(InitInFlow(f.list, "chk", f.dem), RunStopped);
  channel_node_module_state().reset();
  EXPECT_NE(console.text().find(" indode: 1, cellCnt: 7\n LookSee (y/n): "), std::string::npos)
      << console.text();
  R4GRID_TYPE lookP, lookL;
  ReadGrid(lookP, dir.path() + "/lookP");
  ReadGrid(lookL, dir.path() + "/lookL");
  ASSERT_EQ(lookP.status, 0);
  ASSERT_EQ(lookL.status, 0);
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(lookP.val(c, 2), 0.0f) << "column " << c;
    EXPECT_EQ(lookP.val(c, 6), c == 5 ? 0.0f : 1.0f) << "column " << c;
  }
  EXPECT_EQ(lookL.val(4, 6), 10.0f);
  EXPECT_EQ(lookL.val(1, 6), 40.0f);
  EXPECT_EQ(lookL.val(8, 6), 30.0f);
}

}  // namespace
}  // namespace kestrand
