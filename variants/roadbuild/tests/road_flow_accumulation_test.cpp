#include "variants/roadbuild/road_flow_accumulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dem/base_node_file.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::roadbuild {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// The synthetic V-valley (41 x 60 cells of 10 m, floor column 21 falling south) set up by the
// road build: slope 0.02 and plan curvature 1 on the floor, slope 0.2 and plan curvature -1 on the
// sides, so that only floor cells carry a threshold of their own (0.2 / 0.02^2 m^2 = 5 cells).
struct ValleyRun {
  kestrand::testing::TempDir dir;
  DEM_ModuleState state;
  FlowContext context;
  DEM_TYPE dem;
  kestrand::testing::SyntheticDem v;
  Lines console;

  ValleyRun() {
    context.module = &state;
    v = kestrand::testing::make_v_valley({});
    std::vector<float> grad(v.elev.size()), plan(v.elev.size()), bcon(v.elev.size(), 1.0f);
    for (int r = 1; r <= v.nrows; ++r)
      for (int c = 1; c <= v.ncols; ++c) {
        const bool floor = c >= v.floorFirst && c <= v.floorLast;
        grad[v.index(c, r)] = floor ? 0.02f : 0.2f;
        plan[v.index(c, r)] = floor ? 1.0f : -1.0f;
      }
    using kestrand::testing::write_layer_flt;
    write_layer_flt(dir.file("elev_v"), v, v.elev);
    write_layer_flt(dir.file("ang_v"), v, v.ang);
    write_layer_flt(dir.file("grad_20_v"), v, grad);
    write_layer_flt(dir.file("plan_20_v"), v, plan);
    write_layer_flt(dir.file("Bcont_20_v"), v, bcon);
    dem.lengthScale = 20.0;
  }
  ~ValleyRun() { context.reset(); }
  std::string path() const { return dir.path() + "/"; }
  // Sets the DEM up with `extra` keyword lines and accumulates; false when either step failed.
  bool run(const std::string& extra = "", const std::string& threshold = "0.2") {
    kestrand::testing::write_text_file(
        dir.file("in.txt"), "PATH: " + path() + "\nDEM ID: v\nUSE SPECIFIC DRAINAGE AREA: no\n" +
                                "AREA SLOPE THRESHOLD LOW GRADIENT: " + threshold +
                                "\nAREA SLOPE THRESHOLD HIGH GRADIENT: " + threshold + "\n" + extra);
    ConsoleCapture cap;
    dem.DEMfile = dir.file("elev_v");
    dem.ReadHeader(dem.DEMfile);
    InitFlowDirection(context, dem, dir.file("in.txt"), 0);
    if (dem.status != 0) {
      console = cap.lines();
      return false;
    }
    AccumulateFlow(context, dem);
    console = cap.lines();
    return dem.status == 0;
  }
  R4GRID_TYPE grid(const std::string& stem) const {
    R4GRID_TYPE g;
    ReadGrid(g, dir.file(stem + ".flt"));
    EXPECT_EQ(g.status, 0) << stem;
    return g;
  }
  bool has_line(const std::string& line) const {
    for (const std::string& l : console)
      if (l == line) return true;
    return false;
  }
};

std::vector<BaseNodeRecord> read_nodes(const std::string& file, size_t& bytes, std::int64_t& count) {
  const std::vector<unsigned char> b = kestrand::testing::read_binary_file(file);
  bytes = b.size();
  std::vector<BaseNodeRecord> nodes;
  if (b.size() < 140) return nodes;
  count = decode_base_node_counts(b.data()).nodeCount;
  for (size_t p = 140; p + 28 <= b.size(); p += 28) nodes.push_back(decode_base_node_record(b.data() + p));
  return nodes;
}

// Channel cells (-0.1 or -0.2) of a check_ grid.
int channel_cells(const R4GRID_TYPE& check, int firstRow = 1, int lastRow = 1 << 30) {
  int n = 0;
  for (int r = firstRow; r <= std::min(lastRow, check.nrows); ++r)
    for (int c = 1; c <= check.ncols; ++c) n += check.val(c, r) > -0.3f && check.val(c, r) < 0.0f;
  return n;
}

