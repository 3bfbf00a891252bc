#include "velquist/velquist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "channel/nodes/node_list_construction.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "inputfile/attribute_list.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v_valley_kit.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::velquist {
namespace {

namespace fs = std::filesystem;
using kestrand::channel_kit::ChannelKit;
using kestrand::testing::ConsoleCapture;
using kestrand::testing::read_binary_file;
using kestrand::testing::TempDir;
using kestrand::testing::write_binary_file;
using kestrand::testing::write_text_file;
using Lines = std::vector<std::string>;

// The delivery outputs, by default name stem.
const std::vector<std::string> kDeliveryGrids = {"trav_",        "deliv_",      "LSdeliv_", "GEPdeliv_",
                                                 "proportions_", "sourceProp_", "travProp_"};

// One V-valley kit per test binary; each test runs on its own copy with a weight file (constant
// topographic weight 1) and a keyword file written here.
class VelquistRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    kit_ = std::make_unique<ChannelKit>(kestrand::testing::build_v_valley_kit(home_->file("kit"), {}));
    // A data directory of earlier runs holds the nodes' mean annual precipitation, channel depths
    // and widths in the node attribute file (the last two need the first): store them.
    ConsoleCapture quiet;
    ATTRIBUTETYPE precip;
    precip.name = "MEAN ANNUAL PRECIP";
    precip.argument = {"FILE = " + kit_->precipitation(), "UNITS = m"};
    precip.calcFlag = true;
    precip.nodeFlag = true;
    ATTRIBUTETYPE depth = precip;
    depth.name = "DEPTH";
    depth.argument.clear();
    ATTRIBUTETYPE width = depth;
    width.name = "WIDTH";
    std::vector<ATTRIBUTETYPE> attributes{precip, depth, width};
    DEM_TYPE dem;
    dem.path = kit_->folder;
    dem.DEMID = kit_->dataID;
    dem.ReadDEMHeader();
    CHANNELNODELIST_TYPE list;
    CreateChannelNodeList(list, {.path = kit_->folder,
                                 .dataID = kit_->dataID,
                                 .dem = &dem,
                                 .attributeList = &attributes,
                                 .parameterFile = kit_->parameterFile(),
                                 .instructionFile = kit_->instructionFile()});
    ASSERT_EQ(list.status, 0) << quiet.text();
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }
  void SetUp() override {
    kit = kestrand::channel_kit::copy_channel_kit(*kit_, t.file("kit"));
    write_text_file(kit.file("weights.txt"),
                    "TOPO:\nGEP, a, b, weight\n0, 0, 0, 1\n1000000, 0, 0, 1\nEND TOPO:\n");
  }
  // The keyword file: the kit's names, FISH BARRIER GRADIENT 0.2, a mean density and `extra`.
  std::string input(const std::string& extra = "", bool withReaches = true) {
    const std::string path = kit.file("velquist.txt");
    write_text_file(path, "PATH: " + kit.folder + "\nDATA ID: " + kit.dataID +
                              "\nPARAMETER FILE DIRECTORY: " + kit.folder +
                              "\nPARAMETER FILE EXTENSION: txt\n" +
                              (withReaches ? "INPUT REACH SHAPEFILE: " + kit.reachShapefile() + "\n" : "") +
                              "FISH BARRIER GRADIENT: 0.2\nINPUT WEIGHT FILE: " + kit.file("weights.txt") +
                              "\nMEAN LANDSLIDE DENSITY: 20\n" + extra);
    return path;
  }
  int run_velquist(const std::string& inputFile) {
    ConsoleCapture capture;
    int status = 1;
    try {
      status = run({inputFile}, kestrand::console());
    } catch (const RunStopped&) {
      status = 1;
    }
    console = capture.lines();
    return status;
  }
  bool said(const std::string& line) const {
    return std::find(console.begin(), console.end(), line) != console.end();
  }
  std::string out(const std::string& stem) const { return kit.folder + stem + kit.dataID; }
  static std::vector<std::string> read_lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  static std::unique_ptr<TempDir> home_;
  static std::unique_ptr<ChannelKit> kit_;
  TempDir t;
  ChannelKit kit;
  Lines console;
};
std::unique_ptr<TempDir> VelquistRunTest::home_;
std::unique_ptr<ChannelKit> VelquistRunTest::kit_;

