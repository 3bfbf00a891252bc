// Outputs Jessamor cannot write: a folder that does not exist, and a disk that fills in the middle
// of the shapefile (a file-size limit on the executable). The run writes its other output, names
// the failed one, ends with exit status 1 and leaves no file of the failed output, not even a
// temporary.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "programs/jessamor/tests/jessamor_fixture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"

namespace kestrand::jessamor::test {
namespace {

const std::vector<CellBox> kBoxes = {{10, 40, 20, 60, 1}, {100, 150, 100, 180, 2}, {200, 260, 250, 300, 3}};

bool has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::set<std::string> kInputs = {"elev_jb.flt", "elev_jb.hdr", "slope_jb.flt", "slope_jb.hdr",
                                       "in.txt",      "polys.shp",   "polys.shx",    "polys.dbf"};

class JessamorOutputFailure : public JessamorRun {};

TEST_F(JessamorOutputFailure, ShapefileInAMissingFolderIsNamedAndTheJoinTableIsWritten) {
  write_boxes(f("polys"), kBoxes);
  ConsoleCapture cap;
  const int status = run_with(head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("elev_jb") +
                                  ", FIELD NAME = ELEV\nOUTPUT SHAPEFILE: " + f("none/out.shp") +
                                  "\nOUTPUT JOIN CSV FILE: " + f("join") + "\nEND SUMMARY:\n",
                              cap);
  EXPECT_EQ(status, 1) << cap.text();
  const Lines lines = cap.lines();
  EXPECT_TRUE(has(lines, " writeshapefile failed")) << cap.text();
  EXPECT_TRUE(has(lines, " Created csv file " + f("join"))) << cap.text();
  EXPECT_TRUE(has(lines, "              Jessamor Done")) << cap.text();
  EXPECT_EQ(lines.back(), " Output not written: " + f("none/out") + ".shp") << cap.text();
  std::set<std::string> want = kInputs;
  want.insert("join.csv");
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()), want);
  EXPECT_EQ(kestrand::testing::split_lines(kestrand::testing::read_text_file(f("join.csv"))).size(), 4u);
}

// Three rectangles make a .shp of 508 bytes and a join table of under 100: a 300-byte limit cuts
// the shapefile and lets the table through. The older shapefile of that name goes too.
TEST_F(JessamorOutputFailure, ShapefileCutByAFullDiskLeavesNoFileOfIt) {
  write_boxes(f("polys"), kBoxes);
  write_boxes(f("out"), kBoxes);
  const std::string in = input(head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("elev_jb") +
                               ", FIELD NAME = ELEV\nOUTPUT SHAPEFILE: " + f("out.shp") +
                               "\nOUTPUT JOIN CSV FILE: " + f("join") + "\nEND SUMMARY:\n");
  const kestrand::testing::CommandResult r = kestrand::testing::run_with_file_limit(JESSAMOR_EXE, {in}, 300);
  EXPECT_EQ(r.status, 1) << r.output;
  const Lines lines = kestrand::testing::split_lines(r.output);
  EXPECT_TRUE(has(lines, " writeshapefile failed")) << r.output;
  EXPECT_TRUE(has(lines, " Created csv file " + f("join"))) << r.output;
  EXPECT_TRUE(has(lines, " Output not written: " + f("out") + ".shp")) << r.output;
  std::set<std::string> want = kInputs;
  want.insert("join.csv");
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()), want);
}

// The whole run writes a shapefile GDAL reads with its three features.
TEST_F(JessamorOutputFailure, WholeShapefileOpensInGdal) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  write_boxes(f("polys"), kBoxes);
  const std::string in = input(head() + "OUTPUT STAT: MEAN\nRASTER: FILE = " + f("elev_jb") +
                               ", FIELD NAME = ELEV\nOUTPUT SHAPEFILE: " + f("out.shp") + "\nEND SUMMARY:\n");
  const kestrand::testing::CommandResult r =
      kestrand::testing::run_with_file_limit(JESSAMOR_EXE, {in}, 1 << 20);
  ASSERT_EQ(r.status, 0) << r.output;
  const kestrand::testing::CommandResult info = kestrand::testing::ogrinfo_summary(f("out.shp"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Feature Count: 3"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("ELEV: Real (15.5)"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace kestrand::jessamor::test
