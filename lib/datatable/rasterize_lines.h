// Burning the lines of a line table into a new 4-byte integer grid: every straight piece between
// two vertices of one part burns the cells GDAL's default line burn gives (the integer line rule
// from the cells where its ends lie, walked from its first end); the first line to reach a cell
// keeps it. Columns and rows are 1-based (row 1 northern), coordinates map units.
// Failures: printed reports (routine line "Rasterize in DataTableModule") and the table's status
// -1; 0 after success. Cells off the grid are never read or written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatable/vector_tables.h"
#include "grid/grid.h"

namespace kestrand {

// Makes `igrid` (every cell 0) with the frame of `grid`, or without one from the table's own grid
// frame, and burns the records in record order. The value burnt is `value` when it is above 0;
// otherwise each record's identifier when the table has an ID field, else 1. With `flagField`
// only the records whose integer value in that field equals `flagValue` are burnt. With
// `bufferRadius` the burnt cells are widened by `buffer` with the value -1 afterwards.
// Each part of a multi-part line is burnt on its own: the gap between parts stays unburnt.
void Rasterize(LINEVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> value = std::nullopt,
               const GRID_HEADER* grid = nullptr, std::optional<float> bufferRadius = std::nullopt,
               std::optional<std::string> flagField = std::nullopt,
               std::optional<std::int32_t> flagValue = std::nullopt);

// Burns one straight piece from (x0, y0) to (x1, y1) with `value` into the cells that still hold
// 0. Each end is placed in the cell where it lies, off the grid too, counting from the grid's
// north-west corner: an end on a cell edge belongs to the cell east of it and south of it. The
// cells are then those of `for_each_burn_cell`; cells off the grid are skipped (the rest of the
// piece is still drawn). A piece with a coordinate that is not a number burns nothing. False when
// a cell write failed (the grid's status is then -1).
bool RasterizeSegment(double x0, double y0, double x1, double y1, std::int32_t value, I4GRID_TYPE& igrid);

// The same between two cells given by column and row (either may lie off the grid), walked from
// (c0, r0) to (c1, r1) with `for_each_burn_cell`.
bool rasterize_cells(std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, std::int32_t value,
                     I4GRID_TYPE& igrid);

// The first and last vertex (1-based, inclusive) of each part of a line of `n` vertices whose
// parts start at `parts` (1-based; starts out of order or out of range are passed over; no part
// list means one part).
std::vector<std::pair<std::int32_t, std::int32_t>> line_part_ranges(const std::vector<std::int32_t>& parts,
                                                                    std::int32_t n);

// The integer line rule from cell (c0, r0) to cell (c1, r1), calling `visit(col, row)` for each of
// its cells that lies on a grid of `ncols` by `nrows` cells, in the order of the walk; `visit`
// returns false to stop the walk. The walk steps along the axis of the larger extent (ties:
// columns) from the end with the smaller coordinate on that axis; the error term starts at half
// the major extent and the minor coordinate moves when the error drops below 0 (at exactly 0 it
// stays). Only the stretch of the major axis that lies on the grid is walked: the state at its
// first cell is found in closed form, so a piece reaching far off the grid costs no more than its
// cells on the grid, with the same cells as the plain walk.
template <typename Visit>
void for_each_line_cell(int c0, int r0, int c1, int r1, int ncols, int nrows, Visit visit) {
  const bool steep =
      std::llabs(static_cast<long long>(r1) - r0) > std::llabs(static_cast<long long>(c1) - c0);
  std::int64_t a0 = steep ? r0 : c0;
  std::int64_t b0 = steep ? c0 : r0;
  std::int64_t a1 = steep ? r1 : c1;
  std::int64_t b1 = steep ? c1 : r1;
  if (a0 > a1) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const std::int64_t dx = a1 - a0;
  const std::int64_t dy = b1 > b0 ? b1 - b0 : b0 - b1;
  const std::int64_t step = b0 < b1 ? 1 : -1;
  const std::int64_t majorCount = steep ? nrows : ncols;
  const std::int64_t minorCount = steep ? ncols : nrows;

  const std::int64_t first = std::max<std::int64_t>(a0, 1);
  const std::int64_t last = std::min<std::int64_t>(a1, majorCount);
  if (first > last) return;

  // After k steps the error is dx/2 - k*dy + s*dx with s minor moves, kept in [0, dx).
  std::int64_t error = dx / 2;
  std::int64_t b = b0;
  if (first > a0 && dx > 0) {
    const __int128 k = first - a0;
    const __int128 need = k * dy - error;  // s = ceil(need / dx) when need > 0
    __int128 s = 0;
    if (need > 0) s = (need + dx - 1) / dx;
    b = static_cast<std::int64_t>(b0 + s * step);
    error = static_cast<std::int64_t>(error - k * dy + s * dx);
  }

  for (std::int64_t a = first; a <= last; ++a) {
    if (b >= 1 && b <= minorCount) {
      if (!visit(static_cast<int>(steep ? b : a), static_cast<int>(steep ? a : b))) return;
    } else if ((step > 0 && b > minorCount) || (step < 0 && b < 1) || dy == 0) {
      return;  // the minor coordinate only moves further off the grid
    }
    error -= dy;
    if (error < 0) {
      b += step;
      error += dx;
    }
  }
}

// The integer line rule of the line burn, from cell (c0, r0) to cell (c1, r1) (1-based, row 1
// northern, either end may lie off the grid), calling `visit(col, row)` for each of its cells that
// lies on a grid of `ncols` by `nrows` cells, in the order of the walk; `visit` returns false to
// stop the walk. The walk starts at (c0, r0) and steps along the axis of the larger extent (ties:
// columns); after k steps the minor coordinate has moved by k times the minor extent over the
// major extent, rounded, an exact half away from the start. So a piece drawn the other way may
// differ at such ties, as GDAL's burn does. Only the stretch of the major axis that lies
// on the grid is walked (its first state found in closed form), so a piece reaching far off the
// grid costs no more than its cells on the grid, with the same cells as the plain walk.
template <typename Visit>
void for_each_burn_cell(std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1, int ncols,
                        int nrows, Visit visit) {
  const std::int64_t dc = c1 > c0 ? c1 - c0 : c0 - c1;
  const std::int64_t dr = r1 > r0 ? r1 - r0 : r0 - r1;
  const bool steep = dr > dc;
  const std::int64_t a0 = steep ? r0 : c0;
  const std::int64_t b0 = steep ? c0 : r0;
  const std::int64_t dx = steep ? dr : dc;  // major extent
  const std::int64_t dy = steep ? dc : dr;  // minor extent
  const std::int64_t aStep = (steep ? r1 < r0 : c1 < c0) ? -1 : 1;
  const std::int64_t bStep = (steep ? c1 < c0 : r1 < r0) ? -1 : 1;
  const std::int64_t majorCount = steep ? nrows : ncols;
  const std::int64_t minorCount = steep ? ncols : nrows;

  // The steps k = 0 .. dx whose major coordinate a0 + k*aStep lies in 1 .. majorCount.
  std::int64_t kFirst = 0, kLast = dx;
  if (aStep > 0) {
    kFirst = std::max<std::int64_t>(kFirst, 1 - a0);
    kLast = std::min<std::int64_t>(kLast, majorCount - a0);
  } else {
    kFirst = std::max<std::int64_t>(kFirst, a0 - majorCount);
    kLast = std::min<std::int64_t>(kLast, a0 - 1);
  }
  if (kFirst > kLast) return;

  // After k steps the minor coordinate has moved s = floor((2*k*dy + dx) / (2*dx)) cells, and the
  // decision term is 2*(k+1)*dy - dx - 2*s*dx: the minor coordinate moves on the next step when
  // it is 0 or above.
  __int128 s = 0;
  if (dx > 0) s = (static_cast<__int128>(2) * kFirst * dy + dx) / (2 * static_cast<__int128>(dx));
  std::int64_t error = static_cast<std::int64_t>(static_cast<__int128>(2) * (kFirst + 1) * dy - dx -
                                                 2 * s * static_cast<__int128>(dx));
  std::int64_t a = a0 + kFirst * aStep;
  std::int64_t b = static_cast<std::int64_t>(b0 + s * bStep);
  for (std::int64_t k = kFirst; k <= kLast; ++k) {
    if (b >= 1 && b <= minorCount) {
      if (!visit(static_cast<int>(steep ? b : a), static_cast<int>(steep ? a : b))) return;
    } else if ((bStep > 0 && b > minorCount) || (bStep < 0 && b < 1) || dy == 0) {
      return;  // the minor coordinate only moves further off the grid
    }
    a += aStep;
    if (error >= 0) {
      b += bStep;
      error += 2 * dy - 2 * dx;
    } else {
      error += 2 * dy;
    }
  }
}

}  // namespace kestrand
