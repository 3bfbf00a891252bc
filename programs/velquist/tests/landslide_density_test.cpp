#include "velquist/landslide_density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "inputfile/utilities.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::velquist {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;
using kestrand::testing::write_tiny_flt;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

// The weights of the fixture: TOPO points 0, 10, 20 with weights 0, 1, 4; GEO classes 1..3 and
// VEG classes 0..2 with their weights.
double topo_reference(double v) {
  if (v >= 20.0) return 4.0;
  if (v < 0.0) return 0.0;
  if (v < 10.0) return v / 10.0;
  return 1.0 + (v - 10.0) * 3.0 / 10.0;
}
const double kGeoWeight[] = {0.0, 0.5, 2.0, 3.0};  // by class 1..3 (index 0 unused)
const double kVegWeight[] = {0.25, 1.5, 4.0};      // by class 0..2

// A 4 x 4 DEM frame of 10 m cells in a temporary data folder, with GEO codes 1..3 (class = code)
// and VEG codes 10..12 (class = code - 10), a slope grid and a weight file.
class DensityTest : public ::testing::Test {
 protected:
  TempDir dir;
  DEM_TYPE dem;
  LSDENSITYTYPE lsd;
  Lines console;
  Rows gep = {{0.0f, 5.0f, 10.0f, 15.0f},
              {20.0f, 25.0f, 60.0f, -9999.0f},
              {-1.0f, 12.5f, 7.5f, 2.5f},
              {100.0f, 17.5f, 30.0f, 40.0f}};
  Rows geo = {{1, 2, 3, 1}, {2, 3, 1, 2}, {3, 1, 2, 3}, {9, 2, 3, 1}};  // 9: outside the code range
  Rows veg = {{10, 11, 12, 10}, {11, 12, 10, 11}, {12, 10, 11, 12}, {10, 11, -9999, 12}};
  Rows slope = {
      {0.5f, 0.5f, 0.5f, 0.1f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.2f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};

  void SetUp() override {
    landslide_module().reset();
    dem.SetHeader(4, 4, 0.0, 0.0, 10.0);
    dem.path = dir.path() + "/";
    dem.DEMID = "10";
    dem.lengthScale = 10.0;
    write_tiny_flt(dir.file("geo"), geo, 0.0, 0.0, 10.0);
    write_tiny_flt(dir.file("veg"), veg, 0.0, 0.0, 10.0);
    write_tiny_flt(dir.file("slope"), slope, 0.0, 0.0, 10.0);
    write_text_file(dir.file("geo.txt"), "code, class\n1, 1\n2, 2\n3, 3\n");
    write_text_file(dir.file("veg.txt"), "code, class\n10, 10\n11, 11\n12, 12\n");
    write_text_file(dir.file("weights.txt"),
                    "TOPO:\nGEP, x, y, weight\n0, 0, 0, 0\n10, 0, 0, 1\n20, 0, 0, 4\nEND TOPO:\n"
                    "GEO:\n1, 0.5\n2, 2\n3, 3\nEND GEO:\nVEG:\n10, 0.25\n11, 1.5\n12, 4\nEND VEG:\n"
                    "ROADS: FACTOR = 1, BUFFER = 10\n");
  }
  void TearDown() override {
    DestroyGrid(lsd.grid);
    landslide_module().reset();
  }
  std::string input(const std::string& body) {
    const std::string path = dir.file("in.txt");
    write_text_file(path, "# density keywords\nINPUT WEIGHT FILE: " + dir.file("weights.txt") + "\n" + body);
    return path;
  }
  // The full keyword set of the fixture, after `extra`.
  std::string full_input(const std::string& extra = "") {
    return input(extra + "INPUT GEOMATRIX FILE: " + dir.file("geo.txt") + "\nINPUT GEO GRID FILE: " +
                 dir.file("geo.flt") + "\nINPUT VEGMATRIX FILE: " + dir.file("veg.txt") +
                 "\nINPUT VEG GRID FILE: " + dir.file("veg.flt") +
                 "\nMEAN LANDSLIDE DENSITY: DENSITY = 0.5\nMINIMUM LANDSLIDE SLOPE: 0.3\nINPUT SLOPE FILE: " +
                 dir.file("slope.flt") + "\n");
  }
  void build(const std::string& inputFile, const CHANNELNODELIST_TYPE* nodes = nullptr) {
    ConsoleCapture capture;
    NewLandslideDensityGrid(lsd, dem, inputFile, nodes);
    console = capture.lines();
  }
  // The density the fixture's weights give cell (c, r) of a GEP `g`.
  double expected(const Rows& g, int c, int r, bool withSlope = true) const {
    const float v = g[r - 1][c - 1];
    if (v == -9999.0f) return -9999.0;
    double d = topo_reference(v);
    const int gc = static_cast<int>(geo[r - 1][c - 1]);
    if (gc >= 1 && gc <= 3) d *= kGeoWeight[gc];
    const int vc = static_cast<int>(veg[r - 1][c - 1]);
    if (vc >= 10 && vc <= 12) d *= kVegWeight[vc - 10];
    d *= 0.5;
    if (withSlope && slope[r - 1][c - 1] < 0.3f) d = 0.0;
    return d;
  }
  static std::vector<float> flt_cells(const std::string& base) {
    const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
    std::vector<float> cells(bytes.size() / 4);
    if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
    return cells;
  }
};

TEST_F(DensityTest, EveryCellIsTheProductOfItsWeightsAndTheMeanDensity) {
  write_tiny_flt(dir.file("GEP_10"), gep, 0.0, 0.0, 10.0);
  const auto before = std::filesystem::last_write_time(dir.file("GEP_10.flt"));
  build(full_input());
  ASSERT_EQ(lsd.status, 0) << ::testing::PrintToString(console);
  EXPECT_EQ(lsd.meanDensity, 0.5);
  EXPECT_EQ(lsd.grid.nodata, -9999.0f);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_DOUBLE_EQ(lsd.grid.val(c, r), expected(gep, c, r)) << c << "," << r;
  EXPECT_EQ(lsd.grid.val(4, 2), -9999.0);  // nodata GEP
  EXPECT_EQ(lsd.grid.val(4, 1), 0.0);      // slope 0.1, below the minimum
  EXPECT_EQ(lsd.grid.val(1, 3), 0.0);      // GEP below the first TOPO point
  // The GEP read from its file is neither changed nor written.
  EXPECT_EQ(console, (Lines{" Using GEP (Generic Erosion Potential) as the topographic index",
                            " Read GEP file " + dir.path() + "/GEP_10", " Reading slope file"}));
  EXPECT_EQ(std::filesystem::last_write_time(dir.file("GEP_10.flt")), before);
  // Runout classes were not given: the vegetation grid is not kept.
  EXPECT_FALSE(landslide_module().useRunoutClasses);
  EXPECT_FALSE(landslide_module().vegGrid.sized);
}

// Without a GEO or VEG crosswalk, mean density or minimum slope the grid holds the topographic
// weights; a GEP file named in another letter case is found (the default name is "GEP_").
TEST_F(DensityTest, TopographicWeightsAloneAndTheGepFoundInAnyLetterCase) {
  write_tiny_flt(dir.file("gep_10"), gep, 0.0, 0.0, 10.0);
  build(input("INPUT GEO GRID FILE: " + dir.file("geo.flt") + "\nTOPO INDEX: GEP\n"));
  ASSERT_EQ(lsd.status, 0) << ::testing::PrintToString(console);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) {
      const float v = gep[r - 1][c - 1];
      EXPECT_EQ(lsd.grid.val(c, r), v == -9999.0f ? -9999.0 : topo_reference(v)) << c << "," << r;
    }
  EXPECT_FALSE(std::filesystem::exists(dir.file("GEP_10.flt")));
}

