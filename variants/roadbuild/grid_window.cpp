// The nearest cell of a map point and the one-byte window copy.
#include "variants/roadbuild/grid_window.h"

#include <algorithm>
#include <cassert>

#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand::roadbuild {

void NearestColRow(const GRID_HEADER& grid, double x, double y, int& col, int& row) {
  grid.GetColRow(x, y, col, row);
  double x0 = 0.0, y0 = 0.0;
  grid.GetXY(col, row, x0, y0);
  // Exactly half a cell already moves on: with cellsize 10 and x0 = 100, x = 105 gives the next
  // column and x = 104 does not.
  if ((x - x0) / grid.cellsize >= 0.5) ++col;
  if ((y - y0) / grid.cellsize >= 0.5) ++row;
}

void setWindowI1(I1GRID_TYPE& grid, int c1, int c2, int r1, int r2, std::span<const std::int8_t> values) {
  // Has to come before the width, since a negative count cast to size_t would become huge.
  if (c2 < c1 || r2 < r1) return;
  const size_t width = static_cast<size_t>(c2 - c1 + 1);
  assert(values.size() >= width * static_cast<size_t>(r2 - r1 + 1));
  if (!grid.onDisk) {
    for (int r = r1; r <= r2; ++r) {
      // With r1 = 4 and width 3, row 5 starts at values[3].
      const std::int8_t* from = values.data() + static_cast<size_t>(r - r1) * width;
      std::copy(from, from + width, grid.rowData(r) + (c1 - 1));
    }
    return;
  }
  // Only an on-disk grid gets here; access is set once, before the cell-by-cell writes.
  grid.setCellAccess();
  if (grid.status != 0) {
    report_now(1000, {.routine = "setWindowI1 in Grid_Module", .message = "setCellAccess failed"});
    return;
  }
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c)
      SetI1Cell(grid, c, r, values[static_cast<size_t>(c - c1) + static_cast<size_t>(r - r1) * width]);
}

}  // namespace kestrand::roadbuild
