// Helpers of the grid, cell-access, cell-operation, neighbourhood and raster tests: a scratch directory
// for the life of a test, grids made in memory or in a scratch file, their cells and the values of a
// binary file read back, the expected console lines of a report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "inputfile/utilities.h"
#include "platform/endian.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

enum class Storage { Memory, Disk };

inline std::string storage_name(const ::testing::TestParamInfo<Storage>& info) {
  return info.param == Storage::Memory ? "Memory" : "ScratchFile";
}

// Sets the run's scratch directory to a fresh temporary folder; resets it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    utilities_state().reset();
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir_.path() + "/");
    EXPECT_EQ(status, 0);
  }
  ~ScratchDir() { utilities_state().reset(); }
  // A file of the scratch directory (where scratch files are made).
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
};

// A grid that is destroyed (its scratch file deleted) at the end of the scope.
template <typename T>
struct OwnedGrid {
  GridT<T> g;
  OwnedGrid() = default;
  OwnedGrid(const OwnedGrid&) = delete;
  OwnedGrid& operator=(const OwnedGrid&) = delete;
  ~OwnedGrid() { DestroyGrid(g); }
};

// CreateGrid options of a frame of ncols x nrows cells of size `cs`, lower-left corner (xmin, ymin).
inline CreateGridOptions frame_options(int ncols, int nrows, double xmin = 0.0, double ymin = 0.0,
                                       double cs = 10.0) {
  CreateGridOptions o;
  o.ncols = ncols;
  o.nrows = nrows;
  o.xmin = xmin;
  o.ymin = ymin;
  o.cellsize = cs;
  return o;
}

// Creates `g` (ncols x nrows, lower-left (xmin, ymin), cell size `cs`) in memory or on disk, every
// cell `initial`; a disk grid starts in row access.
template <typename T>
void make_grid(GridT<T>& g, Storage storage, int ncols, int nrows, float initial = 0.0f,
               float nodata = -9999.0f, double xmin = 0.0, double ymin = 0.0, double cs = 10.0) {
  CreateGridOptions o = frame_options(ncols, nrows, xmin, ymin, cs);
  o.nodata = nodata;
  o.initialValue = initial;
  o.onDisk = storage == Storage::Disk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  ASSERT_EQ(g.onDisk, storage == Storage::Disk);
}

// Every cell of a grid, row 1 first, read from memory or from the scratch file's raw records.
template <typename T>
std::vector<T> all_cells(const GridT<T>& g) {
  if (!g.onDisk) return g.cells;
  std::vector<T> out(static_cast<size_t>(g.ncols) * static_cast<size_t>(g.nrows));
  for (int r = 1; r <= g.nrows; ++r)
    EXPECT_TRUE(g.readRowRecord(r, out.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(g.ncols)));
  return out;
}

// The values of a little-endian binary file (a raster's data file, a scratch file) of cells of type T.
template <typename T>
std::vector<T> file_values(const std::string& path) {
  const std::vector<unsigned char> bytes = read_binary_file(path);
  std::vector<T> out(bytes.size() / sizeof(T));
  for (size_t i = 0; i < out.size(); ++i) out[i] = get_le<T>(bytes.data() + i * sizeof(T));
  return out;
}

// The console lines of one report: an empty line, the routine line, then each message line.
inline std::vector<std::string> report_lines(const std::string& routine,
                                             const std::vector<std::string>& lines) {
  std::vector<std::string> out = {"", " ERROR: " + routine};
  for (const std::string& l : lines) out.push_back(" " + l);
  return out;
}

