// `GetDir` of the older DEM class: the DEM's flow-angle layer as a grid of 16-bit direction codes,
// one power of two per neighbour (east 1, south-east 2, south 4, south-west 8, west 16, north-west
// 32, north 64, north-east 128), -1 where a cell has no direction. Rows 1-based, row 1 northern.
// Failures: the DEM's `status` -1 and a report printed at once under "GetDir in DEM_module".
#pragma once

#include <cstdint>

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// The code of a flow angle (radians clockwise from north): the octant nearest the angle; -1 for a
// negative or not-a-number angle and for one above 2*pi + pi/8, beyond the octant table.
std::int16_t direction_code(float angle);

// Fills `dir` (replaced when it exists; the DEM's frame and nodata) row by row from the flow-angle
// layer, read with `GetAspect` when absent and released again afterwards. A grid without any
// direction is reported ("Dir is all nodata") and is no failure. Peak memory: `dir` (2 bytes per
// cell) and one row of each kind; the flow-angle layer while it is loaded here.
void GetDir(DEM_TYPE& dem, I2GRID_TYPE& dir);

}  // namespace kestrand::oldclass
