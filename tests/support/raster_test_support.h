// Helpers of the raster file tests: grids filled from a table of rows and the numbers GDAL reports
// (gdalinfo -json fields and AAIGrid text); raw file contents come from access_test_support.h.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "tests/support/access_test_support.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

// Fills `g` (already created, in memory or on disk) with `rows`, northern row first.
template <typename T>
void fill_rows(GridT<T>& g, const std::vector<std::vector<T>>& rows) {
  ASSERT_EQ(static_cast<int>(rows.size()), g.nrows);
  for (int r = 1; r <= g.nrows; ++r) {
    const std::vector<T>& row = rows[static_cast<size_t>(r - 1)];
    ASSERT_EQ(static_cast<int>(row.size()), g.ncols);
    if (g.onDisk) {
      if (!g.rowAccess) g.setRowAccess();
      ASSERT_TRUE(g.writeRowRecord(r, row.data()));
    } else {
      std::copy(row.begin(), row.end(), g.rowData(r));
    }
  }
}

// Creates an in-memory grid of `rows` on the frame (xmin, ymin, cs).
template <typename T>
void grid_of(GridT<T>& g, const std::vector<std::vector<T>>& rows, double xmin = 0.0, double ymin = 0.0,
             double cs = 10.0, bool onDisk = false) {
  CreateGridOptions o =
      frame_options(static_cast<int>(rows.at(0).size()), static_cast<int>(rows.size()), xmin, ymin, cs);
  o.onDisk = onDisk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  fill_rows(g, rows);
}

template <typename T>
std::vector<T> flat(const std::vector<std::vector<T>>& rows) {
  std::vector<T> out;
  for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// The numbers of a JSON array field ("size", "geoTransform") of gdalinfo -json output.
inline std::vector<double> json_array(const std::string& json, const std::string& key) {
  std::vector<double> out;
  size_t p = json.find("\"" + key + "\":[");
  if (p == std::string::npos) return out;
  p = json.find('[', p) + 1;
  const size_t end = json.find(']', p);
  std::string body = json.substr(p, end - p);
  for (char& c : body)
    if (c == ',') c = ' ';
  std::istringstream in(body);
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

// A number field ("minimum", "noDataValue") of gdalinfo -json output; NaN when absent.
inline double json_number(const std::string& json, const std::string& key) {
  size_t p = json.find("\"" + key + "\":");
  if (p == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + p + key.size() + 3, nullptr);
}

// A raster as GDAL's AAIGrid text gives it.
struct AaiGrid {
  int ncols = 0, nrows = 0;
  double xll = 0, yll = 0, cellsize = 0;
  std::vector<double> values;  // northern row first
};

inline AaiGrid read_with_gdal(const std::string& path) {
  AaiGrid g;
  CommandResult r = gdal_aaigrid(path);
  EXPECT_EQ(r.status, 0) << r.output;
  std::istringstream in(r.output);
  std::string key;
  for (int i = 0; i < 5; ++i) {
    in >> key;
    if (key == "ncols")
      in >> g.ncols;
    else if (key == "nrows")
      in >> g.nrows;
    else if (key == "xllcorner")
      in >> g.xll;
    else if (key == "yllcorner")
      in >> g.yll;
    else if (key == "cellsize")
      in >> g.cellsize;
  }
  std::string word;
  while (in >> word) {
    if (word == "NODATA_value") {
      in >> word;
      continue;
    }
    g.values.push_back(std::strtod(word.c_str(), nullptr));
  }
  return g;
}

}  // namespace kestrand::testing
