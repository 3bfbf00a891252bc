// Outputs that cannot be written: a folder that does not exist, and a disk that fills in the middle
// of a write (a file-size limit on the executable). The run writes what it can, names what it
// could not, ends with exit status 1 and leaves neither a cut file nor a temporary.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "dorvique_fixture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/valley_fixture.h"

namespace kestrand::dorvique::testing {

namespace valley = kestrand::testing::valley;
namespace {

using kestrand::testing::read_text_file;

class DorviqueOutputFailure : public DorviqueRunTest {};

TEST_F(DorviqueOutputFailure, MissingFolderIsNamedAndTheOtherGridsAreWritten) {
  write_dem(plane_rows(8, 10.0, 0.1), 10.0);
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " + out("none/s") +
                                        "\nGRID: BCONTOUR, OUTPUT FILE = " + out("b") + "\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  const std::vector<std::string> lines = cap.lines();
  EXPECT_TRUE(has_line(lines, " writeflt failed for " + out("none/s")));
  EXPECT_TRUE(has_line(lines, " Created BCONTOUR file " + out("b")));
  EXPECT_TRUE(has_line(lines, "              Dorvique Done"));
  EXPECT_EQ(lines.back(), " Output not written: " + out("none/s") + ".flt");
  EXPECT_EQ(read_cells(out("b")).size(), 64u);
  EXPECT_FALSE(std::filesystem::exists(out("none")));
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()),
            (std::set<std::string>{"b.flt", "b.hdr", "elev_t.flt", "elev_t.hdr", "in.txt"}));
  if (!kestrand::testing::gdal_available()) return;
  const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(out("b.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"size\":[\n    8,\n    8\n  ]"), std::string::npos)
      << info.output.substr(0, 600);
}

// 24 x 24 cells make a 2304-byte ".flt"; a 1500-byte limit lets the headers be written but cuts
// every data file. The older pair of one output's name goes too: a header left beside an older
// data file would be read as this run's grid.
TEST_F(DorviqueOutputFailure, WriteCutByAFullDiskLeavesNoFileOfTheFailedGrids) {
  write_dem(plane_rows(24, 10.0, 0.1), 10.0);
  kestrand::testing::write_text_file(out("s.flt"), std::string(2304, 'x'));
  kestrand::testing::write_text_file(out("S.HDR"), " NCOLS 24\n");
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " + out("s") +
                                        "\nGRID: BCONTOUR, OUTPUT FILE = " + out("b") + "\n");
  const kestrand::testing::CommandResult result =
      kestrand::testing::run_with_file_limit(DORVIQUE_EXE, {input}, 1500);
  EXPECT_EQ(result.status, 1) << result.output;
  const std::vector<std::string> lines = kestrand::testing::split_lines(result.output);
  EXPECT_TRUE(has_line(lines, " writeflt failed for " + out("s"))) << result.output;
  EXPECT_TRUE(has_line(lines, " writeflt failed for " + out("b"))) << result.output;
  EXPECT_TRUE(has_line(lines, " Output not written: " + out("s") + ".flt")) << result.output;
  EXPECT_TRUE(has_line(lines, " Output not written: " + out("b") + ".flt")) << result.output;
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()),
            (std::set<std::string>{"elev_t.flt", "elev_t.hdr", "in.txt"}));
}

// Without a limit the same run replaces the older pair in the letter case each file has.
TEST_F(DorviqueOutputFailure, WholeWriteReplacesTheOlderPairInItsLetterCase) {
  write_dem(plane_rows(24, 10.0, 0.1), 10.0);
  kestrand::testing::write_text_file(out("s.flt"), std::string(100, 'x'));
  kestrand::testing::write_text_file(out("S.HDR"), " NCOLS 5\n");
  const std::string input = write_input("LENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " + out("s") + "\n");
  const kestrand::testing::CommandResult result =
      kestrand::testing::run_with_file_limit(DORVIQUE_EXE, {input}, 1 << 20);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()),
            (std::set<std::string>{"S.HDR", "elev_t.flt", "elev_t.hdr", "in.txt", "s.flt"}));
  EXPECT_EQ(read_cells(out("s")).size(), 576u);
  EXPECT_NE(read_text_file(out("S.HDR")).find("NCOLS       24"), std::string::npos);
}

// The first channel request builds the node list from the base-node file and writes the node
// network (NodeNet_t.dat) for later runs. A disk that fills in the middle of that file leaves no
// node-network file (a later run would read a cut one), the channel-node mask is still written, and
// the run names the node network and ends with exit status 1.
TEST_F(DorviqueOutputFailure, NodeNetworkCutByAFullDiskIsNamedAndTheMaskIsWritten) {
  valley::write_valley(dir.path());
  std::int64_t netBytes = 0;
  {
    kestrand::testing::TempDir other;
    valley::write_valley(other.path());
    CHANNELNODELIST_TYPE list;
    valley::build_nodes(other.path(), list);
    ASSERT_EQ(list.status, 0);
    netBytes = static_cast<std::int64_t>(std::filesystem::file_size(other.file("NodeNet_t.dat")));
  }
  const std::int64_t maskBytes = std::int64_t{valley::kCols} * valley::kRows * 4;
  ASSERT_GT(netBytes, maskBytes + 200);
  const std::set<std::string> before = kestrand::testing::folder_listing(dir.path());
  const std::string input = write_input("GRID: CHANNEL NODE MASK, OUTPUT FILE = " + out("m") + "\n");
  const kestrand::testing::CommandResult result =
      kestrand::testing::run_with_file_limit(DORVIQUE_EXE, {input}, (maskBytes + netBytes) / 2);
  EXPECT_EQ(result.status, 1) << result.output;
  const std::vector<std::string> lines = kestrand::testing::split_lines(result.output);
  EXPECT_TRUE(has_line(lines, " FILE: " + out("NodeNet_t.dat"))) << result.output;
  EXPECT_TRUE(has_line(lines, " WARNING CreateChannelNodeList: failed to create NodeNet output file"))
      << result.output;
  EXPECT_TRUE(has_line(lines, " Created channel node mask grid " + out("m"))) << result.output;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " Output not written: " + out("NodeNet_t.dat"));
  std::set<std::string> expected = before;
  expected.insert({"in.txt", "m.flt", "m.hdr"});
  EXPECT_EQ(kestrand::testing::folder_listing(dir.path()), expected);
  EXPECT_EQ(read_cells(out("m")).size(), static_cast<size_t>(valley::kCols) * valley::kRows);
}

}  // namespace
}  // namespace kestrand::dorvique::testing
