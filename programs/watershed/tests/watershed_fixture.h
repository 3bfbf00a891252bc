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

#include "dem/d8.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/valley_fixture.h"
#include "watershed/watershed.h"

namespace kestrand::watershed::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
namespace valley = kestrand::testing::valley;

// The map coordinates of the centre of valley cell (col, row).
inline double centre_x(int col) {
  return valley::kCell * (col - 1) + valley::kCell / 2.0;
}
inline double centre_y(int row) {
  return valley::kCell * (valley::kRows - row) + valley::kCell / 2.0;
}

// The cells of an ncols x nrows grid (northern row first) whose D8 path, followed through `codes`
// (1 east ... 8 south-east, as the flow-angle layer gives them), reaches (col, row), that cell
// included: true at the flat index of each. Written here, apart from the program, as the reference.
inline std::vector<bool> draining_to(const std::vector<int>& codes, int ncols, int nrows, int col, int row) {
  enum : char { unknown, yes, no, onPath };
  std::vector<char> state(codes.size(), unknown);
  const size_t target = static_cast<size_t>(row - 1) * ncols + static_cast<size_t>(col - 1);
  state[target] = yes;
  std::vector<size_t> path;
  for (size_t start = 0; start < codes.size(); ++start) {
    path.clear();
    size_t k = start;
    char result = no;
    for (;;) {
      if (state[k] == yes || state[k] == no) {
        result = state[k];
        break;
      }
      if (state[k] == onPath) break;  // a cycle that misses the target
      state[k] = onPath;
      path.push_back(k);
      const int code = codes[k];
      if (code < 1 || code > 8) break;
      const int c = static_cast<int>(k % ncols) + 1 + kD8ColStep[static_cast<size_t>(code)];
      const int r = static_cast<int>(k / ncols) + 1 + kD8RowStep[static_cast<size_t>(code)];
      if (c < 1 || c > ncols || r < 1 || r > nrows) break;
      k = static_cast<size_t>(r - 1) * ncols + static_cast<size_t>(c - 1);
    }
    for (size_t p : path) state[p] = result;
  }
  std::vector<bool> in(codes.size());
  for (size_t k = 0; k < codes.size(); ++k) in[k] = state[k] == yes;
  return in;
}

// The same on the valley, from its flow angles.
inline std::vector<bool> draining_to(int col, int row) {
  return draining_to(valley::codes_from_angles(valley::dem().ang), valley::kCols, valley::kRows, col, row);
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
                                                 "INPUT REACH SHAPEFILE: " + dir.file("reach_t") + "\n" +
                                                 body);
    return path;
  }
  // Runs the program in-process; the exit status main would give.
  int run_with(const std::vector<std::string>& args) {
    return run_main([&] { return run(args, console()); });
  }
};

}  // namespace kestrand::watershed::testing