TEST_F(VelquistRunTest, AWholeRunWritesEveryOutput) {
  const int status = run_velquist(input());
  ASSERT_EQ(status, 0) << ::testing::PrintToString(
      Lines(console.begin() + std::min<size_t>(console.size(), 58), console.end()));
  EXPECT_EQ(console[1], "         Velquist");
  EXPECT_TRUE(said(" Flagging reaches with no downstream gradient greater than 0.20000"));
  EXPECT_TRUE(said(" Fish extent barrier gradient: 0.2"));
  EXPECT_TRUE(said(" Created landslide density grid " + out("lsden_")));
  for (const std::string& stem : kDeliveryGrids) EXPECT_TRUE(said(" Created " + out(stem))) << stem;

  // The nine grids lie on the DEM frame; probabilities lie in [0, 1] or are -9999.
  std::vector<std::string> grids = kDeliveryGrids;
  grids.push_back("lsden_");
  grids.push_back("GEP_");
  for (const std::string& stem : grids) {
    SCOPED_TRACE(stem);
    R8GRID_TYPE g;
    ReadGrid(g, out(stem));
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.ncols, kit.ncols);
    EXPECT_EQ(g.nrows, kit.nrows);
    EXPECT_EQ(g.xmin, kit.xmin);
    EXPECT_EQ(g.ymin, kit.ymin);
    EXPECT_EQ(g.cellsize, kit.cellsize);
    if (stem == "lsden_" || stem == "GEP_" || stem == "LSdeliv_" || stem == "GEPdeliv_") continue;
    int positive = 0;
    for (double v : g.cells) {
      EXPECT_TRUE(v == -9999.0 || (v >= 0.0 && v <= 1.0)) << v;
      positive += v > 0.0;
    }
    EXPECT_GT(positive, 0);
  }

  // The per-reach table: a blank-led header, then I9 "," F15.8 per reach.
  const std::vector<std::string> table = read_lines(out("DFprobAve_") + ".csv");
  ASSERT_EQ(table.size(), static_cast<size_t>(kit.reaches + 1));
  EXPECT_EQ(table[0], " REACH_ID,DF_AVE_PRB");
  const std::regex line(R"( {0,8}-?\d{1,9},( {0,14})\d*\.\d{8})");
  for (size_t k = 1; k < table.size(); ++k) {
    EXPECT_EQ(table[k].size(), 25u) << table[k];
    EXPECT_TRUE(std::regex_match(table[k], line)) << table[k];
    const double mean = std::stod(table[k].substr(10));
    EXPECT_GE(mean, 0.0);
    EXPECT_LE(mean, 1.0);
  }

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not available";
  for (const std::string& stem : grids) {
    const auto info = kestrand::testing::gdalinfo_json(out(stem) + ".flt");
    EXPECT_NE(info.output.find("\"size\":[\n    " + std::to_string(kit.ncols)), std::string::npos)
        << stem << info.output.substr(0, 400);
  }
  const auto summary = kestrand::testing::ogrinfo_summary(out("chanNodes_") + ".shp");
  EXPECT_NE(summary.output.find("Feature Count: " + std::to_string(kit.nodes)), std::string::npos)
      << summary.output;
  EXPECT_NE(summary.output.find("DebrisFlow: Real"), std::string::npos) << summary.output;
  const auto csv = kestrand::testing::ogr_csv(out("chanNodes_") + ".shp");
  std::istringstream rows(csv.output);
  std::string header, row;
  std::getline(rows, header);
  const std::vector<std::string> fields = [&] {
    std::vector<std::string> f;
    std::istringstream h(header);
    for (std::string x; std::getline(h, x, ',');) f.push_back(x);
    return f;
  }();
  const auto at = std::find(fields.begin(), fields.end(), "DebrisFlow");
  ASSERT_NE(at, fields.end()) << header;
  // WKT points hold no comma, so the columns split plainly.
  int nodes = 0, positive = 0;
  while (std::getline(rows, row)) {
    if (row.empty()) continue;
    std::vector<std::string> v;
    std::istringstream r(row);
    for (std::string x; std::getline(r, x, ',');) v.push_back(x);
    const double p = std::stod(v[static_cast<size_t>(at - fields.begin())]);
    EXPECT_GE(p, 0.0);
    EXPECT_LE(p, 1.0);
    positive += p > 0.0;
    ++nodes;
  }
  EXPECT_EQ(nodes, kit.nodes);
  EXPECT_GT(positive, 0);
}