// Several reports one after another.
inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The interpolating getter by map coordinates in its plain form (GetColRow, GetXY and a checked read
// of each of the four cells) for in-memory grids: the reference of the inline form. `edgeRule` as
// in the library (R4 true, R8 false).
template <typename T>
T plain_interpolated(const GridT<T>& g, double x, double y, bool edgeRule) {
  const T nodata = static_cast<T>(g.nodata);
  if (x < g.xmin || x > g.xmax || y < g.ymin || y > g.ymax) return nodata;
  int col = 0, row = 0;
  g.GetColRow(x, y, col, row);
  if (!g.inside(col, row)) return nodata;
  auto cell = [&](int c, int r) { return g.inside(c, r) ? g.val(c, r) : nodata; };
  const T p = cell(col, row);
  double xc = 0.0, yc = 0.0;
  g.GetXY(col, row, xc, yc);
  const double dx = x - xc;
  const double dy = y - yc;
  if (std::fabs(dx) < 2.2250738585072014e-307 && std::fabs(dy) < 2.2250738585072014e-307) return p;
  if (edgeRule && (col == 1 || col == g.ncols || row == 1 || row == g.nrows)) return p;
  const T e = cell(col + 1, row);
  const T n = cell(col, row - 1);
  const T ne = cell(col + 1, row - 1);
  if (nodata >= std::min(std::min(p, e), std::min(n, ne))) return p > nodata ? p : nodata;
  const double fx = dx / g.cellsize;
  const double fy = dy / g.cellsize;
  const double v = static_cast<double>(p) * (1.0 - fx) * (1.0 - fy) +
                   static_cast<double>(e) * fx * (1.0 - fy) + static_cast<double>(n) * (1.0 - fx) * fy +
                   static_cast<double>(ne) * fx * fy;
  return static_cast<T>(v);
}

// A seeded random in-memory grid of at most 64 x 64 cells for comparing fast and plain forms: an
// odd frame (offset corner, one of several cell sizes), smooth values with nodata cells, a few
// cells below nodata and a few NaN cells.
template <typename T>
void make_random_grid(GridT<T>& g, std::mt19937& rng) {
  static constexpr double kSizes[] = {1.0, 10.0, 0.3, 30.0, 2.5, 0.001, 1234.5};
  const int nc = std::uniform_int_distribution<int>(1, 64)(rng);
  const int nr = std::uniform_int_distribution<int>(1, 64)(rng);
  const double cs = kSizes[std::uniform_int_distribution<int>(0, 6)(rng)];
  const double x0 = std::uniform_real_distribution<double>(-1e5, 1e5)(rng);
  const double y0 = std::uniform_real_distribution<double>(-1e5, 1e5)(rng);
  make_grid(g, Storage::Memory, nc, nr, 0.0f, -9999.0f, x0, y0, cs);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double nodataShare = u(rng) * 0.3;
  for (int r = 1; r <= nr; ++r)
    for (int c = 1; c <= nc; ++c) {
      const double k = u(rng);
      T v = static_cast<T>(100.0 * std::sin(0.3 * c) + 7.0 * r + 50.0 * u(rng));
      if (k < nodataShare)
        v = static_cast<T>(-9999.0);
      else if (k > 0.995)
        v = static_cast<T>(-1e5);
      else if (k > 0.99)
        v = std::numeric_limits<T>::quiet_NaN();
      g.val(c, r) = v;
    }
}

// Points to probe a grid with: random ones around and beyond the extent, the lower-left corners of
// cells (cell borders), points just either side of the borders and of the tolerance, the extent's
// own edges and the values next to them, and NaN.
inline std::vector<std::pair<double, double>> probe_points(const GRID_HEADER& g, std::mt19937& rng,
                                                           int randomCount) {
  std::vector<std::pair<double, double>> pts;
  const double cs = g.cellsize;
  std::uniform_real_distribution<double> ux(g.xmin - 2 * cs, g.xmax + 3 * cs);
  std::uniform_real_distribution<double> uy(g.ymin - 2 * cs, g.ymax + 3 * cs);
  for (int i = 0; i < randomCount; ++i) pts.emplace_back(ux(rng), uy(rng));
  std::uniform_int_distribution<int> ci(-1, g.ncols + 1);
  std::uniform_int_distribution<int> ri(-1, g.nrows + 1);
  static constexpr double kNudges[] = {0.0, 5e-6, -5e-6, 1e-5, -1e-5, 2e-5, -2e-5, 0.5};
  for (int i = 0; i < randomCount; ++i) {
    const double bx = g.xmin + ci(rng) * cs;
    const double by = g.ymin + ri(rng) * cs;
    const double nx = kNudges[std::uniform_int_distribution<int>(0, 7)(rng)];
    const double ny = kNudges[std::uniform_int_distribution<int>(0, 7)(rng)];
    pts.emplace_back(bx + nx * (nx == 0.5 ? cs : 1.0), by + ny * (ny == 0.5 ? cs : 1.0));
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {g.xmin, g.xmax, std::nextafter(g.xmin, -inf), std::nextafter(g.xmax, inf),
                   std::nextafter(g.xmax, -inf), g.xmax + cs})
    for (double y : {g.ymin, g.ymax, std::nextafter(g.ymin, -inf), std::nextafter(g.ymax, inf),
                     std::nextafter(g.ymax, -inf), g.ymax + cs})
      pts.emplace_back(x, y);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  pts.emplace_back(nan, g.ymin);
  pts.emplace_back(g.xmin, nan);
  return pts;
}

// Bit-for-bit equality of two values (NaN equals a NaN of the same bits).
template <typename T>
bool same_bits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace kestrand::testing
