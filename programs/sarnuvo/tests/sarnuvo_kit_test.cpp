// Sarnuvo's node-data runs on the Jacksboro channel kit: the node list read from the network
// builder's files (in either letter case), the node point shapefile, the node attributes carried to
// the reaches, and the fallback that derives the nodes from the reaches when the builder's files
// are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "channel/nodes/node_list_construction.h"
#include "datatable/shapefile_reader.h"
#include "platform/cell_budget.h"
#include "sarnuvo_fixture.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::sarnuvo::testing {
namespace {

namespace fs = std::filesystem;
using kestrand::channel_kit::ChannelKit;

// One kit per test binary; each test runs on its own copy.
class SarnuvoKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    ConsoleCapture quiet;
    kit_ = std::make_unique<ChannelKit>(kestrand::channel_kit::build_jacksboro_kit(home_->file("kit")));
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }
  void SetUp() override {
    ConsoleCapture quiet;
    kit = kestrand::channel_kit::copy_channel_kit(*kit_, dir.file("kit"));
  }

  // A node-data run: elevation and contributing area, both outputs, the reach ID field named.
  std::string keywords() const {
    return "PATH: " + kit.folder + "\nDEM ID: " + kit.dataID +
           "\nINPUT SHAPEFILE: FILE = " + kit.reachShapefile() +
           ".shp, ID FIELD = ID\nPARAMETER FILE PATH: " + kit.folder +
           "\nPARAMETER FILE EXTENSION: txt\nVALLEY PARAMETER FILE: " + kit.valleyParameterFile() +
           "\nOUTPUT SHAPEFILE: " + kit.file("out") + "\nOUTPUT CSV FILE: " + kit.file("out.csv") +
           "\nATTRIBUTE LIST:\nELEVATION:\nCONTRIBUTING AREA:\nEND LIST:\n";
  }
  RunResult run_kit() const {
    kestrand::testing::write_text_file(kit.file("in.txt"), keywords());
    return run_sarnuvo(kit.file("in.txt"));
  }
  // Records of a shapefile as our reader takes them, and as ogrinfo counts them.
  static std::int64_t points(const std::string& base) {
    POINTVECTORTYPE p;
    ConsoleCapture quiet;
    ReadPointShapefile(p, base);
    return p.status == 0 ? p.RecordCount() : -1;
  }
  static void expect_ogr_count(const std::string& shp, std::int64_t n) {
    if (!kestrand::testing::gdal_available()) return;
    const std::string info = kestrand::testing::ogrinfo_summary(shp).output;
    EXPECT_NE(info.find("Feature Count: " + std::to_string(n)), std::string::npos) << info;
  }
  // Every reach got a positive elevation and area (so the node values reached the reaches).
  void expect_reach_values(const RunResult& r) const {
    const std::vector<std::string> lines = csv_lines(kit.file("out.csv"));
    ASSERT_EQ(static_cast<std::int64_t>(lines.size()), kit.reaches + 1) << r.text;
    EXPECT_NE(lines[0].find("ELEV_M"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("AREA_KM2"), std::string::npos) << lines[0];
    for (size_t k = 1; k < lines.size(); ++k)
      EXPECT_EQ(lines[k].find("-9999"), std::string::npos) << lines[k];
  }

  // Each point of nodes_jb at the centre of a DEM cell and on a vertex of the reaches.
  void expect_points_on_cell_centres_and_reach_vertices(std::int64_t nodes) const {
    POINTVECTORTYPE p;
    LINEVECTORTYPE reaches;
    {
      ConsoleCapture quiet;
      ReadPointShapefile(p, kit.file("nodes_jb"));
      ReadPolylineShapefile(reaches, kit.reachShapefile());
    }
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(reaches.status, 0);
    ASSERT_EQ(p.RecordCount(), nodes);
    std::set<std::pair<double, double>> vertices;
    std::vector<double> xs, ys;
    for (std::int64_t k = 1; k <= reaches.RecordCount(); ++k) {
      reaches.Vertices(k, xs, ys);
      for (size_t v = 0; v < xs.size(); ++v) vertices.emplace(xs[v], ys[v]);
    }
    std::int64_t offCentre = 0, offVertex = 0;
    for (std::int64_t k = 1; k <= p.RecordCount(); ++k) {
      double x = 0.0, y = 0.0;
      p.PointXY(k, x, y);
      const double cx = (x - kit.xmin) / kit.cellsize, cy = (y - kit.ymin) / kit.cellsize;
      if (std::fabs(cx - std::floor(cx) - 0.5) > 1e-9 || std::fabs(cy - std::floor(cy) - 0.5) > 1e-9)
        ++offCentre;
      if (vertices.count({x, y}) == 0) ++offVertex;
    }
    EXPECT_EQ(offCentre, 0);
    EXPECT_EQ(offVertex, 0);
  }
  // Each point of `p` on a vertex of the reaches, exactly.
  void expect_points_on_reach_vertices(const POINTVECTORTYPE& p) const {
    LINEVECTORTYPE reaches;
    {
      ConsoleCapture quiet;
      ReadPolylineShapefile(reaches, kit.reachShapefile());
    }
    ASSERT_EQ(reaches.status, 0);
    std::set<std::pair<double, double>> vertices;
    std::vector<double> xs, ys;
    for (std::int64_t k = 1; k <= reaches.RecordCount(); ++k) {
      reaches.Vertices(k, xs, ys);
      for (size_t v = 0; v < xs.size(); ++v) vertices.emplace(xs[v], ys[v]);
    }
    std::int64_t offVertex = 0;
    for (std::int64_t k = 1; k <= p.RecordCount(); ++k) {
      double x = 0.0, y = 0.0;
      p.PointXY(k, x, y);
      if (vertices.count({x, y}) == 0) ++offVertex;
    }
    EXPECT_EQ(offVertex, 0);
  }

  static std::unique_ptr<TempDir> home_;
  static std::unique_ptr<ChannelKit> kit_;
  TempDir dir;
  ChannelKit kit;
};
std::unique_ptr<TempDir> SarnuvoKit::home_;
std::unique_ptr<ChannelKit> SarnuvoKit::kit_;

