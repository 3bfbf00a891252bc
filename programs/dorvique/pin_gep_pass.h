// Dorvique's PIN and GEP grids from the neighbours' flow angles: PIN is the share of the eight
// neighbours' flow directed into a cell (0 to 8), GEP = PIN x gradient / Bcontour capped at MAX
// VALUE (0 on cells at most MIN SLOPE steep and on masked channel-node cells). Columns and rows are
// 1-based, row 1 northern; angles in radians clockwise from north. Nothing here fails.
#pragma once

#include "dem/dem.h"
#include "dorvique/derived_grids.h"
#include "dorvique/grid_requests.h"

namespace kestrand::dorvique {

// The share (0..1) of neighbour k's flow (k in D8 order: 1 east ... 8 south-east) that enters the
// centre cell when that neighbour's flow angle is `angle`: 1 on the angle that points straight at
// the centre, falling linearly to 0 at 45 degrees off; 0 for a negative or not-a-number angle.
float neighbour_inflow_share(int k, float angle);

// Fills `grids.PIN` and, when the GEP flag is set, `grids.GEP` on every valid DEM cell (elevation
// not the elevation grid's nodata value; once the elevations are released, the cells kept in
// `grids.valid`). Reads `grids.Ainf`, `dem.grad`, `dem.bcon` and the mask; with the channel-node
// mask it also sets `dem.bcon` to 1.0 at masked cells. One pass; the grids read must have been
// created by the surface-metric phase. PIN and GEP go to their grids when these exist and to their
// streams (`streams`) row by row; Bcontour goes to its stream here when this pass changes it.
// Peak memory: a row per streamed grid beside the grids read.
void PinPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
              DorviqueStreams* streams = nullptr);

}  // namespace kestrand::dorvique
