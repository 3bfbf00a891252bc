// A basin raster watershed cannot write: a folder that does not exist, and a disk that fills in
// the middle of the data file (a file-size limit on the executable). The run stops there: exit
// status 1, the raster named by the writer's report and the stop line, and neither its data file nor its
// header left, nor a temporary; an older pair of that name goes too.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/limited_run.h"
#include "watershed_fixture.h"

namespace kestrand::watershed::testing {
namespace {

namespace fs = std::filesystem;

std::string xy_line(int col, int row, int id) {
  return std::to_string(centre_x(col)) + ", " + std::to_string(centre_y(row)) + ", " + std::to_string(id) +
         "\n";
}

class WatershedOutputFailure : public WatershedRunTest {};

TEST_F(WatershedOutputFailure, RasterInAMissingFolderIsNamed) {
  const std::set<std::string> before = kestrand::testing::folder_listing(dir.path());
  const std::string input = write_input("DELINEATE WATERSHED: OUTPUT FLT FILE = " + out("none/basins") +
                                        "\nPOUR POINT LIST:\n" + xy_line(valley::kMain, 19, 3) + "END:\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(has_line(lines, " FILE: " + out("none/basins") + ".flt")) << cap.text();
  EXPECT_EQ(lines.back(), "writeFlt failed for " + out("none/basins")) << cap.text();
  std::set<std::string> after = before;
  after.insert("in.txt");
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()), after);
}

// 15 x 20 cells make a 1200-byte ".flt": an 800-byte limit cuts it and lets the header through.
TEST_F(WatershedOutputFailure, RasterCutByAFullDiskLeavesNeitherItNorTheOlderPair) {
  const std::set<std::string> before = kestrand::testing::folder_listing(dir.path());
  kestrand::testing::write_text_file(out("basins.flt"), std::string(1200, 'x'));
  kestrand::testing::write_text_file(out("basins.hdr"), " NCOLS 15\n NROWS 20\n");
  const std::string input = write_input("DELINEATE WATERSHED: OUTPUT FLT FILE = " + out("basins") +
                                        "\nPOUR POINT LIST:\n" + xy_line(valley::kMain, 19, 3) + "END:\n");
  const kestrand::testing::CommandResult r =
      kestrand::testing::run_with_file_limit(WATERSHED_EXE, {input}, 800);
  EXPECT_EQ(r.status, 1) << r.output;
  const std::vector<std::string> lines = kestrand::testing::split_lines(r.output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "writeFlt failed for " + out("basins")), lines.end())
      << r.output;
  EXPECT_NE(std::find(lines.begin(), lines.end(), " FILE: " + out("basins") + ".flt"), lines.end())
      << r.output;
  std::set<std::string> after = before;
  after.insert("in.txt");
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()), after);
}

}  // namespace
}  // namespace kestrand::watershed::testing
