/*
 * Adds a depth grid to the elevations or subtracts it in one shared row loop, where only the sign
 * differs between lowering and raising.
 */
#include "variants/oldclass/channel_depth.h"

#include <algorithm>
#include <vector>

#include "grid/grid_access.h"

namespace kestrand::oldclass {

namespace {

void apply_depths(DEM_TYPE& dem, R4GRID_TYPE& chan, float sign) {
  R4GRID_TYPE& elev = dem.elev;
  const float nodata = elev.nodata;
  // The smaller extent of the two grids bounds the loop, so neither row is read past its end.
  const int ncols = std::min(elev.ncols, chan.ncols);
  const int nrows = std::min(elev.nrows, chan.nrows);
  std::vector<float> z;
  std::vector<float> depth;
  // Scratch-file grids are read and written by rows.
  if (elev.onDisk) switch_records(elev, false, false);
  if (chan.onDisk) switch_records(chan, false, false);
  for (int r = 1; r <= nrows; ++r) {
    float* zr = nullptr;
    const float* dr = nullptr;
    if (elev.onDisk) {
      kestrand::ExtractR4Row(elev, r, z);
      zr = z.data();
    } else {
      zr = elev.rowData(r);
    }
    if (chan.onDisk) {
      kestrand::ExtractR4Row(chan, r, depth);
      dr = depth.data();
    } else {
      dr = chan.rowData(r);
    }
    // A zero or negative depth leaves the cell alone; elevation 10 with depth 2 becomes 8 for sign
    // -1 and 10 again for sign 1.
    for (int c = 0; c < ncols; ++c)
      if (dr[c] > 0.0f && zr[c] > nodata) zr[c] += sign * dr[c];
    // A scratch-file row is a copy in z, so its changes are lost unless written back; in memory zr
    // points into the grid itself.
    if (elev.onDisk) elev.SetR4row(r, z);
  }
}

}  // namespace

void LowerElev(DEM_TYPE& dem, R4GRID_TYPE& chan) {
  apply_depths(dem, chan, -1.0f);
}
void RaiseElev(DEM_TYPE& dem, R4GRID_TYPE& chan) {
  apply_depths(dem, chan, 1.0f);
}

}  // namespace kestrand::oldclass
