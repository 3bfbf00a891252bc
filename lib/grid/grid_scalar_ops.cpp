#include "grid/grid_scalar_ops.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "grid/grid_op_support.h"

namespace kestrand {

namespace {

// How one operation meets a scratch-file grid: the row switch (only when row access is not set, or
// always), the text of its failure, and the name of the row buffer.
struct PassText {
  const char* routine;
  const char* switchFailure;
  const char* buffer;
  bool switchAlways;
};

constexpr PassText kScalarMultiplyR4{"scalarMultiplyR4 in Grid_Module", "SetRowAccess failed", "r4array",
                                     false};
constexpr PassText kScalarMultiplyR8{"scalarMultiplyR8 in Grid_Module", "SetRowAccess failed", "r8array",
                                     false};
constexpr PassText kScalarAddR4{"scalarAddR4 in Grid_Module", "SetRowAccess failed", "r4array", false};
constexpr PassText kValueMinusR4{"ValueMinusR4Grid in Grid_Module", "setRowAccess failed", "rarray", true};
constexpr PassText kValueMinusR8{"ValueMinusR8Grid in Grid_Module", "setRowAccess failed", "rarray", true};
constexpr PassText kSetToMinR4{"SetToMinR4 in Grid_Module", "setRowAccess failed", "rowArray", true};
constexpr PassText kSetNegativeR4{"SetNegativeR4 in Grid_Module", "setRowAccess failed", "rowArray", true};
constexpr PassText kSetPositiveR4{"SetPositiveR4 in Grid_Module", "setRowAccess failed", "rowArray", true};
// The nodata resets switch only a grid not yet in row access, as their first row store would.
constexpr PassText kResetNodataR4{"resetNodataValueR4 in Grid_Module", "setRowAccess failed", "thisRow",
                                  false};
constexpr PassText kResetNodataR8{"resetNodataValueR8 in Grid_Module", "setRowAccess failed", "thisRow",
                                  false};

// The window of a pass, 1-based and inclusive.
struct Window {
  int c1, c2, r1, r2;
};

// Switches a scratch-file grid to row access as the operation does; false after a report (the
// status as the switch left it).
bool prepare_rows(GRID_HEADER& g, const PassText& text) {
  if (!g.onDisk) return true;
  if (!text.switchAlways && g.rowAccess) return true;
  g.setRowAccess();
  if (g.status != 0) {
    grid_ops::report(text.routine, 1000, text.switchFailure);
    return false;
  }
  return true;
}

// Applies `rule(cell) -> cell` to the cells of a window, row by row: in memory in place, on disk one
// row record read, changed and written back through one buffer. The window must lie inside the
// grid. False after a printed report (status -1).
template <typename T, typename Rule>
bool rewrite_window(GridT<T>& g, const Window& w, const PassText& text, Rule rule) {
  if (w.c2 < w.c1 || w.r2 < w.r1) return true;
  std::vector<T> buf;
  if (g.onDisk) {
    try {
      buf.resize(static_cast<size_t>(g.ncols));
    } catch (const std::bad_alloc&) {
      g.status = -1;
      grid_ops::report(text.routine, 200, std::nullopt, text.buffer);
      return false;
    }
  }
  for (int row = w.r1; row <= w.r2; ++row) {
    T* p = grid_ops::edit_row(g, row, buf);
    if (!p) {
      g.status = -1;
      grid_ops::report(text.routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(g));
      return false;
    }
    for (int c = w.c1 - 1; c < w.c2; ++c) p[c] = rule(p[c]);
    if (!grid_ops::store_row(g, row, buf)) {
      g.status = -1;
      grid_ops::report(text.routine, 4, std::nullopt, std::nullopt, grid_ops::scratch_name(g));
      return false;
    }
  }
  return true;
}

Window whole(const GRID_HEADER& g) {
  return {1, g.ncols, 1, g.nrows};
}

// A window cut at the grid's edges (nothing outside the grid is ever touched).
Window clip(const GRID_HEADER& g, Window w) {
  w.c1 = std::max(w.c1, 1);
  w.r1 = std::max(w.r1, 1);
  w.c2 = std::min(w.c2, g.ncols);
  w.r2 = std::min(w.r2, g.nrows);
  return w;
}

// The family of operations with status -1 on entry and 0 when done.
template <typename T, typename Rule>
void status_pass(GridT<T>& g, const PassText& text, Rule rule) {
  g.status = -1;
  if (!g.exists()) return;
  if (g.onDisk) {
    if (!prepare_rows(g, text)) return;
    g.status = -1;
  }
  if (rewrite_window(g, whole(g), text, rule)) g.status = 0;
}

}  // namespace

void scalarMultiplyR4(R4GRID_TYPE& grid, float value) {
  const float nd = grid.nodata;
  status_pass(grid, kScalarMultiplyR4, [nd, value](float v) { return v != nd ? v * value : v; });
}

void scalarMultiplyR8(R8GRID_TYPE& grid, double value) {
  const double nd = static_cast<double>(grid.nodata);
  status_pass(grid, kScalarMultiplyR8, [nd, value](double v) { return v != nd ? v * value : v; });
}

void scalarAddR4(R4GRID_TYPE& grid, float value) {
  const float nd = grid.nodata;
  auto rule = [nd, value](float v) { return v != nd ? v + value : v; };
  if (!grid.onDisk) {
    // In memory the status word is not touched.
    if (grid.exists()) rewrite_window(grid, whole(grid), kScalarAddR4, rule);
    return;
  }
  if (!prepare_rows(grid, kScalarAddR4)) return;
  grid.status = -1;
  if (rewrite_window(grid, whole(grid), kScalarAddR4, rule)) grid.status = 0;
}

void ValueMinusR4Grid(R4GRID_TYPE& grid, float value) {
  const float nd = grid.nodata;
  status_pass(grid, kValueMinusR4, [nd, value](float v) { return v != nd ? value - v : v; });
}

void ValueMinusR8Grid(R8GRID_TYPE& grid, double value) {
  const double nd = static_cast<double>(grid.nodata);
  status_pass(grid, kValueMinusR8, [nd, value](double v) { return v != nd ? value - v : v; });
}

void SetToMinR4(R4GRID_TYPE& grid, float value) {
  status_pass(grid, kSetToMinR4, [value](float v) { return v < value ? v : value; });
}

void SetNegativeR4(R4GRID_TYPE& grid, std::optional<int> firstCol, std::optional<int> lastCol,
                   std::optional<int> firstRow, std::optional<int> lastRow) {
  if (!grid.exists()) return;
  Window w{firstCol.value_or(1), lastCol ? *lastCol : firstCol.value_or(grid.ncols), firstRow.value_or(1),
           lastRow ? *lastRow : firstRow.value_or(grid.nrows)};
  // The switch comes first, also for an empty window, which then changes no cell.
  if (!prepare_rows(grid, kSetNegativeR4)) return;
  w = clip(grid, w);
  if (w.c2 < w.c1 || w.r2 < w.r1) return;
  if (rewrite_window(grid, w, kSetNegativeR4, [](float v) { return -std::fabs(v); }) && grid.onDisk)
    grid.status = 0;  // what the last row store leaves
}

void SetPositiveR4(R4GRID_TYPE& grid, std::optional<int> firstCol, std::optional<int> lastCol,
                   std::optional<int> firstRow, std::optional<int> lastRow) {
  if (!grid.exists()) return;
  Window w{firstCol.value_or(1), lastCol.value_or(grid.ncols), firstRow.value_or(1),
           lastRow.value_or(grid.nrows)};
  if (!prepare_rows(grid, kSetPositiveR4)) return;
  w = clip(grid, w);
  if (w.c2 < w.c1 || w.r2 < w.r1) return;
  const float nd = grid.nodata;
  if (rewrite_window(grid, w, kSetPositiveR4, [nd](float v) { return v != nd ? std::fabs(v) : v; }) &&
      grid.onDisk)
    grid.status = 0;
}

void resetNodataValueR4(R4GRID_TYPE& grid, float newNodata, std::optional<float> oldNodata,
                        std::optional<bool> setHeader) {
  if (!grid.exists()) return;
  const float old = oldNodata.value_or(grid.nodata);
  // A scratch-file grid is switched to row access first, so its cells are never read as a row of
  // fill values and written back.
  if (!prepare_rows(grid, kResetNodataR4)) return;
  if (!rewrite_window(grid, whole(grid), kResetNodataR4,
                      [old, newNodata](float v) { return v <= old ? newNodata : v; }))
    return;
  grid.status = 0;  // what the last row store leaves
  if (setHeader.value_or(true)) grid.nodata = newNodata;
}

void resetNodataValueR8(R8GRID_TYPE& grid, float newNodata, std::optional<float> oldNodata) {
  if (!grid.exists()) return;
  const double old = static_cast<double>(oldNodata.value_or(grid.nodata));
  const double nw = static_cast<double>(newNodata);
  if (!prepare_rows(grid, kResetNodataR8)) return;
  if (!rewrite_window(grid, whole(grid), kResetNodataR8, [old, nw](double v) { return v <= old ? nw : v; }))
    return;
  grid.nodata = newNodata;
}

}  // namespace kestrand
