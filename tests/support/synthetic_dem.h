// Synthetic DEM fixtures made by the tests: a V-shaped valley (a floor of known width falling
// southward between two planar side slopes) with its exact elevations and flow angles, and a
// writer of any such layer as a float raster (.flt with an ESRI-style .hdr). Cells are stored
// columns fastest, row 1 (the northern row) first; lengths in metres; flow angles in radians
// clockwise from north (0 north, pi/2 east, pi south).
#pragma once

#include <string>
#include <vector>

namespace kestrand::testing {

// The shape of a V-shaped valley. The floor is the band of `floorCells` columns in the middle of the
// grid (starting at column (ncols - floorCells) / 2 + 1); every cell falls `downSlope` metres per
// metre toward the south, and a side cell k columns away from the floor stands `sideSlope` x k x
// cellsize above the floor cell of its row.
struct VValley {
  int ncols = 41;
  int nrows = 60;
  double cellsize = 10.0;
  double xll = 0.0;
  double yll = 0.0;
  double sideSlope = 0.2;
  double downSlope = 0.02;
  int floorCells = 1;
  double floorElevation = 100.0;  // the floor in the southern row
};

// One synthetic DEM: its frame and layers.
struct SyntheticDem {
  int ncols = 0;
  int nrows = 0;
  double cellsize = 0.0;
  double xll = 0.0;
  double yll = 0.0;
  std::vector<float> elev;  // elevations
  std::vector<float> ang;   // flow angles: steepest descent of the surface at each cell
  // The first and last column of the floor.
  int floorFirst = 0;
  int floorLast = 0;

  size_t index(int col, int row) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(col - 1);
  }
};

// The valley of `v`: floor cells flow south (pi); western side cells flow east with the valley's
// southward fall (atan2(sideSlope, -downSlope), just above pi/2), eastern ones west (just below
// 3*pi/2). Throws std::invalid_argument for a floor wider than the grid or a size below 1.
SyntheticDem make_v_valley(const VValley& v);

// Writes base.flt and base.hdr holding `values` (one per cell of `dem`) on the frame of `dem`.
void write_layer_flt(const std::string& base, const SyntheticDem& dem, const std::vector<float>& values,
                     double nodata = -9999.0);

}  // namespace kestrand::testing
