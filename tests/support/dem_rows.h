// DEMs for tests written as rows of elevations, northern row first: the DEM's frame and its
// elevation grid (in memory or in a scratch file), filled and read back through the cell services
// so both storage forms are covered. Header-only: it links wherever the test links lib/dem.
// Failures: a GoogleTest assertion in the calling test.
#pragma once

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "dem/dem.h"
#include "grid/grid_access.h"

namespace kestrand::testing {

using ElevationRows = std::vector<std::vector<float>>;

struct DemRowsOptions {
  double cellsize = 10.0;
  double xmin = 0.0;
  double ymin = 0.0;
  // The elevation grid's own nodata value; unset, the grid takes the DEM's.
  std::optional<float> gridNodata = std::nullopt;
  bool onDisk = false;
};

// Frames `dem` on `rows` (every row as long as the first) and fills its elevation grid with them.
inline void dem_from_rows(DEM_TYPE& dem, const ElevationRows& rows, const DemRowsOptions& options = {}) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = static_cast<int>(rows[0].size());
  dem.SetHeader(ncols, nrows, options.xmin, options.ymin, options.cellsize);
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = options.gridNodata, .onDisk = options.onDisk});
  ASSERT_EQ(dem.elev.status, 0);
  if (options.onDisk) dem.elev.setCellAccess();
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) SetR4CellColRow(dem.elev, c, r, rows[r - 1][c - 1]);
}

// The cells of `g` as rows, northern row first.
inline ElevationRows rows_of(const R4GRID_TYPE& g) {
  ElevationRows out(static_cast<size_t>(g.nrows), std::vector<float>(static_cast<size_t>(g.ncols)));
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) out[r - 1][c - 1] = ExtractR4ValueColRow(g, c, r);
  return out;
}

}  // namespace kestrand::testing
