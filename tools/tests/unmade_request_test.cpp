// The programs run as a user runs them, on requests they cannot carry out: a grid name Dorvique
// does not know, a basin Brisemont's shapefile lacks, a chain keyword file whose PATH names
// another folder than make-channel-kit's, a grid Tavrenne cannot find, a grid line without a type
// in Quenfall, a channel outline of Mirrabel's that leaves the grid. Each run ends with exit status
// 1 and last lines that name the item or file at fault. (Each program's own tests hold the fuller
// cases, watershed's reach IDs and Mirrabel's missing flow directions among them.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::CommandResult;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kBuild = KESTRAND_BUILD_DIR;

// A 4 x 4 float grid of 10 m cells from (0, 0), every cell 100 + its number.
void write_grid(const TempDir& drive, const std::string& base) {
  testing::write_text_file(drive.file(base + ".hdr"),
                           "NCOLS 4\nNROWS 4\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\nNODATA_VALUE -9999\n"
                           "BYTEORDER LSBFIRST\n");
  std::string bytes(16 * 4, '\0');
  for (int i = 0; i < 16; ++i) {
    const float v = 100.0f + static_cast<float>(i);
    std::memcpy(bytes.data() + 4 * i, &v, 4);
  }
  testing::write_text_file(drive.file(base + ".flt"), bytes);
}