TEST(RoadAccumulateFlow, TheValleyFloorBecomesOneChannelWithItsFilesWritten) {
  ValleyRun d;
  ASSERT_TRUE(d.run()) << ::testing::PrintToString(d.console);
  const std::string p = d.path();
  EXPECT_TRUE(d.has_line(" Created file " + p + "check0_v"));
  EXPECT_TRUE(d.has_line(" Created file " + p + "check1_v"));
  EXPECT_TRUE(d.has_line(" Created flt raster " + p + "check_v"));
  const int fc = d.v.floorFirst;
  // The thresholds: 5 cells on the floor, none on the sides; kept after the qualification.
  const R4GRID_TYPE check0 = d.grid("check0_v"), check1 = d.grid("check1_v"), check = d.grid("check_v");
  EXPECT_FLOAT_EQ(check0.val(fc, 30), 5.0f);
  EXPECT_EQ(check0.val(fc - 1, 30), 0.0f);
  EXPECT_FLOAT_EQ(check1.val(fc, 30), 5.0f);
  // The contributing area never decreases down the floor, and the floor is the channel.
  const R4GRID_TYPE accum = d.grid("accum_v");
  for (int r = 2; r <= d.v.nrows; ++r) EXPECT_GE(accum.val(fc, r), accum.val(fc, r - 1)) << r;
  EXPECT_EQ(accum.val(1, 1), 1.0f);
  size_t bytes = 0;
  std::int64_t count = -1;
  const std::vector<BaseNodeRecord> nodes = read_nodes(p + "basenode_v.dat", bytes, count);
  EXPECT_EQ(count, d.v.nrows);
  EXPECT_EQ(channel_cells(check), d.v.nrows);
  EXPECT_EQ(bytes, 140u + 28u * static_cast<size_t>(count));
  ASSERT_EQ(nodes.size(), static_cast<size_t>(d.v.nrows));
  for (size_t k = 0; k < nodes.size(); ++k) {
    EXPECT_EQ(nodes[k].x, 10.0 * (fc - 1));
    EXPECT_EQ(nodes[k].y, 10.0 * (d.v.nrows - 1 - static_cast<int>(k)));  // north first
    EXPECT_EQ(nodes[k].d8, 7);                                            // south
    EXPECT_EQ(nodes[k].area, accum.val(fc, static_cast<int>(k) + 1));
    EXPECT_EQ(nodes[k].elevation, d.v.elev[d.v.index(fc, static_cast<int>(k) + 1)]);
  }
  // What the call releases (Bcon, read by the set-up, only when it was used).
  EXPECT_FALSE(d.dem.grad.sized || d.dem.plan.sized);
  EXPECT_FALSE(d.state.initMask.sized);
  EXPECT_TRUE(d.dem.aspect.sized);
  if (kestrand::testing::gdal_available()) {
    const auto r = kestrand::testing::gdal_aaigrid(p + "check_v.flt");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ncols        41"), std::string::npos) << r.output;
  }
}

TEST(RoadAccumulateFlow, NoInitiationPolygonsRemoveTheChannelsThatStartInside) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  ValleyRun d;
  // Over the northern half of the valley (rows 1 to 30: y 300 to 600).
  const std::string poly = shapefile_test::make_shapefile(
      d.dir, "upper", "WKT,ID\n\"POLYGON ((-5 301,-5 605,415 605,415 301,-5 301))\",1\n", "POLYGON");
  ASSERT_FALSE(poly.empty());
  ASSERT_TRUE(d.run("NO INITIATION POLYGON FILE: " + poly + ".shp\n")) << ::testing::PrintToString(d.console);
  const R4GRID_TYPE check0 = d.grid("check0_v"), check = d.grid("check_v");
  EXPECT_EQ(check0.val(d.v.floorFirst, 10), 0.0f);
  EXPECT_GT(check0.val(d.v.floorFirst, 40), 1.0f);
  EXPECT_EQ(channel_cells(check, 1, 30), 0);
  EXPECT_EQ(channel_cells(check, 31), d.v.nrows - 30);
  size_t bytes = 0;
  std::int64_t count = -1;
  read_nodes(d.path() + "basenode_v.dat", bytes, count);
  EXPECT_EQ(count, d.v.nrows - 30);
}

TEST(RoadAccumulateFlow, ADemWithoutChannelsGivesTheHeaderOnly) {
  ValleyRun d;
  ASSERT_TRUE(d.run("", "1.0e9"));
  size_t bytes = 0;
  std::int64_t count = -1;
  read_nodes(d.path() + "basenode_v.dat", bytes, count);
  EXPECT_EQ(bytes, 140u);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(d.has_line(" NumNodes: 0"));
}

TEST(RoadAccumulateFlow, InitiationPointsForceChannelsWhereAreaArrives) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  ValleyRun d;
  // Radius 5 m on 10 m cells: one cell each. (5, 10) is a side cell that receives area from the
  // cells west of it; (1, 20) is on the western edge and receives none.
  const std::string pts = shapefile_test::make_shapefile(
      d.dir, "pts", "WKT,ID\n\"POINT (41 501)\",1\n\"POINT (1 401)\",2\n", "POINT");
  ASSERT_FALSE(pts.empty());
  ASSERT_TRUE(d.run("CHANNEL INITIATION POINT FILE: FILE=" + pts + ", RADIUS=5\n"))
      << ::testing::PrintToString(d.console);
  const R4GRID_TYPE check0 = d.grid("check0_v"), check1 = d.grid("check1_v"), check = d.grid("check_v");
  // Forced cells hold 1.0, never converted, kept through the qualification.
  EXPECT_EQ(check0.val(5, 10), 1.0f);
  EXPECT_EQ(check0.val(1, 20), 1.0f);
  EXPECT_EQ(check0.val(5, 11), 0.0f);
  EXPECT_EQ(check1.val(5, 10), 1.0f);
  EXPECT_EQ(check1.val(1, 20), 1.0f);
  // The side cell starts a channel; the edge cell, without inflow, does not.
  EXPECT_TRUE(check.val(5, 10) > -0.3f && check.val(5, 10) < 0.0f);
  EXPECT_EQ(check.val(1, 20), 1.0f);
  EXPECT_GT(channel_cells(check), d.v.nrows);
}

}  // namespace
}  // namespace kestrand::roadbuild
