#include "channel/attributes/raster_summaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "channel/attributes/get_data.h"
#include "channel/inflow/inflow_grids.h"
#include "grid/raster_writer.h"
#include "tests/support/console_capture.h"
#include "tests/support/inflow_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::east_codes;
using testing::east_nodes;
using testing::Fixture;
using Lines = std::vector<std::string>;

ATTRIBUTETYPE field(const std::string& name) {
  ATTRIBUTETYPE e;
  e.name = name;
  e.type = "R8";
  return e;
}

// The eastward channel (nodes 4 and 3 form reach 1, nodes 2 and 1 reach 2; node 4 drains 20 cells,
// the others 5 each) with a ramp of ones and a class raster: class 1 in columns 1 to 3, class 2 in
// columns 4 and 5, class 3 beyond. Fields: 1 continuous, 2 and 3 proportions of classes 1 and 3,
// 4 the counted area.
struct Kit {
  testing::TempDir dir;
  Fixture f{dir.path(), east_codes(), east_nodes()};
  LINEVECTORTYPE reaches;
  std::vector<RASTERTYPE> rasters;

  Kit() {
    R4GRID_TYPE ones;
    CreateGrid(ones, {.templateHeader = &f.dem, .initialValue = 1.0f});
    WritefltR4(ones, dir.file("ones"));
    I4GRID_TYPE classes;
    CreateGrid(classes, {.templateHeader = &f.dem, .initialValue = 0.0f});
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 9; ++c) classes.val(c, r) = c <= 3 ? 1 : (c <= 5 ? 2 : 3);
    WriteIntI4(classes, dir.file("classes"));

    reaches.nrecords = 3;
    reaches.AddField({field("SUM"), field("C1"), field("C3"), field("AREA")});
    reaches.initializeSegments();
    const std::int64_t start[3] = {3, 1, -1};
    const std::int64_t end[3] = {4, 2, 2};
    for (std::int64_t r = 1; r <= 3; ++r) {
      reaches.SetLineStartNode(r, start[r - 1]);
      reaches.SetLineEndNode(r, end[r - 1]);
    }

    RASTERTYPE sum;
    sum.file = dir.file("ones");
    sum.contrib = false;
    sum.fieldIndex = {1};
    RASTERTYPE cats;
    cats.file = dir.file("classes");
    cats.categorical = true;
    cats.contrib = false;
    cats.mean = true;
    cats.catValue = {1, 3};
    cats.fieldIndex = {2, 3};
    cats.areaIndex = 4;
    rasters = {sum, cats};
  }
  double value(std::int32_t field, std::int64_t r) const {
    double v = 0.0;
    reaches.ReadR8Value(field, r, v);
    return v;
  }
};

// Local sums per reach and class proportions: a CAT LIST naming classes 1 and 3 of three leaves the
// class-2 share unwritten, so the written proportions sum below 1, while the area counts every cell.
TEST(RasterListSummaries, ReachSumsProportionsAndAreas) {
  Kit k;
  const double untouched = k.value(1, 3);
  ConsoleCapture console;
  RasterListSummaries(k.f.list, k.reaches, k.rasters, k.f.dem);
  ASSERT_EQ(k.f.list.status, 0);
  EXPECT_EQ(k.value(1, 1), 25.0);
  EXPECT_EQ(k.value(1, 2), 10.0);
  EXPECT_EQ(k.value(2, 1), static_cast<double>(0.6f));  // proportions are 32-bit
  EXPECT_EQ(k.value(3, 1), 0.0);
  EXPECT_LT(k.value(2, 1) + k.value(3, 1), 1.0);
  EXPECT_EQ(k.value(2, 2), 0.0);
  EXPECT_EQ(k.value(3, 2), 1.0);
  EXPECT_EQ(k.value(4, 1), 2500.0);
  EXPECT_EQ(k.value(4, 2), 1000.0);
  // A reach without a downstream node is skipped: its fields keep what they held.
  EXPECT_EQ(k.value(1, 3), untouched);
  // Category counts are released after use.
  EXPECT_EQ(k.f.list.ncat, 0);
  EXPECT_TRUE(k.f.list.node[4].categories.empty());

  const std::string base = k.dir.path() + "/";
  const Lines expected = {" Building inflow grids",
                          " Created file " + base + "channelID_t",
                          " Created file " + base + "inflowL_t",
                          "",
                          " Getting node sums for " + base + "ones",
                          " Getting inflow for " + base + "ones",
                          "   Local to each channel reach only",
                          "   No buffer",
                          "   Continuous data",
                          "   Summing values",
                          "",
                          " Getting node sums for " + base + "classes",
                          " Getting inflow for " + base + "classes",
                          "   Local to each channel reach only",
                          "   No buffer",
                          " Categorical data",
                          " Minimum category: 1",
                          " Maximum category: 3"};
  EXPECT_EQ(console.lines(), expected);
}

