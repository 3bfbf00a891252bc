// The 2013 build's water-mask flattening (`FlattenWatermask`): every water body of a mask raster
// is conditioned in the DEM's elevation layer: an outlet on its shore, the flow distance of each
// water cell from the outlet through the body, elevations floored at 0.01 and then, from the
// farthest cell to the nearest, each cell given the lowest positive value of its 3 x 3 window;
// optionally the cells near each body's centre line are lowered. The layer is written as
// path + "flattened_" + DEM ID. Columns and rows 1-based, row 1 northern; lengths in metres,
// distances in cells. Failures: the DEM's `status` -1 and a report printed at once under
// "FlattenWatermask in DEM_Module".
#pragma once

#include <optional>
#include <string_view>

#include "dem/dem.h"
#include "grid/grid.h"
#include "variants/build2013/water_regions.h"

namespace kestrand::build2013 {

// The mask is read from `maskFile` (values of 1 or more are water; 0, negative values and nodata
// are land) and must have the elevation layer's columns and rows ("mask size differs from DEM"
// otherwise); the elevation layer is read with `GetElev` when it is not loaded. Water bodies are
// numbered 3, 4, ... in row-major order of their first shore cell; a body whose walked shore has
// fewer than 6 cells is left as it is. With `carveChannel` true the cells within reach of a body's
// centre line (the crest of the distance to the shore, within 250 m) are lowered by 1 to 3. The
// layer keeps the conditioned elevations, also when the final write fails. Peak memory: the mask
// (4 bytes per DEM cell) and, per body, 8 bytes per cell of its bounding box (24 when carving), plus
// the lists of cells whose flow distance dropped.
void FlattenWatermask(DEM_TYPE& dem, std::string_view maskFile,
                      std::optional<bool> carveChannel = std::nullopt);

// The walk and the fill of one region on a mask and an elevation layer of the shared types (the
// elevation grid's nodata marks cells without elevation); the window grids cover the region's box.
// The walk's stack lives for the call (the flattening keeps one for all its regions). Both report
// nothing; the fill is false when its fronts could not be allocated.
void TraceWaterRegion(I4GRID_TYPE& mask, R4GRID_TYPE& elev, WaterRegion& region, int col, int row,
                      std::int32_t regionID);
bool fillpoly(I4GRID_TYPE& mask, R4GRID_TYPE& elev, const WaterRegion& region, R4GRID_TYPE& maskElev,
              R4GRID_TYPE& flowDist, int col, int row, std::int32_t regionID);

}  // namespace kestrand::build2013
