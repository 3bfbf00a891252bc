// Two grid operations of the road-runoff build: the cell nearest a map point (`NearestColRow`) and
// the copy of a block of one-byte values into a window of an I1 grid (`setWindowI1`). Columns and
// rows are 1-based, row 1 the northern row; coordinates in the grid's map units. `NearestColRow`
// reports nothing; `setWindowI1` fails only on a scratch-file grid whose cell access cannot be set
// ("setWindowI1 in Grid_Module", the grid's status left as the switch left it).
#pragma once

#include <cstdint>
#include <span>

#include "grid/grid.h"

namespace kestrand::roadbuild {

// The cell of (x, y) (`GetColRow`), moved one column east when the point lies half a cell or more
// east of the cell's lower-left corner and one row on (the next larger row number) when it lies
// half a cell or more north of it. Not clamped: the eastern half of the last column gives
// ncols + 1, the northern half of a cell gives the row below it, points off the grid keep what
// `GetColRow` gives, moved alike.
void NearestColRow(const GRID_HEADER& grid, double x, double y, int& col, int& row);

// Copies `values` into columns c1..c2 and rows r1..r2 of `grid`: the value of (c, r) stands at
// (c - c1) + (r - r1) x (c2 - c1 + 1). An empty window (c2 < c1 or r2 < r1) writes nothing. The
// window must lie inside the grid and `values` hold the whole window.
void setWindowI1(I1GRID_TYPE& grid, int c1, int c2, int r1, int r2, std::span<const std::int8_t> values);

}  // namespace kestrand::roadbuild
