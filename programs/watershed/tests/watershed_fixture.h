// Test helpers of the watershed program: a data folder holding the synthetic V-valley (elevations,
// flow angles, contributing area, base nodes, node list and reach shapefile), keyword files,
// in-process runs with the console captured, the cells of the basin raster, and the reference
// basins traced in the test from the flow-angle layer.
//
// The valley (15 x 20 cells of 10 m, lower-left corner (0, 0)): the floor is column 8 and runs
// south, leaving the grid at (8, 20); side cells flow into the floor cell of their own row.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorvique/tests/valley_fixture.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "watershed/watershed.h"

namespace kestrand::watershed::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
namespace valley = kestrand::dorvique::testing::valley;

// The map coordinates of the centre of valley cell (col, row).
inline double centre_x(int col) { return valley::kCell * (col - 1) + valley::kCell / 2.0; }
inline double centre_y(int row) { return valley::kCell * (valley::kRows - row) + valley::kCell / 2.0; }

// The cells whose D8 path (traced from the valley's flow angles) reaches (col, row), the cell itself
// included: true at the flat index of each.
inline std::vector<bool> draining_to(int col, int row) {
  const std::vector<int> codes = valley::codes_from_angles(valley::dem().ang);
  std::vector<bool> in(codes.size(), false);
  for (int r = 1; r <= valley::kRows; ++r) {
    for (int c = 1; c <= valley::kCols; ++c) {
      int cc = c, rr = r;
      for (int guard = 0; guard <= valley::kCols * valley::kRows; ++guard) {
        if (cc == col && rr == row) {
          in[valley::at(c, r)] = true;
          break;
        }
        if (!valley::step(codes[valley::at(cc, rr)], cc, rr)) break;
      }
    }
  }
  return in;
}

class WatershedRunTest : public ::testing::Test {
 public:
  // The cells of a ".flt" written by the run, northern row first.
  static std::vector<float> read_cells(const std::string& base) {
    const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
    std::vector<float> cells(bytes.size() / 4);
    if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
    return cells;
  }
  static bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

 protected:
  TempDir dir;

  void SetUp() override {
    valley::write_valley(dir.path());
    write_reaches();
  }

  std::string data_path() const { return dir.path() + "/"; }
  std::string out(const std::string& name) const { return dir.file(name); }

  // Builds the node list (NodeNet_t.dat) and writes the reach shapefile "reach_t": a reach on the
  // lower half of the channel with the first ID and, given a second ID, one on the upper half.
  void write_reaches(const std::vector<std::int32_t>& ids = {valley::kLowerMain, valley::kUpperMain}) {
    CHANNELNODELIST_TYPE list;
    valley::build_nodes(dir.path(), list);
    ASSERT_EQ(list.status, 0);
    std::vector<kestrand::testing::ReachLine> lines =
        valley::reach_lines(list, {valley::kLowerMain, valley::kUpperMain});
    lines.resize(ids.size(), lines.front());
    for (size_t k = 0; k < lines.size(); ++k) lines[k].id = ids[k];
    if (lines.size() > 1) lines[1].down = ids[0];
    kestrand::testing::ReachFields fields;
    fields.id("ID").with_down();
    kestrand::testing::write_reach_shapefile(dir.file("reach_t"), lines, fields);
  }
  // A keyword file with the data directory, DEM ID "t" and the reach shapefile first, then `body`.
  std::string write_input(const std::string& body, const std::string& name = "in.txt") {
    const std::string path = dir.file(name);
    kestrand::testing::write_text_file(path, "DATA DIRECTORY: " + data_path() + "\nDEM ID: t\n" +
                                                 "INPUT REACH SHAPEFILE: " + dir.file("reach_t") + "\n" + body);
    return path;
  }
  // Runs the program in-process; the exit status main would give.
  int run_with(const std::vector<std::string>& args) {
    return run_main([&] { return run(args, console()); });
  }
};

}  // namespace kestrand::watershed::testing
