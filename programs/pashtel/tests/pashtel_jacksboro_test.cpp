// The whole Pashtel run on the Jacksboro sample: the channel kit's DEM, node list and reaches, and
// a road written by the test across the DEM. Checks the invariants of the outputs: every crossing
// lies on a channel cell, the drain points' road lengths add up to the network, every network
// record drains to a drain point, and the network is no longer than the road segments.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "pashtel/pashtel.h"
#include "pashtel/tests/pashtel_fixture.h"
#include "platform/cell_budget.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::pashtel {
namespace {

using kestrand::testing::ConsoleCapture;

// The channel kit in a folder standing for drive C, with a road zig-zagging across the DEM from
// its south-west to its north-east part as c:\roads_jb.
kestrand::channel_kit::ChannelKit kit_with_road(kestrand::testing::TempDir& dir) {
  dir.map_drive('C');
  kestrand::channel_kit::ChannelKit kit;
  {
    ConsoleCapture quiet;
    kit = kestrand::channel_kit::build_jacksboro_kit(dir.path() + "/");
  }
  const double w = kit.ncols * kit.cellsize, h = kit.nrows * kit.cellsize;
  std::vector<testing::XY> xy;
  for (int k = 0; k <= 8; ++k) {
    const double f = 0.1 + 0.8 * k / 8.0;
    xy.emplace_back(kit.xmin + f * w + (k % 2 == 0 ? 0.0 : 0.03 * w), kit.ymin + f * h);
  }
  testing::write_roads(kit.file("roads_jb"), {testing::road(xy)});
  return kit;
}

// Pashtel run on the keyword file `keywords` (written as in.txt), its console captured.
int run_on(const kestrand::channel_kit::ChannelKit& kit, const std::string& keywords, std::string& text) {
  kestrand::testing::write_text_file(kit.file("in.txt"), keywords);
  ConsoleCapture capture;
  const std::vector<std::string> args = {kit.file("in.txt")};
  const int status = run_main([&] { return run(args, console()); });
  text = capture.text();
  return status;
}

TEST(PashtelJacksboro, WholeRunOnTheSampleDem) {
  kestrand::testing::TempDir dir;
  const kestrand::channel_kit::ChannelKit kit = kit_with_road(dir);
  std::string text;
  const int status = run_on(kit,
                            "PATH: c:\\\nDEM ID: jb\nINPUT CHANNEL SHAPEFILE: c:\\reaches_jb\n"
                            "OUTPUT NODE SHAPEFILE: c:\\nodes\nOUTPUT DRAIN POINT SHAPEFILE: c:\\drains\n"
                            "OUTPUT FLOW LENGTH GRID:\nMAXIMUM WATER BAR SPACING: 150\n",
                            text);
  ASSERT_EQ(status, 0) << text;

  LINEVECTORTYPE segs, net;
  POINTVECTORTYPE nodes, drains;
  R4GRID_TYPE flow;
  {
    ConsoleCapture quiet;
    ReadPolylineShapefile(segs, kit.file("roadX_jb"));
    ReadPolylineShapefile(net, kit.file("Pashtel_jb"));
    ReadPointShapefile(nodes, kit.file("nodes"));
    ReadPointShapefile(drains, kit.file("drains"));
    ReadGrid(flow, kit.file("flowLength_jb"));
  }
  ASSERT_GT(segs.RecordCount(), 100);
  double segmentTotal = 0.0;
  for (std::int64_t k = 1; k <= segs.RecordCount(); ++k) {
    float len = 0.0f;
    segs.ReadR4Value(8, k, len);
    segmentTotal += len;
  }
  int crossings = 0;
  for (std::int64_t i = 1; i <= nodes.RecordCount(); ++i) {
    std::int32_t type = 0;
    nodes.ReadI4Value(2, i, type);
    if (type != 6) continue;
    ++crossings;
    // A crossing node is a node of a channel-cell segment: its own cell, or the cell across the edge
    // it lies on, has flow length 0.
    double x = 0.0, y = 0.0;
    nodes.PointXY(i, x, y);
    bool onChannel = false;
    for (double dx : {-0.01, 0.01})
      for (double dy : {-0.01, 0.01})
        onChannel = onChannel || ExtractR4ValueXY(flow, x + dx, y + dy, false) == 0.0f;
    EXPECT_TRUE(onChannel) << x << " " << y;
  }
  EXPECT_GE(crossings, 1);

  double networkTotal = 0.0;
  for (std::int64_t k = 1; k <= net.RecordCount(); ++k) {
    float len = 0.0f, slope = 0.0f;
    std::int32_t reach = 0;
    net.ReadR4Value(2, k, len);
    net.ReadR4Value(3, k, slope);
    net.ReadI4Value(4, k, reach);
    EXPECT_LE(len, 150.0f + 30.0f) << k;  // a drain at least every spacing, give or take one segment
    EXPECT_GE(slope, 0.0f);
    EXPECT_NE(reach, 0) << k;  // every record copies a drain point's reach (-1 or a reach number)
    networkTotal += len;
  }
  EXPECT_LE(networkTotal, segmentTotal + 0.01 * net.RecordCount());
  EXPECT_GT(networkTotal, 0.8 * segmentTotal);
  double drained = 0.0;
  for (std::int64_t d = 1; d <= drains.RecordCount(); ++d) {
    double len = 0.0;
    drains.ReadR8Value(5, d, len);
    drained += len;
  }
  EXPECT_NEAR(drained, networkTotal, 0.01 * net.RecordCount());
}

// A DEM larger than the memory the run may take, with a SCRATCH DIRECTORY named or the data
// directory by default: the DEM and the wing, flow-length and mean-slope grids go to scratch files
// there, and every output file is the one the run in memory writes.
TEST(PashtelJacksboro, ScratchDirectoryRunWritesTheFilesOfTheRunInMemory) {
  for (const std::string scratchLine : {"SCRATCH DIRECTORY: c:\\\n", ""}) {
    SCOPED_TRACE(scratchLine);
    kestrand::testing::TempDir dir;
    const kestrand::channel_kit::ChannelKit kit = kit_with_road(dir);
    // The three grids first, then the road outputs.
    const std::vector<std::string> files = {
        "wingI8_jb.int", "wingI8_jb.flt", "flowLength_jb.flt", "flowPathMeanSlope_jb.flt",
        "roadX_jb.shp",  "roadX_jb.dbf",  "Pashtel_jb.shp",    "Pashtel_jb.dbf",
        "nodes.shp",     "nodes.dbf",     "drains.shp",        "drains.dbf"};
    const std::string keywords =
        "PATH: c:\\\nDEM ID: jb\nINPUT CHANNEL SHAPEFILE: c:\\reaches_jb\n" + scratchLine +
        "OUTPUT NODE SHAPEFILE: c:\\nodes\nOUTPUT DRAIN POINT SHAPEFILE: c:\\drains\n"
        "OUTPUT NODAL DRAINAGE WINGS:\nOUTPUT FLOW LENGTH GRID:\nOUTPUT MEAN SLOPE GRID:\n"
        "MAXIMUM WATER BAR SPACING: 150\n";
    std::vector<std::vector<unsigned char>> inMemory;
    std::string text;
    ASSERT_EQ(run_on(kit, keywords, text), 0) << text;
    for (const std::string& f : files) {
      inMemory.push_back(kestrand::testing::read_binary_file(kit.file(f)));
      std::filesystem::remove(kit.file(f));
    }
    int status = -1;
    {
      CellBudgetScope budget(kit.ncols);  // one row: every grid of the DEM's frame is refused memory
      status = run_on(kit, keywords, text);
    }
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("using scratch space"), std::string::npos) << text;
    EXPECT_EQ(text.find("cellAccess not set"), std::string::npos) << text;
    for (size_t k = 0; k < files.size(); ++k) {
      EXPECT_FALSE(inMemory[k].empty()) << files[k];
      EXPECT_EQ(kestrand::testing::read_binary_file(kit.file(files[k])), inMemory[k]) << files[k];
    }
    // The three grids read back from that run into scratch files give the same road outputs.
    for (size_t k = 4; k < files.size(); ++k) std::filesystem::remove(kit.file(files[k]));
    {
      CellBudgetScope budget(kit.ncols);
      status = run_on(kit, keywords + "USE EXISTING DATA FILES:\n", text);
    }
    ASSERT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Reading existing data files"), std::string::npos) << text;
    EXPECT_EQ(text.find("cellAccess not set"), std::string::npos) << text;
    for (size_t k = 4; k < files.size(); ++k)
      EXPECT_EQ(kestrand::testing::read_binary_file(kit.file(files[k])), inMemory[k]) << files[k];
  }
}

}  // namespace
}  // namespace kestrand::pashtel