TEST_F(SarnuvoKit, NodeDataRunWritesOnePointPerNodeAndFillsTheReaches) {
  const RunResult r = run_kit();
  ASSERT_EQ(r.status, 0) << r.text;
  const int nodes = r.line_index(" Reading channel-node list");
  const int shape = r.line_index(" Reading shapefile " + kit.reachShapefile());
  const int adding = r.line_index(" Adding requested fields");
  ASSERT_GE(nodes, 0) << r.text;
  EXPECT_GT(shape, nodes);
  EXPECT_GT(adding, shape);
  EXPECT_FALSE(r.has_line(" CreateChannelNodeList failed"));
  EXPECT_EQ(points(kit.file("nodes_jb")), kit.nodes);
  expect_ogr_count(kit.file("nodes_jb.shp"), kit.nodes);
  expect_ogr_count(kit.file("out.shp"), kit.reaches);
  expect_reach_values(r);
}

// Each node point lies at its node's position in map coordinates: on the kit, whose nodes carry no
// smoothing offset, the centre of a DEM cell, and on a vertex of the reaches (a GIS that samples a
// raster at a point reads the node's own cell).
TEST_F(SarnuvoKit, NodePointsLieOnTheirCellsCentresAndOnTheReachVertices) {
  const RunResult r = run_kit();
  ASSERT_EQ(r.status, 0) << r.text;
  expect_points_on_cell_centres_and_reach_vertices(kit.nodes);
}

TEST_F(SarnuvoKit, NodeFilesAreFoundInEitherLetterCase) {
  fs::rename(kit.nodeNetFile(), kit.file("nodenet_JB.dat"));
  fs::rename(kit.file("Omberlin_instructions.txt"), kit.file("omberlin_INSTRUCTIONS.txt"));
  const RunResult r = run_kit();
  ASSERT_EQ(r.status, 0) << r.text;
  EXPECT_FALSE(r.has_line(" CreateChannelNodeList failed")) << r.text;
  EXPECT_EQ(points(kit.file("nodes_jb")), kit.nodes);
}

