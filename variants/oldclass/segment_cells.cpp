/*
 * Draws one segment into an integer grid with an integer error-term walk, after swapping axes and
 * ends so that one loop serves every direction.
 */
#include "variants/oldclass/segment_cells.h"

#include <cstdlib>
#include <utility>

namespace kestrand::oldclass {

void RasterizeSegment(I4GRID_TYPE& grid, double x1, double y1, double x2, double y2, std::int32_t value) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  grid.GetColRow(x1, y1, c1, r1);
  if (grid.status != 0) return;
  grid.GetColRow(x2, y2, c2, r2);
  if (grid.status != 0) return;
  const bool steep = std::abs(r2 - r1) > std::abs(c2 - c1);
  if (steep) {
    std::swap(c1, r1);
    std::swap(c2, r2);
  }
  if (c1 > c2) {
    std::swap(c1, c2);
    std::swap(r1, r2);
  }
  const int major = c2 - c1;
  const int minor = std::abs(r2 - r1);
  const int step = r1 < r2 ? 1 : -1;
  // Starting at half the major length centres the steps: with major 4 and minor 1 the error runs
  // 2, 1, 0, -1, so `m` moves once, after the third cell.
  int error = major / 2;
  int m = r1;
  for (int k = c1; k <= c2; ++k) {
    const int col = steep ? m : k;
    const int row = steep ? k : m;
    if (grid.inside(col, row) && grid.ExtractI4Value(col, row) == 0 && grid.status == 0)
      grid.SetI4Cell(col, row, value);
    error -= minor;
    if (error < 0) {
      m += step;
      error += major;
    }
  }
}

}  // namespace kestrand::oldclass
