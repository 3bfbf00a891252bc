// Arithmetic between two real grids: new grids holding the cell-by-cell product (4- and 8-byte
// reals) or quotient, and in-place difference, sum and product of 4-byte grids. Grids of equal
// column and row counts are paired by position (1-based column, row); in-place operations on grids
// of other sizes pair cells by map coordinates. Nodata cells take no part. Failures are printed reports
// (status -1 where noted).
#pragma once

#include "grid/grid.h"

namespace kestrand {

// A new grid with the first input's frame and nodata -9999.0: first * second where both cells are
// valid, else -9999.0. Inputs of other dimensions (or without cells) give a grid without cells.
// A scratch-file input is read by whole rows in whichever access mode it is.
R4GRID_TYPE MultiplyR4Grids(R4GRID_TYPE& first, R4GRID_TYPE& second);
// The same for first / second; a zero divisor (also -0.0) gives -9999.0.
R4GRID_TYPE DivideR4Grids(R4GRID_TYPE& first, R4GRID_TYPE& second);
// The 8-byte product: the first input's frame and nodata value in the header, first * second where
// neither cell is its own grid's nodata (the 4-byte value widened, compared exactly), -9999 in every
// other cell whatever the header's nodata. A failure is reported at once and leaves status -1 on
// the returned grid (without cells when the inputs differ in size or have none).
R8GRID_TYPE MultiplyR8Grids(R8GRID_TYPE& first, R8GRID_TYPE& second);

// self = self op other where both cells are valid; `other` is never changed.
void SubtractGridFromR4(R4GRID_TYPE& self, R4GRID_TYPE& other);
void AddGridToR4(R4GRID_TYPE& self, R4GRID_TYPE& other);
void MultiplyByGridR4(R4GRID_TYPE& self, R4GRID_TYPE& other);

}  // namespace kestrand