// Carried sums and means on the reaches, and a point table whose records name nodes.
TEST(RasterListSummaries, ContributingMeansAndPoints) {
  Kit k;
  RASTERTYPE sum = k.rasters[0];
  sum.contrib = true;
  sum.buffer = 0.0f;
  sum.areaIndex = 4;
  ConsoleCapture console;
  RasterListSummaries(k.f.list, k.reaches, {sum}, k.f.dem);
  ASSERT_EQ(k.f.list.status, 0);
  // Channel cells only, carried down: reach 1 ends at node 3 (nodes 3 and 4), reach 2 at node 1.
  EXPECT_EQ(k.value(1, 1), 2.0);
  EXPECT_EQ(k.value(1, 2), 4.0);
  EXPECT_EQ(k.value(4, 2), 400.0);
  EXPECT_EQ(console.lines()[6], "   Entire contributing area");
  EXPECT_EQ(console.lines()[7], "   Channel cells only");

  sum.buffer = -1.0f;
  sum.mean = true;
  RasterListSummaries(k.f.list, k.reaches, {sum}, k.f.dem);
  EXPECT_EQ(k.value(1, 2), 1.0);

  POINTVECTORTYPE points;
  points.nrecords = 2;
  points.AddField({field("SUM")});
  points.make_points();
  points.setPointID(1, 4);
  points.setPointID(2, 9);  // beyond the list
  RASTERTYPE local = k.rasters[0];
  RasterListSummaries(k.f.list, points, {local}, k.f.dem);
  ASSERT_EQ(k.f.list.status, 0);
  double v = 0.0;
  points.ReadR8Value(1, 1, v);
  EXPECT_EQ(v, 20.0);
  points.ReadR8Value(1, 2, v);
  EXPECT_EQ(v, -9999.0);
}

// A debug run writes the channel grid under its own name: the production pair stays as it was and
// a later run still reuses it. No raster list: nothing is built.
TEST(RasterListSummaries, DebugRasterLeavesTheProductionPairAlone) {
  Kit k;
  {
    ConsoleCapture quiet;
    RasterListSummaries(k.f.list, k.reaches, k.rasters, k.f.dem);
  }
  const std::string pair = testing::read_text_file(k.dir.file("channelID_t.int"));
  channel_node_module_state().debugMode = true;
  {
    ConsoleCapture console;
    RasterListSummaries(k.f.list, k.reaches, k.rasters, k.f.dem, true);
    EXPECT_EQ(console.lines()[4], " Created flt raster " + k.dir.path() + "/channelIDdbg_t");
  }
  channel_node_module_state().reset();
  EXPECT_EQ(testing::read_text_file(k.dir.file("channelID_t.int")), pair);
  EXPECT_FALSE(testing::read_text_file(k.dir.file("channelIDdbg_t.flt")).empty());
  {
    ConsoleCapture console;
    RasterListSummaries(k.f.list, k.reaches, k.rasters, k.f.dem, true);
    ASSERT_EQ(k.f.list.status, 0);
    EXPECT_EQ(console.lines()[2], " Using existing channelID file");
  }
  {
    ConsoleCapture console;
    RasterListSummaries(k.f.list, k.reaches, {}, k.f.dem);
    EXPECT_EQ(k.f.list.status, 0);
    EXPECT_TRUE(console.lines().empty());
  }
}

