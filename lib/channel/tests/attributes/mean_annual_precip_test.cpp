#include "channel/attributes/mean_annual_precip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "channel/nodes/node_attribute_files.h"
#include "dem/d8.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Cell = std::pair<int, int>;  // (col, row)

constexpr int kCols = 5;
constexpr int kRows = 8;
constexpr double kCell = 10.0;
constexpr float kNodata = -9999.0f;

// A DEM of 5 x 8 cells of 10 m whose flow angles all point south (none at the cells listed), a
// precipitation raster in millimetres on the same frame, and a node list: nodes 1 (the outlet, row
// 8) to 7 (row 2) down column 3, node 8 removed, nodes 9 and 10 isolated outlets at (5, 2) and
// (1, 2). The list has the column MEAN ANNUAL PRECIP and the factor 0.001 (millimetres to metres).
class MeanAnnualPrecip : public ::testing::Test {
 protected:
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }

  std::string dir() const { return t.path() + "/"; }

  void write_layers(const std::vector<Cell>& noAngle, const std::vector<std::vector<float>>& precip) {
    std::vector<std::vector<float>> angles(kRows, std::vector<float>(kCols, static_cast<float>(kPi)));
    for (const Cell& c : noAngle)
      angles[static_cast<size_t>(c.second - 1)][static_cast<size_t>(c.first - 1)] = kNodata;
    testing::write_tiny_flt(dir() + "ang_p", angles, 0.0, 0.0, kCell);
    testing::write_tiny_flt(dir() + "precip", precip, 0.0, 0.0, kCell);
    testing::write_tiny_flt(dir() + "elev_p",
                            std::vector<std::vector<float>>(kRows, std::vector<float>(kCols, 1.0f)), 0.0, 0.0,
                            kCell);
  }

  static std::vector<std::vector<float>> uniform(float v) {
    return std::vector<std::vector<float>>(kRows, std::vector<float>(kCols, v));
  }

  void make_dem(DEM_TYPE& dem) const {
    dem.SetHeader(kCols, kRows, 0.0, 0.0, kCell);
    dem.path = dir();
    dem.DEMID = "p";
  }

  void make_list(CHANNELNODELIST_TYPE& list, bool withColumn = true) const {
    list.Initialize(10);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, kCols, kRows, kCell);
    auto place = [&](std::int64_t i, int col, int row, std::int64_t down) {
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.col = col;
      nd.row = row;
      // The cell's point (its lower-left corner), as the grids place cells.
      nd.dem_x = (col - 1) * kCell;
      nd.dem_y = (kRows - row) * kCell;
      nd.area = static_cast<float>(row);
      nd.down = down;
      if (down >= 1) {
        list.node[down].up.push_back(i);
        list.node[down].num_up = static_cast<std::int32_t>(list.node[down].up.size());
      }
    };
    for (std::int64_t i = 1; i <= 7; ++i) place(i, 3, kRows + 1 - static_cast<int>(i), i - 1);
    place(8, 4, 4, -1);
    place(9, 5, 2, 0);
    place(10, 1, 2, 0);
    list.path = dir();
    list.data_id = "p";
    list.dem_file = dir() + "elev_p";
    list.precip_file = dir() + "precip";
    list.precip_factor = 0.001f;
    if (withColumn) {
      list.att_list = {new_list_entry("MEAN ANNUAL PRECIP", true)};
      for (CHANNELNODE_TYPE& nd : list.node) nd.att_values = {-1.0f};
    }
  }

  testing::TempDir t;
};

float precip(const CHANNELNODELIST_TYPE& list, std::int64_t i) {
  return list.GetNodeMeanAnnualPrecip(i);
}

