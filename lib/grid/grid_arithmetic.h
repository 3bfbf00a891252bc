// Arithmetic between two 4-byte real grids: new grids holding the cell-by-cell product or quotient,
// and in-place difference, sum and product. Grids of equal column and row counts are paired by
// position (1-based column, row); in-place operations on grids of other sizes pair cells by map
// coordinates. Nodata cells take no part. Failures are printed reports (status -1 where noted).
#pragma once

#include "grid/grid.h"

namespace kestrand {

// A new grid with the first input's frame and nodata -9999.0: first * second where both cells are
// valid, else -9999.0. Inputs of other dimensions (or without cells) give a grid without cells.
// A scratch-file input is read by whole rows in whichever access mode it is.
R4GRID_TYPE MultiplyR4Grids(R4GRID_TYPE& first, R4GRID_TYPE& second);
// The same for first / second; a zero divisor (also -0.0) gives -9999.0.
R4GRID_TYPE DivideR4Grids(R4GRID_TYPE& first, R4GRID_TYPE& second);

// self = self op other where both cells are valid; `other` is never changed.
void SubtractGridFromR4(R4GRID_TYPE& self, R4GRID_TYPE& other);
void AddGridToR4(R4GRID_TYPE& self, R4GRID_TYPE& other);
void MultiplyByGridR4(R4GRID_TYPE& self, R4GRID_TYPE& other);

}  // namespace kestrand
