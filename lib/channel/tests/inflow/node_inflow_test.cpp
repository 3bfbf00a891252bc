#include "channel/inflow/node_inflow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/inflow_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::GuideFixture;
using Lines = std::vector<std::string>;

// Values 1, 2, 4, ... 2048 row by row: each cell's value names it. Node 1 holds the cells of
// values 1 (length 0), 2 (12) and 4 (-12.5); node 2 those of 8 (5), 16 (0) and 1024 (11.9); node 3
// 32 (-3), 64 (0) and 128 (4); node 4 256 (-7) and 512 (0); the cell of 2048 drains nowhere.
void fill_values(R4GRID_TYPE& g) {
  testing::grid_of(g, std::vector<std::vector<float>>{{1, 2, 4, 8, 16, 32}, {64, 128, 256, 512, 1024, 2048}});
}

struct InflowCase {
  const char* name;
  GetInflowOptions options;
  std::vector<double> inflow;  // nodes 1..5
  std::vector<double> counts;  // empty: not counted
  float rasterNodata = -9999.0f;
};

TEST(GetInflow, SumsByOption) {
  const std::vector<InflowCase> cases = {
      {"every cell, no buffer", {}, {7, 1048, 224, 768, -9999}, {}},
      // Buffer 10 widened by half of width 4: a length of 12 counts, 12.5 does not.
      {"buffer with channel width", {.buffer = 10.0f, .add_width = true}, {3, 1048, 224, 768, -9999}, {}},
      {"buffer 0: node cells only", {.buffer = 0.0f}, {1, 16, 64, 512, -9999}, {}},
      {"both sides are neither", {.left_side = true, .right_side = true}, {7, 1048, 224, 768, -9999}, {}},
      {"left bank and node cells", {.left_side = true}, {5, 16, 96, 768, -9999}, {}},
      {"right bank and node cells", {.right_side = true}, {3, 1048, 192, 512, -9999}, {}},
      {"own fill value", {.nodata = 7.5f}, {7, 1048, 224, 768, 7.5}, {}},
      // Carried down: every node holds its whole contributing area; node 5 keeps 0.
      {"contributing", {.contributing = true}, {2047, 1272, 224, 768, 0}, {}},
      {"contributing with counts",
       {.contributing = true, .count_cells = true},
       {2047, 1272, 224, 768, 0},
       {11, 6, 3, 2, 0}},
      {"means", {.mean = true}, {7.0 / 3.0, 1048.0 / 3.0, 224.0 / 3.0, 384, -9999}, {3, 3, 3, 2, 0}},
      // A raster whose nodata is 4: that cell adds neither value nor count.
      {"nodata cells add nothing", {.count_cells = true}, {3, 1048, 224, 768, -9999}, {2, 3, 3, 2, 0}, 4.0f},
  };
  for (const InflowCase& t : cases) {
    SCOPED_TRACE(t.name);
    GuideFixture f;
    for (std::int64_t n = 1; n <= 5; ++n) f.list.SetNodeWidth(n, 4.0f);
    R4GRID_TYPE values;
    fill_values(values);
    values.nodata = t.rasterNodata;
    GetInflow(f.list, values, f.channelID, f.inflowL, t.options);
    ASSERT_EQ(f.list.status, 0);
    for (std::int64_t n = 1; n <= 5; ++n) {
      EXPECT_DOUBLE_EQ(GetNodeInflow(f.list, n), t.inflow[static_cast<size_t>(n - 1)]) << "node " << n;
      if (!t.counts.empty()) {
        ASSERT_TRUE(f.list.node[n].inflow_count.has_value());
        EXPECT_EQ(*f.list.node[n].inflow_count, t.counts[static_cast<size_t>(n - 1)]) << "node " << n;
      } else {
        EXPECT_FALSE(f.list.node[n].inflow_count.has_value());
      }
    }
  }
}

// With lake resets the node below a lake gets only its own cells and its other tributaries; the lake
// node keeps what its upstream nodes bring, without its own cells. Without carrying down the lake
// test is the only effect.
TEST(GetInflow, LakeResetCarriesNothingPastALake) {
  GuideFixture f;
  for (std::int64_t n = 1; n <= 5; ++n) f.list.node[n].lake_id = n == 2 ? 1 : 0;
  R4GRID_TYPE values;
  fill_values(values);
  GetInflow(f.list, values, f.channelID, f.inflowL,
            {.contributing = true, .lake_reset = true, .count_cells = true});
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(GetNodeInflow(f.list, 3), 224.0);
  EXPECT_EQ(GetNodeInflow(f.list, 2), 224.0);
  EXPECT_EQ(GetNodeInflow(f.list, 1), 7.0 + 768.0);
  // The lake node's count is not reset.
  EXPECT_EQ(*f.list.node[2].inflow_count, 6.0);
  EXPECT_EQ(*f.list.node[1].inflow_count, 3.0 + 2.0);

  GetInflow(f.list, values, f.channelID, f.inflowL, {.lake_reset = true});
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(GetNodeInflow(f.list, 2), 1048.0);
}

