// Whole Brisemont runs, in-process and as the executable: the banner and control folder, the
// control file's stops, and a run over a shapefile with a basin off the grid.
#include "brisemont/brisemont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "brisemont_fixture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"

namespace kestrand::brisemont::testing {
namespace {

const std::vector<std::string> kBanner = {"  Program Brisemont", "  Source Brisemont3"};

class BrisemontRun : public BrisemontTest {
 protected:
  // The folder stands for drive c: so that control files may name c:\data\... and c:\cdf\.
  void SetUp() override {
    BrisemontTest::SetUp();
    dir.map_drive('c');
    write_standard_grid();
    write_basin_shapefile(data("basins_1"), {{5, {box_ring(1021.0, 2021.0, 1049.0, 2049.0)}},
                                             {8, {box_ring(1500.0, 2021.0, 1520.0, 2049.0)}},
                                             {9, {box_ring(1061.0, 2061.0, 1079.0, 2079.0)}}});
  }
  std::string c_control(const std::string& type, const std::string& ids) const {
    return "c:\\data\\basins_1.shp\nelev\n" + type + "\n" + ids;
  }
  // Runs with `args`; the console lines and the exit status.
  std::vector<std::string> run_lines(const std::vector<std::string>& args, int& status) {
    ConsoleCapture cap;
    status = run_brisemont(args);
    return cap.lines();
  }
  static std::vector<std::string> banner_and(const std::string& path,
                                             const std::vector<std::string>& more = {}) {
    std::vector<std::string> lines = kBanner;
    lines.push_back("  Using path " + path);
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  }
};

TEST_F(BrisemontRun, WithoutArgumentReadsTheDefaultFolderThroughDriveC) {
  kestrand::testing::make_dirs(dir.file("work/Kestrand/cdf"));
  write_text_file(dir.file("work/Kestrand/cdf/id_list.txt"), c_control("I", "5\n9\n"));
  int status = -1;
  EXPECT_EQ(run_lines({}, status), banner_and("c:\\work\\Kestrand\\cdf\\"));
  EXPECT_EQ(status, 0);
}

TEST_F(BrisemontRun, FolderWithOrWithoutFinalSeparatorIsOnePath) {
  write_control(c_control("  AMEAN", "5\r\n"));
  for (const char* arg : {"c:\\cdf", "c:\\cdf\\"}) {
    int status = -1;
    EXPECT_EQ(run_lines({arg}, status), banner_and("c:\\cdf\\")) << arg;
    EXPECT_EQ(status, 0);
  }
}

TEST_F(BrisemontRun, UnknownTypeAndEmptyIdListStopWithExitStatusOne) {
  struct Case {
    std::string control;
    std::string message;
  };
  const std::vector<Case> cases = {
      {c_control("amean", "5\n"), "  Unknown type indicated in c:\\cdf\\id_list.txt"},
      {c_control("A MEAN", "5\n"), "  Unknown type indicated in c:\\cdf\\id_list.txt"},
      // The type is tested before the IDs are counted.
      {c_control("X", ""), "  Unknown type indicated in c:\\cdf\\id_list.txt"},
      {c_control("IMEAN", ""), "  No input basins specified in c:\\cdf\\id_list.txt"},
  };
  for (const Case& c : cases) {
    write_control(c.control);
    int status = -1;
    EXPECT_EQ(run_lines({"c:\\cdf"}, status), banner_and("c:\\cdf\\", {c.message})) << c.control;
    EXPECT_EQ(status, 1);
  }
  // A list that ends at a line giving no whole number names that line (1-based, in the file).
  write_control(c_control("I", "\n  \nbasin\n7\n"));
  int status = -1;
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  WARNING: the basin ID list of c:\\cdf\\id_list.txt ends at line 6, "
                                     "which gives no whole number: basin",
                                     "  No input basins specified in c:\\cdf\\id_list.txt"}));
  EXPECT_EQ(status, 1);
}

// IDs before a line like "3a" are kept; that line ends the list with a warning naming it, and the
// run goes on with the IDs read.
TEST_F(BrisemontRun, IdListEndingAtALineThatIsNoWholeNumberNamesThatLine) {
  write_control(c_control("I", "5\n3a\n7\n"));
  int status = -1;
  const std::vector<std::string> lines = run_lines({"c:\\cdf"}, status);
  const std::string warning =
      "  WARNING: the basin ID list of c:\\cdf\\id_list.txt ends at line 5, which gives no whole number: 3a";
  EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end());
  EXPECT_EQ(status, 0);
}

TEST_F(BrisemontRun, MissingOrShortControlFileStops) {
  int status = -1;
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Unable to open file c:\\cdf\\id_list.txt"}));
  EXPECT_EQ(status, 1);
  write_control("c:\\data\\basins_1.shp\nelev\n");
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Unable to read c:\\cdf\\id_list.txt"}));
  EXPECT_EQ(status, 1);
}

TEST_F(BrisemontRun, StopsAtTheFirstMissingInputInOrder) {
  write_control(c_control("I", "5\n"));
  int status = -1;
  std::filesystem::remove(data("basins_1.shx"));
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Unable to open file c:\\data\\basins_1.shx"}));
  EXPECT_EQ(status, 1);
  std::filesystem::remove(data("basins_1.dbf"));
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Unable to open file c:\\data\\basins_1.dbf"}));
  std::filesystem::remove(data("elev_1.flt"));
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Unable to open file c:\\data\\elev_1.flt"}));
  std::filesystem::remove(data("elev_1.hdr"));
  EXPECT_EQ(run_lines({"c:\\cdf"}, status), banner_and("c:\\cdf\\", {"  Error opening elev_1.hdr"}));
  EXPECT_EQ(status, 1);
}

