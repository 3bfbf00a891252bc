// Helpers of the older DEM class's tests: a DEM in a temporary data directory whose layer files
// are written from seeded values, and the console lines of one printed report.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass::test_support {

using Lines = std::vector<std::string>;

// The lines a printed report leaves on the console (trailing blanks stripped).
inline Lines report_lines(const std::string& routine, const Lines& rest) {
  Lines out{"", " ERROR: " + routine};
  for (const std::string& l : rest) out.push_back(" " + l);
  return out;
}

// A frame of `ncols` x `nrows` cells of 10 m at (1000, 2000) with no layer.
inline kestrand::testing::SyntheticDem frame(int ncols, int nrows) {
  kestrand::testing::SyntheticDem d;
  d.ncols = ncols;
  d.nrows = nrows;
  d.cellsize = 10.0;
  d.xll = 1000.0;
  d.yll = 2000.0;
  return d;
}

inline std::vector<float> seeded_values(size_t n, std::uint32_t seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

// Gives `dem` a frame of `ncols` x `nrows` cells of 10 m at (1000, 2000), no files.
inline void frame_dem(DEM_TYPE& dem, int ncols, int nrows) {
  dem.SetHeader(ncols, nrows, 1000.0, 2000.0, 10.0);
}

// Creates `grid` in memory on the DEM's frame holding `cells` (row 1 first, columns fastest).
inline void memory_layer(DEM_TYPE& dem, R4GRID_TYPE& grid, const std::vector<float>& cells) {
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(grid, o);
  if (!cells.empty()) grid.cells = cells;
}

// Points `dem` at `dir` with the ID "t" and reads the header of elev_t (which must exist).
inline void open_dem(DEM_TYPE& dem, const kestrand::testing::TempDir& dir, float radius = 10.0f) {
  dem.path = dir.path() + "/";
  dem.ID = "t";
  dem.radius = radius;
  dem.ReadHeader();
}

}  // namespace kestrand::oldclass::test_support