TEST_F(SarnuvoKit, WithoutTheBuilderFilesTheNodesComeFromTheReaches) {
  fs::remove(kit.nodeNetFile());
  fs::remove(kit.baseNodeFile());
  const RunResult r = run_kit();
  ASSERT_EQ(r.status, 0) << r.text;
  const int failed = r.line_index(" CreateChannelNodeList failed");
  ASSERT_GE(failed, 0) << r.text;
  EXPECT_EQ(r.lines[failed + 1], " Try to create a node list from the shapefile using GetChannelNodes");
  EXPECT_GT(r.line_index(" Reading shapefile " + kit.reachShapefile()), failed);
  // The derived list: one node per reach vertex, less the junction vertices of reaches that flow
  // into another; its node-network file is left for later runs.
  const std::int64_t n = points(kit.file("nodes_jb"));
  EXPECT_GT(n, kit.reaches);
  expect_ogr_count(kit.file("nodes_jb.shp"), n);
  EXPECT_TRUE(fs::exists(kit.nodeNetFile()));
  expect_reach_values(r);
  // A node made on a reach vertex lies at that vertex, its cell's centre.
  expect_points_on_cell_centres_and_reach_vertices(n);
}

// Without the NodeNet file the nodes come from the base-node records and are smoothed: each point
// lies at the centre of its node's cell plus the smoothing offset that the node-network file the
// run leaves gives, whatever the cell position (DEMX, DEMY: the cell's corner) the records hold,
// and on its reach's vertex (the reaches drawn through the smoothed nodes, as a network builder
// working from these records draws them).
TEST_F(SarnuvoKit, NodesFromTheBaseNodeRecordsLieAtTheirCellsCentresPlusTheSmoothingOffset) {
  fs::remove(kit.nodeNetFile());
  {
    ConsoleCapture quiet;
    DEM_TYPE dem;
    dem.path = kit.folder;
    dem.DEMID = kit.dataID;
    dem.ReadDEMHeader();
    ASSERT_EQ(dem.status, 0);
    CHANNELNODELIST_TYPE smoothed;
    CreateChannelNodeList(smoothed, {.dem = &dem});
    ASSERT_EQ(smoothed.status, 0);
    kestrand::channel_kit::write_kit_reaches(smoothed, kit.reachShapefile());
  }
  fs::remove(kit.nodeNetFile());
  const RunResult r = run_kit();
  ASSERT_EQ(r.status, 0) << r.text;
  ASSERT_TRUE(fs::exists(kit.nodeNetFile()));
  CHANNELNODELIST_TYPE list;
  POINTVECTORTYPE p;
  {
    ConsoleCapture quiet;
    CreateChannelNodeList(list, {.path = kit.folder, .dataID = kit.dataID});
    ReadPointShapefile(p, kit.file("nodes_jb"));
  }
  ASSERT_EQ(list.status, 0);
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(p.RecordCount(), list.nnodes);
  std::int64_t smoothed = 0, offCentre = 0, cornerDEMX = 0;
  for (std::int64_t k = 1; k <= list.nnodes; ++k) {
    double x = 0.0, y = 0.0;
    p.PointXY(k, x, y);
    const CHANNELNODE_TYPE& nd = list.node[k];
    if (nd.dx != 0.0 || nd.dy != 0.0) ++smoothed;
    const double cx = kit.xmin + (list.GetNodeCol(k) - 0.5) * kit.cellsize;
    const double cy = kit.ymin + (kit.nrows - list.GetNodeRow(k) + 0.5) * kit.cellsize;
    if (std::fabs(x - nd.dx - cx) > 1e-6 || std::fabs(y - nd.dy - cy) > 1e-6) ++offCentre;
    if (std::fabs(nd.dem_x + 0.5 * kit.cellsize - cx) < 1e-6 &&
        std::fabs(nd.dem_y + 0.5 * kit.cellsize - cy) < 1e-6)
      ++cornerDEMX;
  }
  EXPECT_GT(smoothed, list.nnodes / 4);
  EXPECT_EQ(offCentre, 0);
  EXPECT_EQ(cornerDEMX, list.nnodes);
  expect_points_on_reach_vertices(p);
}

// The length and decimals of the dBASE field `name` of a .dbf; {-1, -1} when it has none.
std::pair<int, int> dbf_field_format(const std::string& dbf, const std::string& name) {
  std::ifstream in(dbf, std::ios::binary);
  std::vector<char> head(32);
  in.read(head.data(), 32);
  for (std::vector<char> d(32); in.read(d.data(), 32) && d[0] != 0x0d;) {
    if (std::string(d.data(), strnlen(d.data(), 11)) == name)
      return {static_cast<unsigned char>(d[16]), static_cast<unsigned char>(d[17])};
  }
  return {-1, -1};
}

