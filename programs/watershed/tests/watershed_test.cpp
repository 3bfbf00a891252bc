// Whole watershed runs on the synthetic V-valley, in-process and as the executable: nested basins
// by coordinates and by reach, the painting order, the console, the raster in GDAL, and the
// failures of the pour-point stage.
#include "watershed/watershed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/gdal_probe.h"
#include "watershed/pour_points.h"
#include "watershed_fixture.h"

namespace kestrand::watershed::testing {
namespace {

namespace fs = std::filesystem;
using kestrand::testing::split_lines;

class WatershedRun : public WatershedRunTest {};

// The two pour-point lines of a run by coordinates at the centres of (col, row) cells.
std::string xy_line(int col, int row, int id) {
  return std::to_string(centre_x(col)) + ", " + std::to_string(centre_y(row)) + ", " + std::to_string(id) +
         "\n";
}

TEST_F(WatershedRun, ByXYNestedBasinKeepsItsIdentifierLargestPaintedFirst) {
  set_clock_source([] { return LocalDateTime{2024, 3, 5, 14, 7, 9, 0}; });
  const std::string input = write_input(
      "DELINEATE WATERSHED: BY X-Y, OUTPUT FLT FILE = " + out("basins.flt") + "\nPOUR POINT LIST:\n" +
      xy_line(valley::kMain, 19, 1) + xy_line(valley::kMain, 10, 2) + "END LIST:\n");
  ConsoleCapture cap;
  const int status = run_with({input});
  set_clock_source({});
  ASSERT_EQ(status, 0) << cap.text();
  const std::vector<std::string> expected = {
      " " + std::string(48, '='),
      "       Watershed: driver version 0.0.4",
      "              September 16, 2013",
      " " + std::string(48, '-'),
      "",
      " Started March 5, 2024 at 2:07 PM",
      "",
      " Reference DEM: " + data_path() + "elev_t",
      " Output flt raster: " + out("basins"),
      " Pour points: 2",
      "",
      " Delineating basin 1",
      " Delineating basin 2",
      " Created flt raster " + out("basins"),
      "",
  };
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), expected.size() + 2) << cap.text();
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(lines[expected.size()].rfind(" Started March 5, 2024 at 2:07:", 0), 0u) << lines[expected.size()];
  EXPECT_EQ(lines[expected.size() + 1].rfind(" Done    March 5, 2024 at", 0), 0u)
      << lines[expected.size() + 1];

