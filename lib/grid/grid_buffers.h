// Buffering of 4-byte integer grids: every cell holding exactly 0 within a circle of a given radius
// (map units) around a cell holding more than 0 takes a given value. The circle is centred on cell
// centres and tested in whole cells (column and row offsets). Failures are printed reports; the
// status word is left to the access switches of a scratch-file grid.
#pragma once

#include <cstdint>

#include "grid/grid.h"

namespace kestrand {

// Grows the positive cells by `radius` (map units): new buffer cells hold `value`. A positive value
// also turns every cell that held -value into value; a value of 0 changes nothing. A grid without a
// cell above 0 is refused ("Grid has no values greater than zero").
void buffer(I4GRID_TYPE& grid, double radius, std::int32_t value);

}  // namespace kestrand