// The shapefile `shp` of the drive made by OGR from a CSV table whose WKT column holds the shapes.
void write_shapefile(const TempDir& drive, const std::string& shp, const std::string& csv) {
  const std::string table = drive.file(shp.substr(0, shp.size() - 4) + ".csv");
  testing::write_text_file(table, csv);
  const CommandResult made = run_command("ogr2ogr -f 'ESRI Shapefile' " + shell_quote(drive.file(shp)) + " " +
                                         shell_quote(table) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
}

// The last `n` non-empty lines of a run's output, in their order.
std::vector<std::string> last_lines(const std::string& output, size_t n) {
  const std::vector<std::string> lines = testing::split_lines(output);
  std::vector<std::string> last;
  for (auto it = lines.rbegin(); it != lines.rend() && last.size() < n; ++it)
    if (!it->empty()) last.insert(last.begin(), *it);
  return last;
}

TEST(UnmadeRequest, EndsWithExitStatusOneAndNamesWhatIsAtFault) {
  TempDir drive;
  for (const char* folder : {"data", "g", "cdf", "kit", "work/Kestrand"})
    testing::make_dirs(drive.file(folder));
  write_grid(drive, "data/elev_t");
  write_grid(drive, "data/slope_1");
  testing::write_text_file(drive.file("dorvique.txt"),
                           "PATH: c:\\data\\\nDEM ID: t\nLENGTH SCALE: 20\n"
                           "GRID: SLOPE, OUTPUT FILE = c:\\g\\slope\n"
                           "GRID: Slope, OUTPUT FILE = c:\\g\\other\n");
  testing::write_text_file(drive.file("quenfall.txt"), "GRID: FILE = c:\\data\\slope_1, OUTPUT FIELD = S\n");
  testing::write_text_file(drive.file("work/Kestrand/tavrenne.txt"),
                           "c:\\data\\slope_1\n\\data\\slope_1\n\\g\\p\n");
  testing::write_text_file(drive.file("chain.txt"), "PATH: c:\\data\\\nDEM ID: t\n");
  const bool ogr = testing::gdal_available();
  if (ogr) {
    // One basin, ID 5, over the whole grid; the control file also asks for basin 7.
    ASSERT_NO_FATAL_FAILURE(write_shapefile(drive, "data/basins_1.shp",
                                            "WKT,BASIN_ID\n\"POLYGON ((0 0,0 40,40 40,40 0,0 0))\",5\n"));
    testing::write_text_file(drive.file("cdf/id_list.txt"), "c:\\data\\basins_1.shp\nslope\nI\n5\n7\n");
    // Mirrabel's inputs, one of whose channel outlines reaches past the grid's east edge at its
    // third point.
    testing::make_dirs(drive.file("work/Kestrand/WEPP"));
    testing::write_text_file(drive.file("work/Kestrand/WEPP/input.txt"),
                             "c:\\data\\\r\nt\r\nreaches_t\r\nfuel_t\r\nflame_t\r\n");
    write_grid(drive, "data/fuel_t");
    write_grid(drive, "data/flame_t");
    testing::write_text_file(drive.file("data/fuels.txt"), "1\n1.0\n1\n1 2\n");
    testing::write_text_file(drive.file("data/dir_t.rst"), std::string(32, '\0'));
    write_grid(drive, "data/ang_t");
    write_grid(drive, "data/slope_t");
    ASSERT_NO_FATAL_FAILURE(
        write_shapefile(drive, "data/reaches_t.shp", "WKT,ID\n\"LINESTRING (10 10,30 10)\",1\n"));
    ASSERT_NO_FATAL_FAILURE(
        write_shapefile(drive, "data/cw_t.shp", "WKT,ID\n\"POLYGON ((5 5,5 15,50 15,50 5,5 5))\",1\n"));
  }
  struct Case {
    std::string what;
    std::string command;
    std::vector<std::string> last;  // the last non-empty lines
    bool needsOgr = false;
  };
  const std::vector<Case> cases = {
      {"Dorvique, a grid name it does not know",
       kBuild + "/programs/dorvique/dorvique " + shell_quote(drive.file("dorvique.txt")),
       {" Grid not made: Slope"}},
      {"Brisemont, a basin its shapefile lacks",
       kBuild + "/programs/brisemont/brisemont 'c:\\cdf'",
       {"  Basin 7 not found in c:\\data\\basins_1.shp"},
       true},
      {"Mirrabel, a channel outline point off the grid",
       kBuild + "/programs/mirrabel/mirrabel c",
       {" Shapefile point outside of grid domain",
        " c:\\data\\cw_t.shp, record 1 (ID 1), part 1, point 3: x = 50.0, y = 15.0",
        " Channel outlines must lie inside the grid: x from 0.0 to 40.0, y from 0.0 to 40.0",
        " Return to stop"},
       true},
      {"make-channel-kit, a chain file of another folder",
       kBuild + "/tools/make-channel-kit " + shell_quote(drive.file("kit")) + " " +
           shell_quote(drive.file("data/elev_t")) + " t --chain " + shell_quote(drive.file("chain.txt")),
       {"channel kit: the chain keyword file " + drive.file("chain.txt") +
        " has PATH \"c:\\data\\\" (the folder " + drive.file("data") + "), not the kit's folder " +
        drive.file("kit") + "; nothing was written"}},
      {"Tavrenne, a name with a drive letter of its own",
       kBuild + "/programs/tavrenne/tavrenne c:",
       {"  Cannot find c:c:\\data\\slope_1"}},
      {"Quenfall, a grid without a type",
       kBuild + "/programs/quenfall/quenfall " + shell_quote(drive.file("quenfall.txt")),
       {"Grid type not specified for c:\\data\\slope_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!ogr && c.needsOgr) continue;
    const CommandResult r =
        run_command("cd " + shell_quote(drive.path()) + " && KESTRAND_DRIVE_C=" + shell_quote(drive.path()) +
                    " " + c.command + " </dev/null 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(last_lines(r.output, c.last.size()), c.last) << r.output;
  }
  // What the runs could make they made: Dorvique's known grid, Brisemont's table of basin 5.
  EXPECT_EQ(testing::read_binary_file(drive.file("g/slope.flt")).size(), 64u);
  if (ogr) {
    EXPECT_FALSE(testing::read_text_file(drive.file("cdf/5_slope_CDF.csv")).empty());
  }
}

}  // namespace
}  // namespace kestrand