// DO DELIVERY: no: the routing still runs (node shapefile), the density grid and the reach table are
// written, none of the seven delivery grids.
TEST_F(VelquistRunTest, WithoutDeliveryOnlyDensityAndReachTable) {
  ASSERT_EQ(run_velquist(input("DO DELIVERY: no\n")), 0) << ::testing::PrintToString(console);
  EXPECT_TRUE(fs::exists(out("lsden_") + ".flt"));
  EXPECT_TRUE(fs::exists(out("DFprobAve_") + ".csv"));
  EXPECT_TRUE(fs::exists(out("chanNodes_") + ".shp"));
  for (const std::string& stem : kDeliveryGrids) EXPECT_FALSE(fs::exists(out(stem) + ".flt")) << stem;
  EXPECT_FALSE(said(" Debris flow traversal (Default name) : " + out("trav_")));
}

// A density grid read from INPUT LANDSLIDE DENSITY FILE is not written again; a renamed OUTPUT GEP
// FILE leaves no GEP_ grid, and the delivered GEP is made of the GEP written under the other name.
// A run that reads its density and names no GEP has used none: its delivered GEP is not made.
TEST_F(VelquistRunTest, ReadDensityAndRenamedGep) {
  ASSERT_EQ(run_velquist(input("OUTPUT GEP FILE: " + kit.file("mygep") + "\n", false)), 0)
      << ::testing::PrintToString(console);
  EXPECT_TRUE(fs::exists(kit.file("mygep.flt")));
  EXPECT_FALSE(fs::exists(out("GEP_") + ".flt"));
  EXPECT_FALSE(said(" readGrid failed for GEP")) << ::testing::PrintToString(console);
  EXPECT_TRUE(said(" Created " + out("GEPdeliv_"))) << ::testing::PrintToString(console);
  EXPECT_TRUE(fs::exists(out("GEPdeliv_") + ".flt"));
  fs::remove(out("GEPdeliv_") + ".flt");
  fs::remove(out("GEPdeliv_") + ".hdr");
  EXPECT_TRUE(fs::exists(out("proportions_") + ".flt"));
  EXPECT_FALSE(fs::exists(out("DFprobAve_") + ".csv"));  // no reach shapefile named

  fs::rename(out("lsden_") + ".flt", kit.file("density.flt"));
  fs::rename(out("lsden_") + ".hdr", kit.file("density.hdr"));
  ASSERT_EQ(run_velquist(input("INPUT LANDSLIDE DENSITY FILE: " + kit.file("density.flt") + "\n")), 0)
      << ::testing::PrintToString(console);
  EXPECT_FALSE(fs::exists(out("lsden_") + ".flt"));
  EXPECT_FALSE(said(" Created landslide density grid " + out("lsden_")));
  EXPECT_TRUE(said(" Created " + out("sourceProp_")));
  EXPECT_TRUE(
      said(" GEP Delivered not made: this run read its landslide density and used no GEP grid (INPUT GEP "
           "FILE names one)"))
      << ::testing::PrintToString(console);
  EXPECT_FALSE(fs::exists(out("GEPdeliv_") + ".flt"));
}

// A GEP file left by an earlier run that cannot be read (its data file cut) is computed anew: one
// warning names the file and says so, no error line comes before the run's success, and the
// outputs are those of a run that found no GEP file.
TEST_F(VelquistRunTest, ADamagedGepFileIsComputedAnewWithAWarning) {
  ASSERT_EQ(run_velquist(input("DO DELIVERY: no\n")), 0) << ::testing::PrintToString(console);
  const std::string gep = out("GEP_");
  const std::vector<unsigned char> whole = read_binary_file(gep + ".flt");
  const std::vector<unsigned char> density = read_binary_file(out("lsden_") + ".flt");
  ASSERT_GT(whole.size(), 8u);
  write_binary_file(gep + ".flt", std::vector<unsigned char>(whole.begin(), whole.begin() + 8));
  // Without the density grid of the first run, the second builds it again and looks for the GEP.
  fs::remove(out("lsden_") + ".flt");
  fs::remove(out("lsden_") + ".hdr");
  ASSERT_EQ(run_velquist(input("DO DELIVERY: no\n")), 0) << ::testing::PrintToString(console);
  int warnings = 0;
  for (const std::string& l : console) {
    EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
    if (l.rfind(" WARNING: GEP file " + gep + " cannot be read (", 0) == 0 &&
        l.find("); GEP is computed from the DEM instead") != std::string::npos)
      ++warnings;
  }
  EXPECT_EQ(warnings, 1) << ::testing::PrintToString(console);
  EXPECT_EQ(read_binary_file(gep + ".flt"), whole);
  EXPECT_EQ(read_binary_file(out("lsden_") + ".flt"), density);
}