TEST_F(MeanAnnualPrecip, UniformRasterGivesTheFactorTimesTheRaster) {
  struct Case {
    const char* what;
    std::vector<Cell> noAngle;
    std::vector<Cell> holes;  // nodata cells of the raster
    char units;
    Lines lines;
  };
  const Case cases[] = {
      {"uniform",
       {{5, 2}, {1, 2}},
       {},
       'm',
       {" WARNING in Accumulator: ingrid is being altered", " Mean Annual Precipitation Successful"}},
      // A hole in the raster counts 0 and is infilled from its neighbours.
      {"holes",
       {{5, 2}, {1, 2}},
       {{3, 4}, {2, 6}, {3, 8}},
       'm',
       {" WARNING in Accumulator: ingrid is being altered", " Infilling zero values of ingrid",
        " Done infilling", " Mean Annual Precipitation Successful"}},
      {"feet",
       {{5, 2}, {1, 2}},
       {},
       'f',
       {" WARNING in Accumulator: ingrid is being altered", " Mean Annual Precipitation Successful"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> raster = uniform(1000.0f);
    for (const Cell& h : c.holes)
      raster[static_cast<size_t>(h.second - 1)][static_cast<size_t>(h.first - 1)] = kNodata;
    // The isolated nodes' cells have no flow angle and are repaired from the raster itself.
    write_layers(c.noAngle, raster);
    DEM_TYPE dem;
    make_dem(dem);
    dem.units = c.units;
    CHANNELNODELIST_TYPE list;
    make_list(list);
    list.node[8].down = -1;
    list.node[9].down = -1;
    list.node[10].down = -1;
    ConsoleCapture cap;
    MeanAnnPrec(list, dem);
    ASSERT_EQ(list.status, 0) << c.what;
    EXPECT_EQ(cap.lines(), c.lines) << c.what;
    for (std::int64_t i = 1; i <= 7; ++i)
      EXPECT_NEAR(precip(list, i), 1.0f, 1e-5f) << c.what << " node " << i;
    // A removed node keeps its value and is tied to the column all the same.
    EXPECT_EQ(precip(list, 8), -1.0f);
    EXPECT_EQ(list.node[8].precip.column(), 1);
  }
}

TEST_F(MeanAnnualPrecip, ZeroNodesAreRepairedAlongTheNetworkThenFromTheRaster) {
  // Node 4's cell (3, 5) has no flow angle: it comes out 0 and takes node 3's value. Nodes 9 and 10
  // lie on cells without a flow angle and without neighbours: node 9 takes the raster's 5 mm at
  // its cell (with the warning), node 10, on a raster hole, the mean of the positive cells.
  std::vector<std::vector<float>> raster = uniform(1000.0f);
  raster[1][4] = 5.0f;
  raster[1][0] = kNodata;
  write_layers({{3, 5}, {5, 2}, {1, 2}}, raster);
  DEM_TYPE dem;
  make_dem(dem);
  CHANNELNODELIST_TYPE list;
  make_list(list);
  ConsoleCapture cap;
  MeanAnnPrec(list, dem);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING in Accumulator: ingrid is being altered",
                   " Zero precipitation values: trying to extend up and downstream",
                   " Zero values persist, setting to precipitation grid value",
                   " WARNING: mean annual precip < 0.01", " Setting remaining zero values to mean precip",
                   " Mean Annual Precipitation Successful"}));
  for (std::int64_t i = 1; i <= 7; ++i) EXPECT_NEAR(precip(list, i), 1.0f, 1e-5f) << i;
  EXPECT_EQ(precip(list, 4), precip(list, 3));
  EXPECT_FLOAT_EQ(precip(list, 9), 0.005f);
  // 38 cells of 1.0 m and one of 0.005 m.
  EXPECT_NEAR(precip(list, 10), (38.0 + 0.005) / 39.0, 1e-6);
}

TEST_F(MeanAnnualPrecip, AllZeroRasterLeavesZerosAndSucceeds) {
  write_layers({}, uniform(0.0f));
  DEM_TYPE dem;
  make_dem(dem);
  CHANNELNODELIST_TYPE list;
  make_list(list);
  ConsoleCapture cap;
  MeanAnnPrec(list, dem);
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(
      cap.lines(),
      (Lines{" WARNING in Accumulator: ingrid is being altered", " Infilling zero values of ingrid",
             " Done infilling", " Zero precipitation values: trying to extend up and downstream",
             " Zero values persist, setting to precipitation grid value",
             " Setting remaining zero values to mean precip", " Mean Annual Precipitation Successful"}));
  for (std::int64_t i : {1, 2, 3, 4, 5, 6, 7, 9, 10}) EXPECT_EQ(precip(list, i), 0.0f) << i;
}

