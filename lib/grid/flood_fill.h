// Flood fill of 4-byte integer grids: from a seed cell, the seed and every cell holding 0 that is
// joined to it through edge neighbours (east, north, west, south; never diagonals) take a value.
// Columns and rows are 1-based, row 1 the northern row. Neither fill recurses, so no region can
// overflow the stack. Failures are printed reports; the grid's status is the last cell store's.
#pragma once

#include <cstdint>

#include "grid/grid.h"

namespace kestrand {

// Breadth-first fill, front by front. Value 0 is refused ("Cannot use zero for flood fill").
void Flood_I4queue(I4GRID_TYPE& grid, int col, int row, std::int32_t value);
// Depth-first fill in the order of a recursive fill (east, north, west, south), kept on an explicit
// stack of one byte per level. Gives the same grid as `Flood_I4queue`; value 0 is refused too.
void Flood_I4recursive(I4GRID_TYPE& grid, int col, int row, std::int32_t value);

}  // namespace kestrand