// A flow direction of 3e-15 degrees beside directions of tens of degrees is floating-point dust:
// it is written as zero and does not widen the field, which keeps its three decimals, while the
// gradient keeps the eight decimals its small real values need. The directions come from the
// node-attribute file of an earlier run, whose FLOW_DIR column the second run reads back.
TEST_F(SarnuvoKit, AFlowDirectionOfFloatingPointDustKeepsTheFieldsThreeDecimals) {
  std::string text = keywords();
  text.replace(text.find("END LIST:"), 9, "GRADIENT:\nFLOW DIRECTION:\nEND LIST:");
  kestrand::testing::write_text_file(kit.file("in.txt"), text);
  RunResult r = run_sarnuvo(kit.file("in.txt"));
  ASSERT_EQ(r.status, 0) << r.text;
  // The stored FLOW_DIR column: 3e-15 at every odd node, 51.11 at every even one, its first and
  // last records (which the header repeats) kept.
  const std::string hdr = kit.file("NodeAttributes_jb.hdr");
  std::int64_t first = 0, last = 0;
  for (const std::string& line : kestrand::testing::split_lines(kestrand::testing::read_text_file(hdr))) {
    if (line.rfind("FLOW_DIR:", 0) != 0) continue;
    first = std::stoll(line.substr(line.find("FirstRecord=") + 12));
    last = std::stoll(line.substr(line.find("LastRecord=") + 11));
  }
  ASSERT_GT(last, first + 2);
  {
    std::fstream dat(kit.file("NodeAttributes_jb.dat"), std::ios::binary | std::ios::in | std::ios::out);
    for (std::int64_t rec = first + 1; rec < last; ++rec) {
      const float v = (rec - first) % 2 == 0 ? 3e-15f : 51.110084533691406f;
      char b[4];
      std::memcpy(b, &v, 4);
      dat.seekp((rec - 1) * 4);
      dat.write(b, 4);
    }
    ASSERT_TRUE(dat.good());
  }
  fs::remove(kit.file("out.shp"));
  fs::remove(kit.file("out.dbf"));
  r = run_sarnuvo(kit.file("in.txt"));
  ASSERT_EQ(r.status, 0) << r.text;
  ASSERT_TRUE(r.has_line(" GetAttributes: Reading node FLOW_DIR")) << r.text;
  EXPECT_EQ(dbf_field_format(kit.file("out.dbf"), "FLOW_DIR").second, 3);
  EXPECT_EQ(dbf_field_format(kit.file("out.dbf"), "GRADIENT").second, 8);
  // Both values reached the reaches: the dust as 0.000, the others with their three decimals.
  const std::vector<std::string> lines = csv_lines(kit.file("out.csv"));
  ASSERT_GT(lines.size(), 2u);
  const std::vector<std::string> names = items(lines[0]);
  const auto column = std::find(names.begin(), names.end(), "FLOW_DIR") - names.begin();
  ASSERT_LT(static_cast<size_t>(column), names.size()) << lines[0];
  std::map<std::string, int> seen;
  for (size_t k = 1; k < lines.size(); ++k) ++seen[items(lines[k])[static_cast<size_t>(column)]];
  EXPECT_GT(seen["0.000"], 0) << lines[1];
  EXPECT_GT(seen["51.110"], 0) << lines[1];
}