// A GEP computed from named PIN, slope and Bcontour grids: channel-node cells are 0, the file is
// cut at MAX VALUE while the density uses the whole values, and the written file is found again
// under the "gep_" spelling the clean step uses.
TEST_F(DensityTest, AComputedGepIsWrittenCutAtMaxValue) {
  const Rows pin = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
  const Rows steep = Rows(4, std::vector<float>(4, 5.0f));
  const Rows bcon = Rows(4, std::vector<float>(4, 1.0f));
  write_tiny_flt(dir.file("pin"), pin, 0.0, 0.0, 10.0);
  write_tiny_flt(dir.file("steep"), steep, 0.0, 0.0, 10.0);
  write_tiny_flt(dir.file("bcon"), bcon, 0.0, 0.0, 10.0);
  CHANNELNODELIST_TYPE nodes;
  nodes.Initialize(2);
  nodes.ncols = 4;
  nodes.nrows = 4;
  nodes.node[1].col = 2;
  nodes.node[1].row = 4;
  nodes.node[2].col = 4;
  nodes.node[2].row = 1;
  build(input("INPUT PIN FILE: " + dir.file("pin.flt") + "\nINPUT SLOPE FILE: " + dir.file("steep.flt") +
              "\nINPUT BCON FILE: " + dir.file("bcon") + "\nTOPO INDEX: GEP, MAX VALUE = 50\n"),
        &nodes);
  ASSERT_EQ(lsd.status, 0) << ::testing::PrintToString(console);
  Rows want = pin;
  for (auto& row : want)
    for (float& v : row) v *= 5.0f;
  want[3][1] = 0.0f;  // the nodes' cells
  want[0][3] = 0.0f;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      EXPECT_EQ(lsd.grid.val(c, r), topo_reference(want[r - 1][c - 1])) << c << "," << r;
  EXPECT_EQ(lsd.grid.val(4, 4), 4.0);  // GEP 75, above the last point

  const std::string gepFile = dir.path() + "/GEP_10";
  ASSERT_TRUE(FltFileExists(dir.path() + "/gep_10"));
  const std::vector<float> written = flt_cells(gepFile);
  ASSERT_EQ(written.size(), 16u);
  for (size_t k = 0; k < 16; ++k) EXPECT_EQ(written[k], std::min(want[k / 4][k % 4], 50.0f)) << k;
  EXPECT_TRUE(std::find(console.begin(), console.end(), " Created GEP file " + gepFile) != console.end());
  EXPECT_EQ(console.back(), "   Maximum GEP value truncated at 50.0");

  // A second build reads that file and leaves it as it is.
  const auto before = std::filesystem::last_write_time(gepFile + ".flt");
  build(input("TOPO INDEX: GEP, MAX VALUE = 50\n"));
  ASSERT_EQ(lsd.status, 0);
  EXPECT_EQ(console[1], " Read GEP file " + gepFile);
  EXPECT_EQ(std::filesystem::last_write_time(gepFile + ".flt"), before);
  EXPECT_EQ(lsd.grid.val(4, 4), topo_reference(50.0));
}