TEST_F(MeanAnnualPrecip, SpreadingPushesUpThenWeighsJunctions) {
  // Outlet 1 <- 2 <- junction 3 <- {4 (area 3), 5 (area 1)}; 6 above 4.
  CHANNELNODELIST_TYPE list;
  list.Initialize(6);
  const std::int64_t down[] = {0, 1, 2, 3, 3, 4};
  const float area[] = {10, 9, 8, 3, 1, 2};
  for (std::int64_t i = 1; i <= 6; ++i) {
    list.node[i].area = area[i - 1];
    list.SetDownNode(i, down[i - 1]);
    list.node[i].att_values = {0.0f};
  }
  struct Case {
    std::vector<float> before;
    std::vector<float> after;
  };
  const Case cases[] = {
      // Zeros above a positive node take its value, and so on up the branch.
      {{0.5f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f, 2.0f, 0.5f}},
      // A zero junction takes the area-weighted mean of its positive upstream nodes; its single
      // downstream chain then takes that value from below.
      {{0.0f, 0.0f, 0.0f, 1.0f, 3.0f, 0.0f}, {1.5f, 1.5f, 1.5f, 1.0f, 3.0f, 1.0f}},
      // A node with one positive upstream node takes its value.
      {{0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f}},
      // Nothing positive anywhere: nothing changes.
      {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    for (std::int64_t i = 1; i <= 6; ++i) list.node[i].att_values[0] = c.before[static_cast<size_t>(i - 1)];
    ASSERT_TRUE(SpreadPrecipitation(list, 1, 1));
    std::vector<float> got;
    for (std::int64_t i = 1; i <= 6; ++i) got.push_back(list.node[i].att_values[0]);
    EXPECT_EQ(got, c.after);
  }
}

TEST_F(MeanAnnualPrecip, DebugModeWritesTheCheckRasters) {
  write_layers({{5, 2}, {1, 2}}, uniform(1000.0f));
  DEM_TYPE dem;
  make_dem(dem);
  CHANNELNODELIST_TYPE list;
  make_list(list);
  {
    ConsoleCapture cap;
    MeanAnnPrec(list, dem);
  }
  ASSERT_EQ(list.status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir() + "precipChk.flt"));
  EXPECT_FALSE(std::filesystem::exists(dir() + "sumprec_p.flt"));

  channel_node_module_state().debugMode = true;
  CHANNELNODELIST_TYPE again;
  make_list(again);
  again.node[9].down = -1;
  again.node[10].down = -1;
  ConsoleCapture cap;
  MeanAnnPrec(again, dem);
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING in Accumulator: ingrid is being altered", " Created grid " + dir() + "sumprec_p",
                   " Mean Annual Precipitation Successful"}));
  {
    // A check raster that cannot be written fails the call.
    CHANNELNODELIST_TYPE failing;
    make_list(failing);
    failing.path = dir() + "missing_folder/";
    ConsoleCapture failed;
    MeanAnnPrec(failing, dem);
    EXPECT_EQ(failing.status, -1);
    const std::string name = dir() + "missing_folder/precipChk";
    EXPECT_EQ(
        failed.lines(),
        (Lines{"", " ERROR: WritefltR4 in Grid_Modul", " File could not be opened for write-access",
               " FILE: " + name + ".flt", " Error code: 2 (No such file or directory) for " + name + ".flt",
               "", " ERROR: MeanAnnPrec in ChannelNode_Module", " writeGridflt failed for " + name}));
    EXPECT_EQ(precip(failing, 1), -1.0f);
  }
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not available";
  // The raster as read, and the mean per cell over the cell size (1000 x 0.001 / 10 = 0.1).
  const testing::CommandResult chk = testing::gdal_aaigrid(dir() + "precipChk.flt");
  ASSERT_EQ(chk.status, 0) << chk.output;
  EXPECT_NE(chk.output.find("ncols        5"), std::string::npos) << chk.output;
  EXPECT_NE(chk.output.find("1000 1000 1000 1000 1000"), std::string::npos) << chk.output;
  const testing::CommandResult sum = testing::gdal_aaigrid(dir() + "sumprec_p.flt");
  ASSERT_EQ(sum.status, 0) << sum.output;
  EXPECT_NE(sum.output.find("nrows        8"), std::string::npos) << sum.output;
  EXPECT_NE(sum.output.find("cellsize     10"), std::string::npos) << sum.output;
  EXPECT_NE(sum.output.find("0.1"), std::string::npos) << sum.output;
}