TEST_F(BrisemontRun, PolygonOffTheGridIsReportedAndTheRunGoesOn) {
  write_control(c_control("A", "8\n9\n5\n"));
  int status = -1;
  EXPECT_EQ(run_lines({"c:\\cdf"}, status), banner_and("c:\\cdf\\", {"  Polygon " + std::string(11, ' ') +
                                                                     "8 outside of raster file boundary"}));
  EXPECT_EQ(status, 0);
}

// A listed basin that the shapefile lacks is named after the others' tables are written, and the
// run ends with exit status 1; an ID listed twice is named once.
TEST_F(BrisemontRun, ListedBasinMissingFromTheShapefileIsNamedAndFailsTheRun) {
  struct Case {
    std::string type;
    std::string ids;
    std::vector<std::string> tables;
  };
  const std::vector<Case> cases = {
      {"A", "8\n9\n404\n5\n7\n404\n", {"9999_elev_CDF.csv"}},
      {"I", "404\n9\n5\n7\n", {"5_elev_CDF.csv", "9_elev_CDF.csv"}},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(dir.file("cdf")))
      if (e.path().extension() == ".csv") std::filesystem::remove(e.path());
    write_control(c_control(c.type, c.ids));
    int status = -1;
    std::vector<std::string> more;
    if (c.type == "A")
      more.push_back("  Polygon " + std::string(11, ' ') + "8 outside of raster file boundary");
    for (const char* id : {"404", "7"})
      more.push_back("  Basin " + std::string(id) + " not found in c:\\data\\basins_1.shp");
    EXPECT_EQ(run_lines({"c:\\cdf"}, status), banner_and("c:\\cdf\\", more)) << c.ids;
    EXPECT_EQ(status, 1) << c.ids;
    std::set<std::string> want{"id_list.txt"};
    want.insert(c.tables.begin(), c.tables.end());
    EXPECT_EQ(kestrand::testing::folder_listing(dir.file("cdf")), want) << c.ids;
  }
}

// Two records of one basin count twice towards the number of basins asked for: the loop still goes
// on to the later basin the list names, makes its table and names nothing as missing.
TEST_F(BrisemontRun, BasinOfTwoRecordsDoesNotEndTheLoopBeforeALaterListedBasin) {
  write_basin_shapefile(data("basins_1"), {{5, {box_ring(1021.0, 2021.0, 1049.0, 2049.0)}},
                                           {5, {box_ring(1051.0, 2021.0, 1079.0, 2049.0)}},
                                           {9, {box_ring(1061.0, 2061.0, 1079.0, 2079.0)}},
                                           {7, {box_ring(1021.0, 2061.0, 1039.0, 2079.0)}}});
  write_control(c_control("I", "5\n9\n"));
  int status = -1;
  EXPECT_EQ(run_lines({"c:\\cdf"}, status), banner_and("c:\\cdf\\"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kestrand::testing::folder_listing(dir.file("cdf")),
            (std::set<std::string>{"id_list.txt", "5_elev_CDF.csv", "9_elev_CDF.csv"}));
}

// A shapefile of another shape type stops the run naming it; a record of another type in a polygon
// file is passed over with one line and the run goes on.
TEST_F(BrisemontRun, ShapesOtherThanPolygonsAreRefusedNamingTheShapefile) {
  write_control(c_control("I", "5\n9\n"));
  Bytes shp = kestrand::testing::read_binary_file(data("basins_1.shp"));
  const Bytes shx = kestrand::testing::read_binary_file(data("basins_1.shx"));
  Bytes one = shp;
  put_le<std::int32_t>(&one[static_cast<size_t>(2 * get_be<std::int32_t>(&shx[100]) + 8)], 3);
  write_binary_file(data("basins_1.shp"), one);
  int status = -1;
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Record           1 passed over: shape type 3 is no polygon",
                                     "  Basin 5 not found in c:\\data\\basins_1.shp"}));
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("cdf/9_elev_CDF.csv")));
  put_le<std::int32_t>(&shp[32], 3);
  write_binary_file(data("basins_1.shp"), shp);
  std::filesystem::remove(dir.file("cdf/9_elev_CDF.csv"));
  EXPECT_EQ(run_lines({"c:\\cdf"}, status),
            banner_and("c:\\cdf\\", {"  Not a polygon shapefile: c:\\data\\basins_1.shp (shape type 3)"}));
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("cdf/9_elev_CDF.csv")));
}

TEST_F(BrisemontRun, ExecutableMapsAStopToExitStatusOne) {
  write_control(c_control("amean", "5\n"));
  const kestrand::testing::CommandResult result = kestrand::testing::run_command(
      "KESTRAND_DRIVE_C=" + kestrand::testing::shell_quote(dir.path()) + " " + BRISEMONT_EXE + " 'c:\\cdf'");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(kestrand::testing::split_lines(result.output),
            banner_and("c:\\cdf\\", {"  Unknown type indicated in c:\\cdf\\id_list.txt"}));
  write_control(c_control("I", "5\n"));
  const kestrand::testing::CommandResult ok = kestrand::testing::run_command(
      "KESTRAND_DRIVE_C=" + kestrand::testing::shell_quote(dir.path()) + " " + BRISEMONT_EXE + " 'c:\\cdf'");
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_EQ(kestrand::testing::split_lines(ok.output), banner_and("c:\\cdf\\"));
}

}  // namespace
}  // namespace kestrand::brisemont::testing
