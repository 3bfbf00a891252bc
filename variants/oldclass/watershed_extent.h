// `watershed` of the older DEM class: the extent (smallest and largest column and row) of the
// cells that drain to a pour point under the flow angles of the DEM's flow-angle layer. Columns
// and rows 1-based, row 1 northern; x and y in the DEM's coordinates. Failures: `status` -1, a
// report printed at once under "watershed in DEM_module" and the extent arguments unchanged.
#pragma once

#include <optional>

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// The pour point is (x, y) when x is given (then y is needed), else (col, row). A neighbour n of a
// marked cell (south-first order S, SW, W, NW, N, NE, E, SE; inside the grid) drains into it when
// its angle lies strictly inside the window of width pi/2 centred on the direction from n to the
// cell (the southern neighbour's angles above pi taken less 2*pi) and its share of flow, 1 - |a -
// centre| / (pi/4) in 32 bits, is at least 1e-6. The marked set is every cell linked to the pour
// point by such steps; the walk keeps its own stack, so chains of any length are safe. A pour point
// outside the grid is reported by the mark ("Location outside of grid extent") and still enters the
// extent. Peak memory: 1 byte per DEM cell for the marks and 8 bytes per cell waiting on the stack.
void watershed(DEM_TYPE& dem, std::optional<double> x, std::optional<double> y, std::optional<int> col,
               std::optional<int> row, int& minCol, int& maxCol, int& minRow, int& maxRow);

}  // namespace kestrand::oldclass