// GetData runs the raster list after its attributes and closes with its own line.
TEST(RasterListSummaries, GetDataRunsTheRasterListLast) {
  Kit k;
  for (std::int64_t n = 1; n <= 5; ++n) k.f.list.node[n].reach = n <= 2 ? 2 : 1;
  std::vector<ATTRIBUTETYPE> none;
  ConsoleCapture console;
  GetData(k.f.list, k.reaches, none, k.f.dem, &k.rasters);
  ASSERT_EQ(k.f.list.status, 0);
  EXPECT_EQ(console.lines().back(), " GetData done");
  EXPECT_EQ(k.value(1, 1), 25.0);
  EXPECT_EQ(k.value(3, 2), 1.0);
}

// A raster's missing cell stays missing whatever nodata value its file declares and whatever NODATA
// its entry gives: the sums, proportions and categories equal those of a file and entry of -9999.
TEST(RasterListSummaries, MissingCellsOfAnyNodataValueStayMissing) {
  struct Case {
    const char* name;
    float file;                  // the value the file's header declares and its missing cell holds
    std::optional<float> entry;  // the entry's NODATA
  };
  const float lowest = std::numeric_limits<float>::lowest();
  const std::vector<Case> cases = {{"-9999 file", -9999.0f, std::nullopt},
                                   {"32767 file", 32767.0f, std::nullopt},
                                   {"32767 file and entry", 32767.0f, 32767.0f},
                                   {"-3.4e38 file and entry", lowest, lowest},
                                   {"-9999 file, 32767 entry", -9999.0f, 32767.0f}};
  std::vector<double> baseline;
  std::string minimum;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Kit k;
    // Cell (1, 1) drains to node 4, on reach 1: missing in both rasters.
    R4GRID_TYPE ones;
    CreateGrid(ones, {.templateHeader = &k.f.dem, .nodata = t.file, .initialValue = 1.0f});
    ones.val(1, 1) = t.file;
    WritefltR4(ones, k.dir.file("ones"));
    I4GRID_TYPE classes;
    CreateGrid(classes, {.templateHeader = &k.f.dem, .nodata = t.file, .initialValue = 0.0f});
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 9; ++c) classes.val(c, r) = c <= 3 ? 1 : (c <= 5 ? 2 : 3);
    classes.val(1, 1) = classes.typedNodata();
    WriteIntI4(classes, k.dir.file("classes"));
    if (t.entry) {
      for (RASTERTYPE& e : k.rasters) e.nodata = *t.entry;
    }
    ConsoleCapture console;
    RasterListSummaries(k.f.list, k.reaches, k.rasters, k.f.dem);
    ASSERT_EQ(k.f.list.status, 0) << ::testing::PrintToString(console.lines());
    std::vector<double> values;
    for (std::int32_t field = 1; field <= 4; ++field)
      for (std::int64_t r = 1; r <= 2; ++r) values.push_back(k.value(field, r));
    const Lines lines = console.lines();
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with(" Minimum category: "); });
    ASSERT_NE(line, lines.end());
    if (baseline.empty()) {
      baseline = values;
      minimum = *line;
      EXPECT_EQ(values[0], 24.0);  // the missing cell adds nothing
      EXPECT_EQ(minimum, " Minimum category: 1");
      continue;
    }
    EXPECT_EQ(values, baseline);
    EXPECT_EQ(*line, minimum);
  }
}

TEST(RasterListSummaries, UnreadableRasterEndsWithStatusMinusOne) {
  Kit k;
  k.rasters[0].file = k.dir.file("missing");
  ConsoleCapture console;
  RasterListSummaries(k.f.list, k.reaches, k.rasters, k.f.dem);
  EXPECT_EQ(k.f.list.status, -1);
  const Lines lines = console.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " ERROR: GetData in ChannelNode_Module");
  EXPECT_EQ(lines.back(), " ReadGrid failed for " + k.dir.file("missing"));
}

}  // namespace
}  // namespace kestrand