// CLEAN removes the PIN, LSDEN and GEP grids in either letter case (their headers stay), so the
// density is built anew.
TEST_F(VelquistRunTest, CleanRemovesEarlierLayers) {
  write_text_file(kit.file("gep_" + kit.dataID + ".flt"), "x");
  write_text_file(kit.file("lsden_" + kit.dataID + ".flt"), "x");
  write_text_file(kit.file("lsden_" + kit.dataID + ".hdr"), "x");
  ASSERT_EQ(run_velquist(input("CLEAN:\nDO DELIVERY: no\n")), 0) << ::testing::PrintToString(console);
  EXPECT_TRUE(said(" Cleaning pre-existing input files"));
  EXPECT_FALSE(fs::exists(kit.file("gep_" + kit.dataID + ".flt")));
  EXPECT_TRUE(fs::exists(out("GEP_") + ".flt"));  // built anew
  EXPECT_TRUE(said(" Created landslide density grid " + out("lsden_")));
}

// A fish extent shapefile (the reach lines) with a flag field sets the flags; with DEBUG the
// rasterised extent is written before the flagging; a flag field the table lacks stops the run.
TEST_F(VelquistRunTest, FishExtentShapefileFlagsTheChannels) {
  const std::string fish = "INPUT FISH EXTENT SHAPEFILE: FILE = " + kit.reachShapefile() + ", FLAG FIELD = ";
  ASSERT_EQ(run_velquist(input(fish + "ID, FLAG VALUE = 1\nDEBUG: yes\nDO DELIVERY: no\n")), 0)
      << ::testing::PrintToString(console);
  const auto created = std::find(console.begin(), console.end(), " Created flt file " + out("fish_"));
  const auto flagging = std::find(console.begin(), console.end(), " Flagging fish-bearing channels");
  EXPECT_TRUE(said(" Reading fish extent shapefile " + kit.reachShapefile()));
  ASSERT_NE(created, console.end());
  ASSERT_NE(flagging, console.end());
  EXPECT_LT(created, flagging);
  EXPECT_FALSE(said(" Flagging reaches with no downstream gradient greater than 0.20000"));
  I4GRID_TYPE grid;
  ReadGrid(grid, out("fish_"));
  ASSERT_EQ(grid.status, 0);
  EXPECT_GT(std::count_if(grid.cells.begin(), grid.cells.end(), [](std::int32_t v) { return v != 0; }), 0);

  EXPECT_EQ(run_velquist(input(fish + "NOPE, FLAG VALUE = 1\n")), 1);
  EXPECT_EQ(console.back(), "Cannot find FLAG FIELD NOPE in FISH EXTENT SHAPEFILE");
}

TEST_F(VelquistRunTest, FailuresStopTheRun) {
  EXPECT_EQ(run_velquist(kit.file("missing.txt")), 1);
  EXPECT_EQ(console.back(), "NewInputFile failed for " + kit.file("missing.txt"));
  const std::string bad = kit.file("bad.txt");
  write_text_file(bad, "PATH: " + kit.folder + "nowhere/\nDATA ID: vv\nPARAMETER FILE DIRECTORY: " +
                           kit.folder + "\nPARAMETER FILE EXTENSION: txt\nFISH BARRIER GRADIENT: 0.2\n");
  EXPECT_EQ(run_velquist(bad), 1);
  EXPECT_EQ(console.back(), "resolveDEMname failed");
}

// Between the routing and the proportions the density and the deliveries wait in hidden temporary
// files of the data directory: none is left after a whole run, a run without delivery, or a run that stops
// after the routing (its reach table's folder does not exist).
TEST_F(VelquistRunTest, TheParkedDensityLeavesNoFile) {
  const auto temporaries = [&] {
    Lines names;
    for (const auto& e : fs::directory_iterator(kit.folder)) {
      const std::string name = e.path().filename().string();
      if (name.find("velquist_density") != std::string::npos ||
          name.find("velquist_deliveries") != std::string::npos)
        names.push_back(name);
    }
    return names;
  };
  ASSERT_EQ(run_velquist(input()), 0);
  EXPECT_EQ(temporaries(), Lines{});
  ASSERT_EQ(run_velquist(input("DO DELIVERY: no\n")), 0);
  EXPECT_EQ(temporaries(), Lines{});
  const std::string table = kit.file("nowhere/DFprob");
  EXPECT_EQ(run_velquist(input("OUTPUT REACH CSV FILE: " + table + "\n")), 1);
  EXPECT_TRUE(said(" Routing debris flow runout probabilities"));
  EXPECT_EQ(console.back(), "Error opening " + table);
  EXPECT_EQ(temporaries(), Lines{});
}

}  // namespace
}  // namespace kestrand::velquist