TEST_F(SarnuvoKit, AReachReadFailureAfterTheNodeListStopsOnlyOnceTheNodesAreWritten) {
  std::string text = keywords();
  text.replace(text.find("ID FIELD = ID"), 13, "ID FIELD = NOPE");
  kestrand::testing::write_text_file(kit.file("in.txt"), text);
  const RunResult r = run_sarnuvo(kit.file("in.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.has_line("GetChannelNetwork failed")) << r.text;
  EXPECT_EQ(points(kit.file("nodes_jb")), kit.nodes);
  EXPECT_FALSE(fs::exists(kit.file("out.shp")));
}

TEST_F(SarnuvoKit, MissingBuilderParameterFileStopsANodeDataRun) {
  fs::remove(kit.parameterFile());
  const RunResult r = run_kit();
  EXPECT_EQ(r.status, 1);
  // The error list cuts its lines at 80 characters: the kit's long folder name is not all shown.
  EXPECT_NE(r.text.find("\nCannot find Omberlin parameter file /"), std::string::npos) << r.text;
  EXPECT_FALSE(fs::exists(kit.file("nodes_jb.shp")));
}

// Attributes that need the mean annual precipitation: without its raster the attribute driver
// stops at the first of them, so the run stops before either output is written; with the raster
// every requested attribute gets its values.
class SarnuvoPrecipitationAttribute : public SarnuvoKit, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string keywords_with(const std::string& extraAttributes) const {
    std::string text = keywords();
    text.replace(
        text.find("END LIST:"), 9,
        std::string("GRADIENT:\nCUMULATIVE UPSTREAM CHANNEL LENGTH:\n") + extraAttributes + "END LIST:");
    return text;
  }
};

TEST_P(SarnuvoPrecipitationAttribute, WithoutThePrecipitationRasterTheRunStopsBeforeAnyOutput) {
  kestrand::testing::write_text_file(kit.file("in.txt"), keywords_with(std::string(GetParam()) + ":\n"));
  const RunResult r = run_sarnuvo(kit.file("in.txt"));
  EXPECT_EQ(r.status, 1) << r.text;
  const int reason = r.line_index(" Precipitation Grid File not specified");
  EXPECT_GE(reason, 0) << r.text;
  const int failed = r.line_index("GetAttributes failed");
  ASSERT_GE(failed, 0) << r.text;
  EXPECT_GT(failed, reason);
  EXPECT_FALSE(r.has_line("GetData failed")) << r.text;
  for (const char* ext : {".shp", ".shx", ".dbf", ".csv"})
    EXPECT_FALSE(fs::exists(kit.file(std::string("out") + ext))) << ext;
}

TEST_P(SarnuvoPrecipitationAttribute, WithThePrecipitationRasterEveryAttributeIsComputed) {
  const std::string precip = "MEAN ANNUAL PRECIPITATION: FILE = " + kit.precipitation() + ", UNITS = mm\n";
  kestrand::testing::write_text_file(kit.file("in.txt"), keywords_with(precip + GetParam() + ":\n"));
  const RunResult r = run_sarnuvo(kit.file("in.txt"));
  ASSERT_EQ(r.status, 0) << r.text;
  EXPECT_FALSE(r.has_line("GetAttributes failed")) << r.text;
  expect_reach_values(r);
}

INSTANTIATE_TEST_SUITE_P(Attributes, SarnuvoPrecipitationAttribute,
                         ::testing::Values("CHANNEL WIDTH", "MEAN ANNUAL FLOW", "DEPTH"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c != '\0'; ++c)
                             if (*c != ' ') name += *c;
                           return name;
                         });

// A DEM larger than the memory the run may take, with no SCRATCH DIRECTORY line: the data
// directory is the scratch folder already when the DEM's header is checked, so the DEM's grids go
// to scratch files there and the reaches get the values of the run in memory.
TEST_F(SarnuvoKit, DefaultScratchFolderTakesADemLargerThanMemory) {
  RunResult scratch;
  {
    CellBudgetScope budget(kit.ncols);  // one row: every grid of the DEM's frame is refused memory
    scratch = run_kit();
  }
  ASSERT_EQ(scratch.status, 0) << scratch.text;
  EXPECT_NE(scratch.text.find("using scratch space"), std::string::npos) << scratch.text;
  const std::vector<std::string> onDisk = csv_lines(kit.file("out.csv"));
  const RunResult memory = run_kit();
  ASSERT_EQ(memory.status, 0) << memory.text;
  EXPECT_EQ(memory.text.find("using scratch space"), std::string::npos) << memory.text;
  expect_reach_values(memory);
  EXPECT_EQ(onDisk, csv_lines(kit.file("out.csv")));
}

