// Test helpers of Dorvique: a data folder with a DEM written from rows, keyword files, in-process
// runs with the console captured, and the cells of an output raster.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dorvique/dorvique.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::dorvique::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;

// A plane z = slope * x on an n x n grid with lower-left corner (0, 0) (x of a cell is its west edge).
inline std::vector<std::vector<float>> plane_rows(int n, double cellsize, double dzdx, double dzdy = 0.0) {
  std::vector<std::vector<float>> rows(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(n)));
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c)
      rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] =
          static_cast<float>(100.0 + dzdx * (c - 1) * cellsize + dzdy * (n - r) * cellsize);
  return rows;
}

// The "size" and "geoTransform" arrays of `gdalinfo -json` output, or "" when either is missing.
inline std::string json_frame(const std::string& json) {
  std::string frame;
  for (const char* key : {"\"size\":[", "\"geoTransform\":["}) {
    const size_t at = json.find(key);
    if (at == std::string::npos) return "";
    const size_t end = json.find(']', at);
    if (end == std::string::npos) return "";
    frame += json.substr(at, end - at + 1);
  }
  return frame;
}

// The cell values of AAIGrid text (`gdal_translate -of AAIGrid`): the header lines (a word and a
// value each) passed over, then the cells, northern row first.
inline std::vector<double> aaigrid_values(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  std::vector<double> values;
  while (in >> word) {
    if (std::isalpha(static_cast<unsigned char>(word[0]))) {
      in >> word;
      continue;
    }
    values.push_back(std::strtod(word.c_str(), nullptr));
  }
  return values;
}

class DorviqueRunTest : public ::testing::Test {
 public:
  // The cells of a ".flt" written by the run, northern row first.
  static std::vector<float> read_cells(const std::string& base) {
    const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
    std::vector<float> cells(bytes.size() / 4);
    if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
    return cells;
  }

 protected:
  TempDir dir;

  std::string data_path() const { return dir.path() + "/"; }
  std::string out(const std::string& name) const { return dir.file(name); }

  void write_dem(const std::vector<std::vector<float>>& rows, double cellsize, const std::string& id = "t",
                 double nodata = -9999.0) {
    kestrand::testing::write_tiny_flt(dir.file("elev_" + id), rows, 0.0, 0.0, cellsize, nodata);
  }
  // A keyword file with the data directory and DEM ID "t" first, then `body`.
  std::string write_input(const std::string& body, const std::string& name = "in.txt") {
    const std::string path = dir.file(name);
    kestrand::testing::write_text_file(path, "DATA DIRECTORY: " + data_path() + "\nDEM ID: t\n" + body);
    return path;
  }
  // Runs Dorvique in-process; the exit status main would give.
  int run_with(const std::vector<std::string>& args) {
    return run_main([&] { return run(args, console()); });
  }
  static bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

}  // namespace kestrand::dorvique::testing
