// Weighted accumulation of a grid down the DEM's flow angles (`accumulator`) and the infilling of
// zero cells from their positive neighbours. Grids are addressed with the DEM's 1-based columns and
// rows (row 1 northern); flow angles in radians clockwise from north, negative where undefined.
// Failures: `accum.status` -1 and the lines printed at once through the caller's error list
// ("accumulator in DEM_Module"); success leaves `accum.status` 0.
#pragma once

#include <optional>

#include "grid/grid.h"
#include "inputfile/error_list.h"

namespace kestrand {

class DEM_TYPE;

// accum(cell) = ingrid(cell) when positive (else what accum holds) plus, from every upslope
// neighbour whose `ingrid` value is 0 or more and whose flow angle sends it a share u > 0,
// u x accum(neighbour). `ingrid` must cover the DEM frame, its cells in memory or in a scratch file
// (a DEM above the cell budget: scaled and masked by rows, infilled and walked through its cell
// access, with the same results); it is multiplied by `factor` when that is given and not 0, and its zero
// cells are infilled when `infill` is given (its value does not matter). A supplied in-memory `accum` of the
// DEM's dimensions is added to; otherwise `accum` is created with 0.0. `DA`, when given, is created anew and
// accumulates 1.0 per valid cell in the same proportions. The DEM's `aspect` layer is read from path + "ang_"
// + DEM ID when absent and stays loaded. The upslope walk keeps its own stack: no depth of flow path can
// overflow the call stack.
void accumulator(DEM_TYPE& dem, R4GRID_TYPE& ingrid, R4GRID_TYPE& accum, ErrorList& errorList,
                 std::optional<float> factor = std::nullopt, std::optional<bool> infill = std::nullopt,
                 R4GRID_TYPE* DA = nullptr);

// The passes of the infilling on an in-memory grid: in each pass every cell holding exactly 0
// takes the mean of the positive cells of its 3 x 3 block (inside the grid), computed from the
// values the previous pass left; passes end when one fills nothing. Runs by frontier (only cells
// next to a cell filled in the last pass are looked at again), which gives the same cells as
// whole-grid passes. Returns the number of passes that filled something.
int infill_zero_cells(R4GRID_TYPE& grid);

}  // namespace kestrand
