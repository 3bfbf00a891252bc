// D8 basin delineation: paints a pour point's cell and every cell whose D8 path leads to it with
// one value in a caller's 4-byte integer grid on the DEM frame; other cells keep what they hold.
// Columns and rows are 1-based, row 1 the northern row; map coordinates in the DEM's units.
// Failures: the DEM's `status` -1, the basin grid unchanged, and a report printed at once under
// "delineateBasinD8 in DEM_module".
#pragma once

#include <cstdint>
#include <optional>

#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;

// The smallest and largest column and row among the pour point and the painted cells.
struct BasinExtent {
  int colMin = 0;
  int colMax = 0;
  int rowMin = 0;
  int rowMax = 0;
};

// Paints the basin of the pour point given as map `x` and `y` or, without `x`, as `col` and
// `row`, with `value`. The DEM's `D8` layer is obtained with `GetD8` when absent. With `extent`
// the basin's bounds come back in it. A D8 path that cycles through the pour point fails.
// Peak memory: the stack of cells still to visit, at most 8 bytes per basin cell.
void delineateBasinD8(DEM_TYPE& dem, I4GRID_TYPE& basin, std::int32_t value, std::optional<double> x,
                      std::optional<double> y, std::optional<int> col = std::nullopt,
                      std::optional<int> row = std::nullopt, BasinExtent* extent = nullptr);

}  // namespace kestrand
