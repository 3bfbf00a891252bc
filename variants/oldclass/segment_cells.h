// `RasterizeSegment` of the older line rasterising: the cells of one line segment, from end cell to
// end cell, burnt into the host's integer grid (passed explicitly; the host `Rasterize` is not built
// here). Columns and rows 1-based, row 1 northern; coordinates in the grid's map units.
#pragma once

#include <cstdint>

#include "variants/oldclass/older_grids.h"

namespace kestrand::oldclass {

// Turns both ends into cells with the grid's `GetColRow`; an end outside the grid skips the segment
// (the grid's `status` is left -1, nothing drawn). Otherwise walks the major axis from one end cell
// to the other, one cell per column (per row for a steep segment, |drow| > |dcol|), the minor
// coordinate stepping when the error term turns negative, and writes `value` into each cell that
// lies in the grid and holds 0 (a cell drawn before keeps its value). Cell failures of a grid in a
// scratch file are reported by its accessors and the drawing goes on.
void RasterizeSegment(I4GRID_TYPE& grid, double x1, double y1, double x2, double y2, std::int32_t value);

}  // namespace kestrand::oldclass
