#include "grid/cell_ops.h"

#include <algorithm>
#include <new>
#include <vector>

#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/wrap.h"

namespace kestrand {
namespace {

using access_detail::report;
using access_detail::report_file;

// Reads cell (col, row) of a scratch-file grid in cell access; a failed read is reported and
// nothing is to be written then.
template <typename T>
bool read_disk_cell(GridT<T>& g, int col, int row, T& v, const char* routine, const char* message) {
  if (g.readCellRecord(col, row, v)) return true;
  report_file(routine, 3, g.scratchFile, message);
  return false;
}

template <typename T>
bool to_cell_access(GridT<T>& g, const char* routine, const char* failure) {
  g.setCellAccess();  // leaves a grid already in cell access as it is
  if (g.cellAccess && g.status == 0) return true;
  report(routine, failure);
  g.status = -1;
  return false;
}

// The one body of the adders and multipliers: cell := op(cell). `status` -1, 0 when done.
template <typename T, typename Op>
void change_cell(GridT<T>& g, int col, int row, Op op, const char* routine) {
  g.status = -1;
  if (!g.inside(col, row)) return;
  if (!g.onDisk) {
    T& c = g.val(col, row);
    c = op(c);
    g.status = 0;
    return;
  }
  if (!to_cell_access(g, routine, "setCellAccess failed")) return;
  T v{};
  if (!read_disk_cell(g, col, row, v, routine, "Error reading from scratch file")) return;
  if (!access_detail::set_cell(g, col, row, op(v), AccessTraits<T>::colRowSetter)) {
    g.status = -1;
    return;
  }
  g.status = 0;
}

// The one body of the negations: cell := -|cell|. Written as "negate when positive", which is
// -|cell| for every value without the overflow of |minimum|.
template <typename T>
void set_negative(GridT<T>& g, int col, int row, const char* routine, const char* switchFailure) {
  if (!g.inside(col, row)) {
    report(routine, "Cell outside grid extent");
    return;
  }
  if (!g.onDisk) {
    T& c = g.val(col, row);
    if (c > 0) c = static_cast<T>(-c);
    return;
  }
  if (!g.cellAccess && !to_cell_access(g, routine, switchFailure)) return;
  T v{};
  if (!read_disk_cell(g, col, row, v, routine, "Error reading from scratch file")) return;
  if (v > 0) v = static_cast<T>(-v);
  if (!g.writeCellRecord(col, row, v)) {
    report_file(routine, 4, g.scratchFile, access_detail::kWriteFailed);
    g.status = -1;
  }
}

// |v| with wrap-around: the most negative value maps onto itself.
template <typename T>
inline T abs_wrapped(T v) {
  return v < 0 ? wrap_neg(v) : v;
}

// The one body of AbsValI4 and AbsValI8. In memory one pass over the cells; on disk row by row
// in row access (one row buffer of `ncols` cells).
template <typename T>
void abs_values(GridT<T>& g, const char* routine, const char* bufferName) {
  const T nodata = g.typedNodata();
  if (!g.onDisk) {
    for (T& c : g.cells)
      if (c != nodata) c = abs_wrapped(c);
    return;
  }
  std::vector<T> buffer;
  try {
    buffer.resize(static_cast<size_t>(std::max(g.ncols, 0)));
  } catch (const std::bad_alloc&) {
    ErrorReport r{.routine = routine};
    if (bufferName) r.message = bufferName;
    report_now(200, r);
    return;
  }
  // A failed switch to row access is reported and nothing is changed.
  if (!g.rowAccess) {
    g.setRowAccess();
    if (!g.rowAccess || g.status != 0) {
      report(routine, "setRowAccess failed");
      g.status = -1;
      return;
    }
  }
  for (int row = 1; row <= g.nrows; ++row) {
    // Read the raw record: a failed read must not write the fill values of the row getter back.
    if (!g.readRowRecord(row, buffer.data())) {
      report_file(routine, 3, g.scratchFile);
      g.status = -1;
      return;
    }
    for (T& c : buffer)
      if (c != nodata) c = abs_wrapped(c);
    if (!access_detail::set_row(g, row, std::span<const T>(buffer), AccessTraits<T>::rowSetter)) {
      g.status = -1;
      return;
    }
  }
}

}  // namespace

void AddR4(R4GRID_TYPE& g, int col, int row, float value) {
  change_cell(
      g, col, row, [value](float c) { return c + value; }, "AddR4 in Grid_Module");
}
void AddR8(R8GRID_TYPE& g, int col, int row, double value) {
  change_cell(
      g, col, row, [value](double c) { return c + value; }, "AddR8 in Grid_Module");
}
void AddColRowI4(I4GRID_TYPE& g, int col, int row, std::int32_t value) {
  change_cell(
      g, col, row, [value](std::int32_t c) { return wrap_add(c, value); }, "AddColRowI4 in Grid_Module");
}
void AddColRowI1(I1GRID_TYPE& g, int col, int row, std::int8_t value) {
  change_cell(
      g, col, row, [value](std::int8_t c) { return wrap_add(c, value); }, "AddColRowI1 in Grid_Module");
}
void multiplyCellR4(R4GRID_TYPE& g, int col, int row, float factor) {
  change_cell(
      g, col, row, [factor](float c) { return c * factor; }, "multiplyCellR4 in Grid_Module");
}
void multiplyCellR8(R8GRID_TYPE& g, int col, int row, double factor) {
  change_cell(
      g, col, row, [factor](double c) { return c * factor; }, "multiplyCellR8 in Grid_Module");
}

void SetI4Negative(I4GRID_TYPE& g, int col, int row) {
  set_negative(g, col, row, "SetI4Negative in Grid_Module", "setCellAccess failed");
}
void SetI8Negative(I8GRID_TYPE& g, int col, int row) {
  set_negative(g, col, row, "SetI8Negative in Grid_Module", "SetCellAccess failed");
}

void AbsValI4(I4GRID_TYPE& g) {
  abs_values(g, "AbsValI4 in Grid_Module", nullptr);
}
void AbsValI8(I8GRID_TYPE& g) {
  abs_values(g, "AbsValI8 in Grid_Module", "i8row");
}

void setCellsI8(I8GRID_TYPE& g, int col1, int col2, int row1, int row2, std::int64_t value) {
  static constexpr const char* kRoutine = "setCellsI8, in Grid_Module";
  if (col2 < col1 || row2 < row1) return;
  const auto& setter = AccessTraits<std::int64_t>::colRowSetter;
  if (g.onDisk) {
    if (!g.cellAccess && !to_cell_access(g, kRoutine, "setCellAccess failed")) return;
    for (int row = row1; row <= row2; ++row)
      for (int col = col1; col <= col2; ++col) access_detail::set_cell(g, col, row, value, setter);
    return;
  }
  const int c0 = std::max(col1, 1);
  const int c1 = std::min(col2, g.ncols);
  for (int row = row1; row <= row2; ++row) {
    const bool rowInside = row >= 1 && row <= g.nrows;
    if (rowInside && c0 <= c1) std::fill_n(&g.val(c0, row), c1 - c0 + 1, value);
    for (int col = col1; col <= col2; ++col)
      if (!rowInside || col < c0 || col > c1) report(setter.routine, setter.outsideMessage);
  }
}

void SetAllI1(I1GRID_TYPE& g, std::optional<std::int8_t> value) {
  const std::int8_t v = value.value_or(0);
  if (!g.onDisk) {
    std::fill(g.cells.begin(), g.cells.end(), v);
    return;
  }
  const std::vector<std::int8_t> row(static_cast<size_t>(std::max(g.ncols, 0)), v);
  for (int r = 1; r <= g.nrows; ++r) {
    // The first failure (reported by the row setter) ends the pass: one report, not one per row.
    if (!access_detail::set_row(g, r, std::span<const std::int8_t>(row),
                                AccessTraits<std::int8_t>::rowSetter))
      return;
  }
}

}  // namespace kestrand