  // 2 exactly on the cells draining to the upper point, 1 on the rest of the lower point's basin,
  // -9999 on the cells below it.
  const std::vector<bool> upper = draining_to(valley::kMain, 10);
  const std::vector<bool> lower = draining_to(valley::kMain, 19);
  const std::vector<float> cells = read_cells(out("basins"));
  ASSERT_EQ(cells.size(), static_cast<size_t>(valley::kCols * valley::kRows));
  int twos = 0, ones = 0, none = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const float want = upper[k] ? 2.0f : lower[k] ? 1.0f : -9999.0f;
    EXPECT_EQ(cells[k], want) << "cell " << k;
    (want == 2.0f ? twos : want == 1.0f ? ones : none)++;
  }
  EXPECT_GT(twos, 0);
  EXPECT_GT(ones, 0);
  EXPECT_GT(none, 0);

  if (!kestrand::testing::gdal_available()) return;
  const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(out("basins.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"size\":[\n    15,\n    20\n  ]"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("0.0,\n    10.0,\n    0.0,\n    200.0,\n    0.0,\n    -10.0"), std::string::npos)
      << info.output;
  const kestrand::testing::CommandResult grid = kestrand::testing::gdal_aaigrid(out("basins.flt"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  EXPECT_NE(grid.output.find("NODATA_value  -9999"), std::string::npos) << grid.output;
}

TEST(OrderPourPoints, AscendingAreaEqualAreasInInputOrder) {
  const std::vector<std::pair<std::vector<float>, std::vector<std::int32_t>>> cases = {
      {{5.0f, 2.0f, 5.0f}, {2, 1, 3}},
      {{7.5f}, {1}},
      {{3.0f, 3.0f, 1.0f, 9.0f, 3.0f}, {3, 1, 2, 5, 4}},
  };
  for (const auto& [areas, order] : cases) EXPECT_EQ(OrderPourPoints(areas), order);
}

// Two entries for one cell: equal areas, so the entry listed first is painted last and keeps the
// cells; the other entry's identifier is left nowhere.
TEST_F(WatershedRun, EqualAreasLeaveTheFirstListedIdentifier) {
  const std::string input =
      write_input("DELINEATE WATERSHED: OUTPUT FILE = " + out("same") + "\nPOUR POINT LIST:\n" +
                  xy_line(valley::kMain, 15, 7) + xy_line(valley::kMain, 15, 8) + "END:\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0) << cap.text();
  const std::vector<std::string> lines = cap.lines();
  const auto first = std::find(lines.begin(), lines.end(), " Delineating basin 8");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(*(first + 1), " Delineating basin 7");
  const std::vector<bool> basin = draining_to(valley::kMain, 15);
  const std::vector<float> cells = read_cells(out("same"));
  ASSERT_EQ(cells.size(), basin.size());
  for (size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cells[k], basin[k] ? 7.0f : -9999.0f) << k;
}

// Pour points in the top row and in the last column lie inside the DEM: their areas are the cells'
// own values (the interpolating reader alone would take them for points outside the frame).
TEST_F(WatershedRun, PourPointsInTheTopRowAndLastColumn) {
  const std::string input =
      write_input("DELINEATE WATERSHED: OUTPUT FILE = " + out("edge") + "\nPOUR POINT LIST:\n" +
                  xy_line(valley::kMain, 1, 4) + xy_line(valley::kCols, 5, 5) + "END:\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0) << cap.text();
  const std::vector<bool> top = draining_to(valley::kMain, 1);
  const std::vector<bool> east = draining_to(valley::kCols, 5);
  const std::vector<float> cells = read_cells(out("edge"));
  ASSERT_EQ(cells.size(), top.size());
  for (size_t k = 0; k < cells.size(); ++k)
    EXPECT_EQ(cells[k], top[k] ? 4.0f : east[k] ? 5.0f : -9999.0f) << k;
  EXPECT_EQ(cells[valley::at(valley::kCols, 5)], 5.0f);
  EXPECT_EQ(cells[valley::at(1, 1)], 4.0f);
}

// By reach the pour point is the reach's start node: the lower reach's basin holds the whole
// channel above it, the upper reach's basin is nested in it.
TEST_F(WatershedRun, ByReachPaintsFromTheReachStartNodes) {
  const std::string input = write_input("DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = " + out("reach") +
                                        "\nPOUR POINT LIST:\n101, 11\n102, 12\nEND LIST:\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input}), 0) << cap.text();
  const std::vector<std::string> lines = cap.lines();
  EXPECT_TRUE(has_line(lines, " Input reach shapefile: " + dir.file("reach_t")));
  EXPECT_TRUE(has_line(lines, " Using reach IDs"));
  EXPECT_TRUE(has_line(lines, " Reading channel node list (needed to match reaches to DEM)"));
  EXPECT_TRUE(has_line(lines, " Reading reach shapefile"));
  const auto first = std::find(lines.begin(), lines.end(), " Delineating basin 11");
  ASSERT_NE(first, lines.end()) << cap.text();
  EXPECT_EQ(*(first + 1), " Delineating basin 12");

  const std::vector<float> cells = read_cells(out("reach"));
  ASSERT_EQ(cells.size(), static_cast<size_t>(valley::kCols * valley::kRows));
  // Each reach's start node is the floor cell whose basin the grid shows: find the highest floor
  // row holding 11 and 12 and compare the whole grid with the traced basins of those cells.
  auto lowest_row_of = [&](float id) {
    int row = 0;
    for (int r = 1; r <= valley::kRows; ++r)
      if (cells[valley::at(valley::kMain, r)] == id) row = r;
    return row;
  };
  const int lowerRow = lowest_row_of(11.0f);
  const int upperRow = lowest_row_of(12.0f);
  ASSERT_GT(lowerRow, upperRow);
  const std::vector<bool> lower = draining_to(valley::kMain, lowerRow);
  const std::vector<bool> upper = draining_to(valley::kMain, upperRow);
  for (size_t k = 0; k < cells.size(); ++k)
    EXPECT_EQ(cells[k], upper[k] ? 12.0f : lower[k] ? 11.0f : -9999.0f) << k;
  // The start nodes are the reaches' downstream ends: the outlet cell of the lower reach, and the
  // upper reach's first node above the junction cell, which belongs to the lower reach.
  EXPECT_EQ(lowerRow, valley::kRows);
  EXPECT_EQ(upperRow, valley::kSplit - 1);
}

// Reach IDs that no pour point can use stop the run before the raster is written.
TEST_F(WatershedRun, ReachIdFailures) {
  write_reaches({101, 105});
  struct Case {
    const char* pourPoints;
    std::vector<std::string> tail;
  };
  const std::string shapefile = dir.file("reach_t");
  const std::string range = "Reach IDs there run from 101 to 105";
  const std::vector<Case> cases = {
      {"103, 1\n", {"", "ReachID 103 not found in shapefile " + shapefile}},
      {"106, 1\n", {"ReachID 106 outside range in shapefile " + shapefile, range}},
      {"100, 1\n", {"ReachID 100 outside range in shapefile " + shapefile, range}},
      {"0, 1\n", {"ReachID 0 outside range in shapefile " + shapefile, range}},
  };
  for (const Case& c : cases) {
    const std::string input = write_input("DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = " + out("r") +
                                          "\nPOUR POINT LIST:\n101, 1\n" + c.pourPoints + "END LIST:\n");
    ConsoleCapture cap;
    EXPECT_EQ(run_with({input}), 1) << c.pourPoints;
    const std::vector<std::string> lines = cap.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), c.tail) << cap.text();
    EXPECT_FALSE(fs::exists(out("r.flt")));
    EXPECT_FALSE(fs::exists(out("r.hdr")));
  }
  // A network of one reach has fewer than two different positive IDs.
  write_reaches({101});
  const std::string input = write_input("DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = " + out("r") +
                                        "\nPOUR POINT LIST:\n101, 1\nEND LIST:\n");
  ConsoleCapture cap;
  EXPECT_EQ(run_with({input}), 1);
  EXPECT_EQ(cap.lines().back(), "Inconsistent reach IDs") << cap.text();
}

// The whole program as an executable: exit 0 with the raster after a run, 1 after a failure.
TEST_F(WatershedRun, ExecutableExitStatus) {
  const std::string good = write_input("DELINEATE WATERSHED: OUTPUT FLT FILE = " + out("exe") +
                                       "\nPOUR POINT LIST:\n" + xy_line(valley::kMain, 19, 3) + "END:\n");
  kestrand::testing::CommandResult result =
      kestrand::testing::run_command(std::string(WATERSHED_EXE) + " " + good);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find(" Created flt raster " + out("exe")), std::string::npos) << result.output;
  EXPECT_TRUE(fs::exists(out("exe.flt")));
  result =
      kestrand::testing::run_command(std::string(WATERSHED_EXE) + " " + out("missing.txt") + " </dev/null");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("NewInputFile failed for " + out("missing.txt")), std::string::npos)
      << result.output;
}

// A node-network or base-node file whose count the file cannot hold ends the executable's run by
// reach with exit status 1 and the file's name and count; no allocation on the way is larger than
// the sanitizer's maximum, set far below what the counts would ask for.
TEST_F(WatershedRun, ExecutableRefusesNodeFilesWhoseCountTheyCannotHold) {
  const std::vector<unsigned char> net = kestrand::testing::read_binary_file(dir.file("NodeNet_t.dat"));
  const std::vector<unsigned char> base = kestrand::testing::read_binary_file(dir.file("basenode_t.dat"));
  auto with_count = [](std::vector<unsigned char> bytes, std::int64_t count) {
    for (int i = 0; i < 8; ++i)
      bytes[static_cast<size_t>(8 + i)] =
          static_cast<unsigned char>(static_cast<std::uint64_t>(count) >> (8 * i));
    return bytes;
  };
  std::vector<unsigned char> sixteen(16, 0);
  const struct {
    const char* what;
    bool netFile;
    std::vector<unsigned char> bytes;
    std::string line;
  } cases[] = {
      {"node-network count 2^60 in 16 bytes", true, with_count(sixteen, std::int64_t{1} << 60),
       " Datafile indicates 1152921504606846976 nodes; the file holds at most 0"},
      {"node-network count 5e7", true, with_count(net, 50000000),
       " Datafile indicates 50000000 nodes; the file holds at most " +
           std::to_string((net.size() - 72) / 88)},
      {"base-node count one above its records", false, with_count(base, valley::kRows + 1),
       " Datafile indicates " + std::to_string(valley::kRows + 1) + " nodes; the file holds at most " +
           std::to_string(valley::kRows)},
  };
  const std::string input = write_input("DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = " + out("reach") +
                                        "\nPOUR POINT LIST:\n101, 11\n102, 12\nEND LIST:\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.file("NodeNet_t.dat"));
    kestrand::testing::write_binary_file(dir.file("basenode_t.dat"), c.netFile ? base : c.bytes);
    if (c.netFile) kestrand::testing::write_binary_file(dir.file("NodeNet_t.dat"), c.bytes);
    const kestrand::testing::CommandResult r = kestrand::testing::run_command(
        "ASAN_OPTIONS=max_allocation_size=1048576:allocator_may_return_null=0:exitcode=86:detect_leaks=0 " +
        std::string(WATERSHED_EXE) + " " + input + " </dev/null");
    EXPECT_EQ(r.status, 1) << r.output;
    const std::vector<std::string> lines = kestrand::testing::split_lines(r.output);
    const std::string file = " FILE: " + data_path() + (c.netFile ? "NodeNet_t.dat" : "BaseNode_t.dat");
    const auto at = std::find(lines.begin(), lines.end(), file);
    ASSERT_NE(at, lines.end()) << r.output;
    ASSERT_NE(at + 1, lines.end()) << r.output;
    EXPECT_EQ(*(at + 1), c.line) << r.output;
    EXPECT_FALSE(std::filesystem::exists(out("reach.flt")));
  }
}

}  // namespace
}  // namespace kestrand::watershed::testing