TEST_F(MeanAnnualPrecip, FailuresAreReported) {
  write_layers({}, uniform(1000.0f));
  DEM_TYPE dem;
  make_dem(dem);
  {
    CHANNELNODELIST_TYPE list;
    make_list(list, false);
    list.att_list = {new_list_entry("WIDTH", true)};
    for (CHANNELNODE_TYPE& nd : list.node) nd.att_values = {-1.0f};
    ConsoleCapture cap;
    MeanAnnPrec(list, dem);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: MeanAnnPrec in ChannelNode_Module",
                     " Mean annual precip not found in NodeAttribute data file",
                     " A mean annual precipitation data set is needed to calculate this value"}));
  }
  {
    CHANNELNODELIST_TYPE list;
    make_list(list);
    list.precip_file = dir() + "no_such_raster";
    ConsoleCapture cap;
    MeanAnnPrec(list, dem);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadGrid in Grid_Module",
                                  " Cannot find raster file " + dir() + "no_such_raster", "",
                                  " ERROR: ReadR4GridFile in Grid_Module", " ReadGrid failed for tempGrid",
                                  "", " ERROR: MeanAnnPrec in ChannelNode_Module",
                                  " ReadGridFile failed for " + dir() + "no_such_raster"}));
    EXPECT_EQ(precip(list, 1), -1.0f);
  }
  {
    // No flow angles: the accumulator cannot run.
    DEM_TYPE other;
    make_dem(other);
    other.DEMID = "none";
    CHANNELNODELIST_TYPE list;
    make_list(list);
    ConsoleCapture cap;
    MeanAnnPrec(list, other);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: ReadGrid in Grid_Module", " Cannot find raster file " + dir() + "ang_none",
                     "", " ERROR: accumulator in DEM_Module", " ReadGrid failed for " + dir() + "ang_none",
                     "", " ERROR: MeanAnnPrec in ChannelNode_Module", " Accumulator failed"}));
    EXPECT_EQ(precip(list, 1), -1.0f);
  }
  {
    CHANNELNODELIST_TYPE list;
    make_list(list);
    list.path.clear();
    ConsoleCapture cap;
    GetMeanAnnualPrecip(list);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{" Getting mean annual precipitation", "",
                     " ERROR: GetMeanAnnualPrecip in ChannelNode_Module", " Path and data-file ID not set"}));
  }
}

TEST_F(MeanAnnualPrecip, StoredColumnIsReadUntilAReadFails) {
  write_layers({{5, 2}, {1, 2}}, uniform(1000.0f));
  auto fresh = [&](CHANNELNODELIST_TYPE& list) {
    make_list(list, false);
    for (std::int64_t i = 8; i <= 10; ++i) list.node[i].down = -1;
    std::vector<ATTRIBUTETYPE> req{new_list_entry("MEAN ANNUAL PRECIP", true)};
    SetAttributeList(list, req);
    ASSERT_EQ(list.status, 0);
  };
  const Lines computed{
      " Getting mean annual precipitation", " WARNING in Accumulator: ingrid is being altered",
      " Mean Annual Precipitation Successful", " Adding MEAN ANNUAL PRECIP to NodeAttribute file", ""};
  {
    // Computed with a DEM made from the list's DEM file, its D8 layer loaded for the call.
    CHANNELNODELIST_TYPE list;
    fresh(list);
    ConsoleCapture cap;
    GetMeanAnnualPrecip(list);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(), computed);
    EXPECT_NEAR(precip(list, 7), 1.0f, 1e-5f);
  }
  {
    CHANNELNODELIST_TYPE list;
    fresh(list);
    ConsoleCapture cap;
    GetMeanAnnualPrecip(list);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Reading mean annual precipitation", ""}));
    EXPECT_NEAR(precip(list, 7), 1.0f, 1e-5f);
  }
  // A stored column that no longer matches its header fails to read: recomputed and replaced, and
  // from then on recomputed in this run.
  {
    CHANNELNODELIST_TYPE list;
    fresh(list);
    std::vector<unsigned char> bytes = testing::read_binary_file(dir() + "NodeAttributes_p.dat");
    bytes[0] ^= 0x40;
    testing::write_binary_file(dir() + "NodeAttributes_p.dat", bytes);
    ConsoleCapture cap;
    GetMeanAnnualPrecip(list);
    ASSERT_EQ(list.status, 0);
    Lines expected{" Reading mean annual precipitation",
                   " ERROR ReadAttributes; first data record does not match for MEAN ANNUAL PRECIP"};
    expected.insert(expected.end(), computed.begin(), computed.end());
    EXPECT_EQ(cap.lines(), expected);
    EXPECT_TRUE(channel_node_module_state().precipRecompute);
  }
  {
    CHANNELNODELIST_TYPE list;
    fresh(list);
    ConsoleCapture cap;
    GetMeanAnnualPrecip(list);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(), computed);
  }
  const Lines hdr = testing::split_lines(testing::read_text_file(dir() + "NodeAttributes_p.hdr"));
  EXPECT_NE(hdr.back().find("REPLACED on"), std::string::npos) << hdr.back();
}

}  // namespace
}  // namespace kestrand
