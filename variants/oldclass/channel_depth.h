// Digging a channel-depth grid into the older DEM's elevations and restoring them afterwards
// (`LowerElev`, `RaiseElev` of the older flow-direction set-up, whose DEM and depth grid `chan` are
// passed explicitly). Row by row over the whole grid; a cell changes only where its depth is
// positive and its elevation above the elevation grid's nodata. Report nothing. Peak memory: two
// rows (none for grids in memory).
#pragma once

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// Elevation - depth, and elevation + depth; `chan` has the DEM's columns and rows, the elevation
// grid is loaded. Lowering and then raising an unchanged DEM gives back each elevation to within
// 32-bit rounding; a cell whose dug elevation is at or below nodata is not raised back.
void LowerElev(DEM_TYPE& dem, R4GRID_TYPE& chan);
void RaiseElev(DEM_TYPE& dem, R4GRID_TYPE& chan);

}  // namespace kestrand::oldclass
