// The contributing-area stage of the accumulation: the area of every cell over the D-infinity
// directions, walked upslope from each cell not yet reached with one explicit stack, and the
// channel cells it marks on the way. Areas in cells; columns and rows 1-based, row 1 northern; a
// stack that cannot grow is reported ("dparea1_con in DEM_module", code 200) and ends that walk.
#pragma once

#include "dem/flow_links.h"
#include "dem/plan_curvature_source.h"
#include "grid/grid.h"

namespace kestrand {

// The accumulation stage: `accum` (0.0 everywhere except nodata where `aspect` has its nodata) gets
// the contributing area of every cell over the D-infinity directions, walked from each cell still
// at 0.0 in row order with one explicit stack in the order of the recursive walk. A kept candidate
// whose area reaches its threshold becomes a channel cell (-0.1 in `checkGrid`); a channel cell
// passes its whole area to one receiver (-0.2, its angle in `aspect` turned to point exactly at it,
// which becomes a channel cell in turn) and is marked -0.3 when its area goes to its other receiver.
// Grids in memory are walked with one byte a cell made from the angles first: which neighbours can
// drain into each cell. Peak memory: 16 bytes per cell of the deepest walk.
void contributing_area_stage(R8GRID_TYPE& accum, R4GRID_TYPE& checkGrid, R4GRID_TYPE& aspect,
                             const R4GRID_TYPE& plan);

namespace flow_accumulation {

// The contributing-area walks from every cell not yet reached, in row order; straight in memory
// where the three grids are there on one frame, with the inflow links of the angles (`links`, made
// here when empty; when given, of the angles as they are now).
void area_walks(R8GRID_TYPE& accum, R4GRID_TYPE& checkGrid, R4GRID_TYPE& aspect, PlanSource& plan,
                LinkBytes& links);

}  // namespace flow_accumulation

}  // namespace kestrand
