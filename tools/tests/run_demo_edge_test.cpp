// The demo's whole chain (tools/run-demo) on a DEM of the user's, named other than elev_jb, whose
// channel leaves it across its northern edge on 1 m cells: the demo takes the folder's one .flt
// raster as its DEM, the stand-in channel outlines (wider than a cell where the channel ends on
// the edge) are clipped to the DEM's frame, and Mirrabel, which refuses an outline off the grid,
// runs through, as do the steps after it. A folder without a DEM, or with several rasters and no
// elev_jb, is refused before any step with a line saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kTools = KESTRAND_TOOLS_DIR;
const std::string kBuild = KESTRAND_BUILD_DIR;
const std::string kExamples = kTools + "/../examples/jacksboro";

// The keyword files of the sample folder, without its DEM.
void copy_keyword_files(const std::string& folder) {
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(kExamples)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".txt")) fs::copy_file(e.path(), folder + "/" + name);
  }
}

// Replaces the first line of `file` that begins with `start` (through its end) with `line`.
void replace_line(const std::string& file, const std::string& start, const std::string& line) {
  std::string text = testing::read_text_file(file);
  const size_t at = text.find(start);
  ASSERT_NE(at, std::string::npos) << start << " in " << file;
  text.replace(at, text.find('\n', at) - at, line);
  testing::write_text_file(file, text);
}

CommandResult run_demo(const std::string& examples, const std::string& out) {
  return run_command("bash " + shell_quote(kTools + "/run-demo") + " --no-solvaire --examples " +
                     shell_quote(examples) + " --out " + shell_quote(out) + " " + shell_quote(kBuild) +
                     " 2>&1");
}

// The four numbers of ogrinfo's "Extent: (x0, y0) - (x1, y1)" line.
std::vector<double> extent(const std::string& shapefile) {
  const CommandResult info = testing::ogrinfo_summary(shapefile);
  std::smatch m;
  const std::regex pattern(R"(Extent: \(([-0-9.e+]+), ([-0-9.e+]+)\) - \(([-0-9.e+]+), ([-0-9.e+]+)\))");
  if (info.status != 0 || !std::regex_search(info.output, m, pattern)) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

TEST(DemoOnTheDemsEdge, OutlinesAreClippedToTheFrameAndMirrabelRunsThrough) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  TempDir dir;
  const std::string ex = dir.file("ex");
  copy_keyword_files(ex);
  // A V-valley of 201 x 600 cells of 1 m whose floor falls to the north: the channel ends on the
  // northern edge, where it drains 0.12 km2 and the stand-in makes it about 1.3 m wide.
  testing::VValley v;
  v.ncols = 201;
  v.nrows = 600;
  v.cellsize = 1.0;
  testing::SyntheticDem d = testing::make_v_valley(v);
  for (int r = 1; r <= v.nrows / 2; ++r)
    for (int c = 1; c <= v.ncols; ++c) std::swap(d.elev[d.index(c, r)], d.elev[d.index(c, v.nrows + 1 - r)]);
  testing::write_layer_flt(ex + "/valley", d, d.elev);
  // The sample's settings made for its 90 m cells, set for this DEM: channels from a smaller
  // area-slope product, the derived grids at two cells, basins and distributions of one pour point.
  replace_line(ex + "/chain_demo.txt", "AREA SLOPE THRESHOLD LOW GRADIENT:",
               "SLOPE EXPONENT: 1\nAREA SLOPE THRESHOLD LOW GRADIENT: 8");
  replace_line(ex + "/chain_demo.txt",
               "AREA SLOPE THRESHOLD HIGH GRADIENT:", "AREA SLOPE THRESHOLD HIGH GRADIENT: 8");
  replace_line(ex + "/dorvique_demo.txt", "LENGTH SCALE:", "LENGTH SCALE: 2");
  {
    std::string w = testing::read_text_file(ex + "/watershed_demo.txt");
    const size_t a = w.find("POUR POINT LIST:"), b = w.find("END LIST:");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos);
    testing::write_text_file(ex + "/watershed_demo.txt",
                             w.substr(0, a) + "POUR POINT LIST:\n1, 1\n" + w.substr(b));
  }
  testing::write_text_file(ex + "/brisemont_demo.txt", "c:\\grids\\basins_jb.shp\nslope\nI\n1\n");

  const std::string out = dir.file("out");
  const CommandResult r = run_demo(ex, out);
  ASSERT_EQ(r.status, 0) << r.output.substr(r.output.size() > 6000 ? r.output.size() - 6000 : 0);
  EXPECT_NE(r.output.find("run-demo: the DEM " + ex +
                          "/valley.flt is copied in as data/elev_jb (DEM ID jb of "
                          "the keyword files)\n"),
            std::string::npos);
  EXPECT_EQ(testing::read_binary_file(out + "/data/elev_jb.flt"),
            testing::read_binary_file(ex + "/valley.flt"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(outlines; ([0-9]+) clipped to the DEM's frame)")))
      << r.output;
  EXPECT_GE(std::stoi(m[1]), 1);
  EXPECT_NE(r.output.find("Hillslope cells traced: "), std::string::npos);
  EXPECT_NE(r.output.find("=== Step 20: "), std::string::npos);
  // A reach ends on the northern row, and every outline lies on the frame.
  const std::vector<double> reaches = extent(out + "/data/reaches_jb.shp");
  ASSERT_EQ(reaches.size(), 4u);
  EXPECT_DOUBLE_EQ(reaches[3], v.nrows - 0.5);
  const std::vector<double> outlines = extent(out + "/data/cw_jb.shp");
  ASSERT_EQ(outlines.size(), 4u);
  EXPECT_GE(outlines[0], 0.0);
  EXPECT_GE(outlines[1], 0.0);
  EXPECT_LE(outlines[2], v.ncols * v.cellsize);
  EXPECT_DOUBLE_EQ(outlines[3], v.nrows * v.cellsize);
}

TEST(DemoOnTheDemsEdge, AFolderWithoutOneDemIsRefusedBeforeAnyStep) {
  TempDir dir;
  const std::string ex = dir.file("ex");
  copy_keyword_files(ex);
  testing::VValley v;
  const testing::SyntheticDem d = testing::make_v_valley(v);
  const struct {
    std::vector<std::string> rasters;
    std::string message;
  } cases[] = {
      {{},
       "run-demo: " + ex +
           " holds no DEM: elev_jb.flt with elev_jb.hdr, or one other .flt raster with its .hdr\n"},
      {{"a", "b"},
       "run-demo: " + ex +
           " holds 2 .flt rasters with a .hdr and no elev_jb.flt; name the DEM elev_jb.flt (and "
           ".hdr, .prj)\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& base : c.rasters) testing::write_layer_flt(ex + "/" + base, d, d.elev);
    const CommandResult r = run_demo(ex, dir.file("out"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, c.message);
    EXPECT_FALSE(fs::exists(dir.file("out")));
  }
}

}  // namespace
}  // namespace kestrand