TEST_F(DensityTest, RunoutClassesKeepTheVegetationGrid) {
  write_tiny_flt(dir.file("GEP_10"), gep, 0.0, 0.0, 10.0);
  write_text_file(dir.file("veg.txt"), "code, class, runout\n10, 10, 1\n11, 11\n12, 12, 4\n");
  build(full_input());
  ASSERT_EQ(lsd.status, 0) << ::testing::PrintToString(console);
  const LandslideModuleState& m = landslide_module();
  EXPECT_TRUE(m.useRunoutClasses);
  ASSERT_TRUE(m.vegGrid.exists());
  EXPECT_EQ(m.vegGrid.val(3, 1), 12);
  EXPECT_EQ(m.vegRunoutClass.get(12), 4);
  EXPECT_EQ(m.vegRunoutClass.get(11), 0);
  // A new build starts from scratch.
  write_text_file(dir.file("veg.txt"), "code, class\n10, 10\n11, 11\n12, 12\n");
  build(full_input());
  EXPECT_FALSE(landslide_module().useRunoutClasses);
  EXPECT_FALSE(landslide_module().vegGrid.sized);
}

TEST_F(DensityTest, FailuresReportAndLeaveStatusMinusOne) {
  write_tiny_flt(dir.file("GEP_10"), gep, 0.0, 0.0, 10.0);
  const std::string routine = " ERROR: NewLandslideDensityGrid in LandslideModule";
  const std::string p = dir.path() + "/";
  struct Case {
    std::string body;
    Lines tail;  // the last lines of the console
    bool noWeightFile = false;
  } cases[] = {
      {"", {"", routine, " WeightFile not specified"}, true},
      {"INPUT WEIGHT FILE:\n", {"", routine, " WEIGHT FILE require argument (filename) missing"}, true},
      {"INPUT WEIGHT FILE: " + p + "w.txt\n", {"", routine, " Cannot find weight file " + p + "w.txt"}, true},
      {"TOPO INDEX: gep\n", {"", routine, " Unknown topoIndexType gep"}},
      {"TOPO INDEX: GEP, MAX VALUE = big\n", {"", routine, " Error reading TOPO INDEX: MAX VALUE"}},
      {"TOPO INDEX:\n", {"", routine, " TOPO INDEX required argument (index type) missing"}},
      {"MEAN LANDSLIDE DENSITY: lots\n", {"", routine, " Error reading MEAN LANDSLIDE DENSITY"}},
      {"MINIMUM LANDSLIDE SLOPE: x = y\n", {"", routine, " Error reading MinLandslideSlope"}},
      {"INPUT GEOMATRIX FILE: " + p + "none.txt\n",
       {"", routine, " Cannot find GEOMATRIX FILE " + p + "none.txt"}},
      {"INPUT VEG RASTER: " + p + "none.flt\n", {"", routine, " Cannot find VEG GRID FILE " + p + "none"}},
      {"INPUT ROAD SHAPEFILE: " + p + "roads.shp\n",
       {"", routine, " Cannot find ROAD SHAPEFLE " + p + "roads"}},
      // A GEO crosswalk without its grid: the grid read with a blank name fails.
      {"INPUT GEOMATRIX FILE: " + p + "geo.txt\n", {"", routine, " ReadGrid failed for"}},
      // A GEO code without a crosswalk line whose class 0 has no weight.
      {"INPUT GEOMATRIX FILE: " + p + "gap.txt\nINPUT GEO GRID FILE: " + p + "geo.flt\n",
       {"", routine, " FILE: " + p + "gap.txt", " GEO grid code 2 has no crosswalk line; its class 0",
        " is outside the code range 1 to 3"}},
      {"INPUT VEGMATRIX FILE: " + p + "badveg.txt\n",
       {"", routine, " FILE: " + p + "badveg.txt",
        " Line 2: class 1 is outside the VEG code range 10 to 12"}},
  };
  write_text_file(dir.file("gap.txt"), "code, class\n1, 1\n3, 3\n");
  write_text_file(dir.file("badveg.txt"), "code, class\n10, 1\n12, 12\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string path = dir.file("in.txt");
    write_text_file(path, c.noWeightFile ? c.body : "INPUT WEIGHT FILE: " + p + "weights.txt\n" + c.body);
    lsd.status = 0;
    build(path);
    EXPECT_EQ(lsd.status, -1);
    ASSERT_GE(console.size(), c.tail.size());
    EXPECT_EQ(Lines(console.end() - static_cast<long>(c.tail.size()), console.end()), c.tail);
  }
  // No such input file, and no input file at all.
  {
    lsd.status = 0;
    build(dir.file("none.txt"));
    EXPECT_EQ(lsd.status, -1);
    EXPECT_EQ(console.back(), " NewInputFile failed for " + dir.file("none.txt"));
  }
  {
    ConsoleCapture capture;
    NewLandslideDensityGrid(lsd, dem, std::nullopt);
    EXPECT_EQ(lsd.status, -1);
    EXPECT_EQ(capture.lines(), (Lines{"", routine, " No inputFile specified"}));
  }
}

// A slope grid that can be neither read nor computed ends the run.
TEST_F(DensityTest, AFailedSlopeGridEndsTheRun) {
  write_tiny_flt(dir.file("GEP_10"), gep, 0.0, 0.0, 10.0);
  // No slope file and no elevation file to compute it from.
  const std::string path = input("MINIMUM LANDSLIDE SLOPE: 0.2\n");
  ConsoleCapture capture;
  EXPECT_THROW(NewLandslideDensityGrid(lsd, dem, path), RunStopped);
  const Lines lines = capture.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"", "GetSlope failed"}));
}

}  // namespace
}  // namespace kestrand::velquist
