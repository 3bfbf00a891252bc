// The water-region walk and region fill of the older DEM class's water-mask flattening
// (`TraceWaterRegion`, `fillpoly`): the 2013 build's routines over the older DEM, whose elevations
// are read through `elevationColRow`. The host flattening is not built here: its mask, region record
// and window grids are passed explicitly. Columns and rows 1-based, row 1 northern.
#pragma once

#include <cstdint>

#include "variants/build2013/water_regions.h"
#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

using build2013::WaterRegion;

// Walks the shore cells (-2) 8-connected to (col, row) depth first in D8 order, giving them -|r|,
// counting them, widening `region`'s box and choosing its outlet (see build2013's
// `trace_water_region`; a neighbour whose elevation is the elevation grid's nodata counts as an
// edge). The mask holds the codes of the flattening (0 land, -1 water, -2 shore, -r / +r region r)
// on the DEM's frame. Reports nothing.
void TraceWaterRegion(DEM_TYPE& dem, I4GRID_TYPE& mask, WaterRegion& region, int col, int row,
                      std::int32_t r);

// Paints region r from (col, row) into the window grids `maskElev` and `flowDist` (the region's box,
// cells 0.0) and the mask (-1 becomes +r, -2 becomes -r), breadth first. A front that cannot be
// allocated is reported at once under "FlattenWatermask in DEM_Module" and ends the fill.
void fillpoly(DEM_TYPE& dem, I4GRID_TYPE& mask, const WaterRegion& region, R4GRID_TYPE& maskElev,
              R4GRID_TYPE& flowDist, int col, int row, std::int32_t r);

}  // namespace kestrand::oldclass
