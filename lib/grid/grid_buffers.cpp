#include "grid/grid_buffers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "grid/grid_op_support.h"
#include "grid/grid_statistics.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "buffer in Grid_Module";

// The circular stamp as one half-width per row offset: for row offset dr (index dr + n) the stamp
// covers column offsets -w..w, or nothing when w < 0. The circle holds (dc, dr) with
// dc^2 + dr^2 <= ratio^2, the unrounded ratio; n only bounds it.
std::vector<int> stamp_half_widths(double ratio, int n) {
  const double r2 = ratio * ratio;
  std::vector<int> w(static_cast<size_t>(2 * n + 1), -1);
  for (int dr = -n; dr <= n; ++dr) {
    const long long dr2 = static_cast<long long>(dr) * dr;
    auto inside = [&](long long dc) { return static_cast<double>(dc * dc + dr2) <= r2; };
    const double room = r2 - static_cast<double>(dr2);
    // The root is bounded by n before it becomes an integer: a huge or infinite radius would
    // not fit one.
    long long best =
        room >= 0.0 ? static_cast<long long>(std::min(std::sqrt(room), static_cast<double>(n))) : -1;
    while (best + 1 <= n && inside(best + 1)) ++best;
    while (best >= 0 && !inside(best)) --best;
    w[static_cast<size_t>(dr + n)] = static_cast<int>(best);
  }
  return w;
}

// Marks the zero cells of the stamp around every positive cell of `row` (cells in `rowPtr(r)`).
// Marks are never positive, so a marked cell never becomes a source and the visiting order does
// not change the result.
template <typename RowPtr>
void stamp_row(int row, int ncols, int nrows, int n, const std::vector<int>& halfWidth, std::int32_t mark,
               RowPtr rowPtr) {
  const std::int32_t* src = rowPtr(row);
  for (int col = 1; col <= ncols; ++col) {
    if (src[col - 1] <= 0) continue;
    const int r1 = std::max(row - n, 1);
    const int r2 = std::min(row + n, nrows);
    for (int r = r1; r <= r2; ++r) {
      const int w = halfWidth[static_cast<size_t>(r - row + n)];
      if (w < 0) continue;
      const int c1 = std::max(col - w, 1);
      const int c2 = std::min(col + w, ncols);
      std::int32_t* dst = rowPtr(r);
      for (int c = c1 - 1; c < c2; ++c)
        if (dst[c] == 0) dst[c] = mark;
    }
  }
}

void final_row(std::int32_t* p, int ncols, std::int32_t value) {
  const std::int32_t neg = -value;
  for (int c = 0; c < ncols; ++c)
    if (p[c] == neg) p[c] = value;
}

// Scratch-file grids: a ring of rows row - n .. row + n (at most every row) is held in memory; a row
// is written back (with the final pass applied) once no later source can reach it.
// Peak memory: min(2n + 1, nrows) rows of 4-byte cells.
bool buffer_on_disk(I4GRID_TYPE& g, int n, const std::vector<int>& halfWidth, std::int32_t mark,
                    std::int32_t value) {
  const int K = static_cast<int>(std::min<long long>(2LL * n + 1, g.nrows));
  const size_t nc = static_cast<size_t>(g.ncols);
  std::vector<std::int32_t> ring;
  try {
    ring.resize(static_cast<size_t>(K) * nc);
  } catch (const std::bad_alloc&) {
    grid_ops::report(kRoutine, 200, std::nullopt, "window");
    return false;
  }
  auto slot = [&](int r) { return ring.data() + static_cast<size_t>((r - 1) % K) * nc; };
  auto fail = [&](int code) {
    g.status = -1;
    grid_ops::report(kRoutine, code, std::nullopt, std::nullopt, grid_ops::scratch_name(g));
    return false;
  };
  auto write_back = [&](int r) {
    std::int32_t* p = slot(r);
    if (value >= 1) final_row(p, g.ncols, value);
    return g.writeRowRecord(r, p);
  };
  int loaded = 0;
  for (int row = 1; row <= g.nrows; ++row) {
    const int need = std::min(row + n, g.nrows);
    while (loaded < need) {
      ++loaded;
      if (!g.readRowRecord(loaded, slot(loaded))) return fail(3);
    }
    if (mark != 0) stamp_row(row, g.ncols, g.nrows, n, halfWidth, mark, slot);
    const int done = row - n;
    if (done >= 1 && !write_back(done)) return fail(4);
  }
  for (int r = std::max(g.nrows - n + 1, 1); r <= g.nrows; ++r)
    if (!write_back(r)) return fail(4);
  return true;
}

}  // namespace

void buffer(I4GRID_TYPE& grid, double radius, std::int32_t value) {
  if (!grid.exists() || maxI4(grid) < 1) {
    grid_ops::report(kRoutine, 1000, "Grid has no values greater than zero");
    return;
  }
  const double ratio = radius / grid.cellsize;
  // Offsets beyond the grid's larger side never reach a cell, so the stamp is bounded by it.
  const int n = std::min(std::max(grid_ops::nint(ratio), 1), std::max(grid.ncols, grid.nrows));
  const std::int32_t mark = value <= 0 ? value : -value;
  std::vector<int> halfWidth;
  try {
    halfWidth = stamp_half_widths(ratio, n);
  } catch (const std::bad_alloc&) {
    grid_ops::report(kRoutine, 200, std::nullopt, "window");
    return;
  }

  if (!grid.onDisk) {
    auto rowPtr = [&grid](int r) { return grid.rowData(r); };
    if (mark != 0)
      for (int row = 1; row <= grid.nrows; ++row)
        stamp_row(row, grid.ncols, grid.nrows, n, halfWidth, mark, rowPtr);
    if (value >= 1)
      for (int row = 1; row <= grid.nrows; ++row) final_row(grid.rowData(row), grid.ncols, value);
    return;
  }

  grid.setCellAccess();
  if (grid.status != 0) {
    grid_ops::report(kRoutine, 1000, "SetCellAccess failed");
    return;
  }
  if (mark == 0) return;  // the stamp holds only zeros: nothing changes
  if (!buffer_on_disk(grid, n, halfWidth, mark, value)) return;
  if (value >= 1) {
    // The final pass works by rows and leaves the grid in row access.
    grid.setRowAccess();
    if (grid.status != 0) grid_ops::report(kRoutine, 1000, "SetRowAccess failed");
  }
}

}  // namespace kestrand