TEST(GetNodeInflow, OutOfRangeOrBeforeAnySumIsNodata) {
  GuideFixture f;
  EXPECT_EQ(GetNodeInflow(f.list, 1), -9999.0);
  R4GRID_TYPE values;
  fill_values(values);
  GetInflow(f.list, values, f.channelID, f.inflowL);
  EXPECT_EQ(GetNodeInflow(f.list, 0), -9999.0);
  EXPECT_EQ(GetNodeInflow(f.list, 6), -9999.0);
  EXPECT_EQ(GetNodeInflow(f.list, 1), 7.0);
}

// Failures: status -1 and the report; nothing is summed past the failure.
TEST(GetInflow, FailuresReportAndLeaveStatusMinusOne) {
  R4GRID_TYPE values;
  fill_values(values);
  {
    GuideFixture f;  // no lake IDs
    ConsoleCapture console;
    GetInflow(f.list, values, f.channelID, f.inflowL, {.lake_reset = true});
    EXPECT_EQ(f.list.status, -1);
    EXPECT_EQ(console.lines(),
              (Lines{"", " ERROR: GetInflow in ChannelNode_Module", " Lake IDs have not been loaded"}));
  }
  {
    GuideFixture f;  // no widths
    ConsoleCapture console;
    GetInflow(f.list, values, f.channelID, f.inflowL, {.buffer = 5.0f, .add_width = true});
    EXPECT_EQ(f.list.status, -1);
    EXPECT_EQ(console.lines(),
              (Lines{"", " ERROR: GetInflow in ChannelNode_Module", " Channel width is nodata"}));
  }
  {
    // Grids of another list: a cell names node 9 of a five-node list.
    GuideFixture f;
    f.channelID.val(6, 2) = 9;
    ConsoleCapture console;
    GetInflow(f.list, values, f.channelID, f.inflowL);
    EXPECT_EQ(f.list.status, -1);
    EXPECT_EQ(console.lines(), (Lines{"", " ERROR: GetInflow in ChannelNode_Module",
                                      " channelID grid names node 9, beyond the node list of 5 nodes"}));
  }
}

// Guide grids in scratch files give the same sums as grids in memory.
TEST(GetInflow, ScratchFileGuideGridsGiveTheSameSums) {
  GuideFixture f;
  R4GRID_TYPE values;
  fill_values(values);
  GetInflow(f.list, values, f.channelID, f.inflowL, {.contributing = true, .buffer = 10.0f});
  std::vector<double> memory;
  for (std::int64_t n = 1; n <= 5; ++n) memory.push_back(GetNodeInflow(f.list, n));

  testing::TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  I8GRID_TYPE id;
  R4GRID_TYPE len, val;
  testing::grid_of(id, std::vector<std::vector<std::int64_t>>{{-1, 1, 1, 2, -2, 3}, {-3, 3, 4, -4, 2, 0}},
                   0.0, 0.0, 10.0, true);
  testing::grid_of(len,
                   std::vector<std::vector<float>>{{0.0f, 12.0f, -12.5f, 5.0f, 0.0f, -3.0f},
                                                   {0.0f, 4.0f, -7.0f, 0.0f, 11.9f, 0.0f}},
                   0.0, 0.0, 10.0, true);
  testing::grid_of(val,
                   std::vector<std::vector<float>>{{1, 2, 4, 8, 16, 32}, {64, 128, 256, 512, 1024, 2048}},
                   0.0, 0.0, 10.0, true);
  id.setCellAccess();
  len.setCellAccess();
  val.setRowAccess();
  GuideFixture g;
  GetInflow(g.list, val, id, len, {.contributing = true, .buffer = 10.0f});
  ASSERT_EQ(g.list.status, 0);
  for (std::int64_t n = 1; n <= 5; ++n)
    EXPECT_EQ(GetNodeInflow(g.list, n), memory[static_cast<size_t>(n - 1)]);
  DestroyGrid(id);
  DestroyGrid(len);
  DestroyGrid(val);
}

}  // namespace
}  // namespace kestrand
