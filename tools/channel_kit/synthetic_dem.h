// Synthetic DEMs for the channel kit and the tests: a V-shaped valley (a floor of known width falling
// southward between two planar side slopes) with its exact elevations and flow angles, and a
// writer of any such layer as a float raster (.flt with an ESRI-style .hdr). Cells are stored
// columns fastest, row 1 (the northern row) first; lengths in metres; flow angles in radians
// clockwise from north (0 north, pi/2 east, pi south).
#pragma once

#include <string>
#include <vector>

namespace kestrand::channel_kit {

// The shape of a V-shaped valley, shared by every test that needs one: the DEM writers here, the
// in-memory channel network of the tests' v_valley_network.h and the V-valley channel kit
// (v_valley_kit.h).
// The grid holds `valleys` valleys side by side, west to east, each `ncols` columns wide. Each
// valley's floor is the band of `floorCells` columns in its middle (starting at its column
// (ncols - floorCells) / 2 + 1); every cell falls `downSlope` metres per metre toward the south, and
// a side cell k columns away from the floor stands `sideSlope` x k x cellsize above the floor cell
// of its row. The channel on the floor has the stated width and depth (for the node lists laid on
// it).
struct VValley {
  int ncols = 41;  // columns of one valley
  int nrows = 60;
  double cellsize = 10.0;
  double xll = 0.0;
  double yll = 0.0;
  double sideSlope = 0.2;
  double downSlope = 0.02;
  int floorCells = 1;
  double floorElevation = 100.0;  // the floor in the southern row
  int valleys = 1;
  double channelWidth = 5.0;  // metres
  double channelDepth = 1.0;  // metres

  int grid_cols() const { return valleys * ncols; }
  // The first and last floor column and the channel column (the floor's middle) of valley v
  // (0-based, west to east).
  int floor_first(int v = 0) const { return v * ncols + (ncols - floorCells) / 2 + 1; }
  int floor_last(int v = 0) const { return floor_first(v) + floorCells - 1; }
  int channel_col(int v = 0) const { return floor_first(v) + (floorCells - 1) / 2; }
  // Columns between cell (c, r) and its valley's floor (0 on the floor).
  int cols_from_floor(int c) const {
    const int v = (c - 1) / ncols;
    return c < floor_first(v) ? floor_first(v) - c : (c > floor_last(v) ? c - floor_last(v) : 0);
  }
  // The exact elevation of cell (c, r), in real32 as the DEM holds it.
  float elevation(int c, int r) const {
    const double floor = floorElevation + downSlope * cellsize * (nrows - r);
    return static_cast<float>(floor + sideSlope * cellsize * cols_from_floor(c));
  }
  // The analytic valley-floor width (metres, between the centres of the outermost cells) at
  // `height` metres above the floor: the floor band plus both sides up to that height.
  double floor_width(double height) const { return (floorCells - 1) * cellsize + 2.0 * height / sideSlope; }
  // The same at a step height given in channel depths, and at each of a list of such steps.
  double floor_width_at_step(double depths) const { return floor_width(depths * channelDepth); }
  std::vector<double> floor_widths_at_steps(const std::vector<double>& depths) const {
    std::vector<double> w;
    for (double d : depths) w.push_back(floor_width_at_step(d));
    return w;
  }
};

// The step heights (channel depths) of the valley-width measurement's default list.
inline const std::vector<double> kDefaultValleySteps{0.0, 0.5, 1.0,  1.5,  2.0,  3.0,  4.0,  5.0,
                                                     6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0};

// One synthetic DEM: its frame and layers.
struct SyntheticDem {
  int ncols = 0;
  int nrows = 0;
  double cellsize = 0.0;
  double xll = 0.0;
  double yll = 0.0;
  std::vector<float> elev;  // elevations
  std::vector<float> ang;   // flow angles: steepest descent of the surface at each cell
  // The first and last column of the floor (of the westernmost valley).
  int floorFirst = 0;
  int floorLast = 0;

  size_t index(int col, int row) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(col - 1);
  }
};

// The valleys of `v`: floor cells flow south (pi); western side cells flow east with the valley's
// southward fall (atan2(sideSlope, -downSlope), just above pi/2), eastern ones west (just below
// 3*pi/2). Throws std::invalid_argument for a floor wider than a valley or a size below 1.
SyntheticDem make_v_valley(const VValley& v);

// Writes base.flt and base.hdr (throwing std::runtime_error naming a file it cannot write, kit_file.h)
// holding `values` (one per cell of `dem`) on the frame of `dem`.
void write_layer_flt(const std::string& base, const SyntheticDem& dem, const std::vector<float>& values,
                     double nodata = -9999.0);

}  // namespace kestrand::channel_kit