// The precipitation attributes on a DEM larger than the memory the run may take: the
// precipitation raster and its accumulation are grids in scratch files, accumulated through the
// access their storage needs, and the reaches get the values of the run in memory.
TEST_F(SarnuvoKit, PrecipitationAttributesOnScratchGridsEqualTheRunInMemory) {
  const std::string attributes = "MEAN ANNUAL PRECIPITATION: FILE = " + kit.precipitation() +
                                 ", UNITS = mm\nMEAN ANNUAL FLOW:\nCHANNEL WIDTH:\nDEPTH:\n";
  // Each run on a kit of its own: a run keeps the node values it computed for the next.
  auto run_on_own_kit = [&](const std::string& folder) {
    ChannelKit own;
    {
      ConsoleCapture quiet;
      own = kestrand::channel_kit::copy_channel_kit(*kit_, dir.file(folder));
    }
    std::swap(kit, own);
    std::string text = keywords();
    text.replace(text.find("END LIST:"), 0, attributes);
    std::swap(kit, own);
    kestrand::testing::write_text_file(own.file("in.txt"), text);
    return std::make_pair(run_sarnuvo(own.file("in.txt")), own.file("out.csv"));
  };
  const auto [memory, memoryCsv] = run_on_own_kit("memory");
  ASSERT_EQ(memory.status, 0) << memory.text;
  const std::vector<std::string> inMemory = csv_lines(memoryCsv);
  ASSERT_EQ(static_cast<std::int64_t>(inMemory.size()), kit.reaches + 1);
  for (const char* field : {"PRECIP", "FLOW", "WIDTH", "DEPTH"})
    EXPECT_NE(inMemory[0].find(field), std::string::npos) << field << " " << inMemory[0];
  std::pair<RunResult, std::string> scratch;
  {
    CellBudgetScope budget(kit.ncols);  // one row: every grid of the DEM's frame goes to a scratch file
    scratch = run_on_own_kit("scratch");
  }
  ASSERT_EQ(scratch.first.status, 0) << scratch.first.text;
  EXPECT_NE(scratch.first.text.find("using scratch space"), std::string::npos) << scratch.first.text;
  EXPECT_EQ(csv_lines(scratch.second), inMemory);
}

// The raster list on grids in scratch files (a DEM larger than the memory the run may take): the
// channel-ID and inflow grids and each listed raster are read through the access their storage
// needs, and the fields equal those of the run in memory, local and contributing alike.
TEST_F(SarnuvoKit, RasterListOnScratchGridsWritesTheFieldsOfTheRunInMemory) {
  const std::string rasters = "RASTER LIST:\nFILE: " + kit.precipitation() +
                              ", LOCAL, FIELD NAME = P_LOCAL\nFILE: " + kit.precipitation() +
                              ", CONTRIBUTING, FIELD NAME = P_CONTRIB\nEND LIST:\n";
  auto run_to = [&](const std::string& out, const std::string& scratchLine) {
    for (const char* stem : {"channelID_", "inflowL_"})
      for (const char* ext : {".int", ".flt", ".hdr"}) fs::remove(kit.file(stem + kit.dataID + ext));
    std::string text = keywords() + scratchLine + rasters;
    text.replace(text.find(kit.file("out.csv")), kit.file("out.csv").size(), kit.file(out + ".csv"));
    text.replace(text.find(kit.file("out") + "\n"), kit.file("out").size(), kit.file(out));
    kestrand::testing::write_text_file(kit.file("in.txt"), text);
    return run_sarnuvo(kit.file("in.txt"));
  };
  const RunResult memory = run_to("memory", "");
  ASSERT_EQ(memory.status, 0) << memory.text;
  RunResult scratch;
  {
    CellBudgetScope budget(100);
    scratch = run_to("scratch", "SCRATCH DIRECTORY: " + kit.folder + "\n");
  }
  ASSERT_EQ(scratch.status, 0) << scratch.text;
  EXPECT_FALSE(scratch.has_line(" cellAccess not set")) << scratch.text;
  const std::vector<std::string> inMemory = csv_lines(kit.file("memory.csv"));
  ASSERT_EQ(static_cast<std::int64_t>(inMemory.size()), kit.reaches + 1);
  const std::vector<std::string> header = items(inMemory[0]);
  const auto local = std::find(header.begin(), header.end(), "P_LOCAL");
  const auto contrib = std::find(header.begin(), header.end(), "P_CONTRIB");
  ASSERT_NE(local, header.end()) << inMemory[0];
  ASSERT_NE(contrib, header.end()) << inMemory[0];
  // The fields hold values: every reach drains some cells, and a contributing sum is never less
  // than its local one.
  for (size_t k = 1; k < inMemory.size(); ++k) {
    const std::vector<std::string> v = items(inMemory[k]);
    const double l = std::stod(v[static_cast<size_t>(local - header.begin())]);
    const double c = std::stod(v[static_cast<size_t>(contrib - header.begin())]);
    EXPECT_GT(l, 0.0) << inMemory[k];
    EXPECT_GE(c, l) << inMemory[k];
  }
  EXPECT_EQ(csv_lines(kit.file("scratch.csv")), inMemory);
}

}  // namespace
}  // namespace kestrand::sarnuvo::testing
