// Internal helpers of the whole-grid operations (masks, arithmetic, scalar operations, statistics,
// fills, buffers): one-shot reports into a fresh error list, row access to in-memory grids and to
// scratch-file grids through whole row records, and the nearest-integer rounding the operations
// share. Columns and rows are 1-based. Failures are false results; the caller reports them.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_access.h"

namespace kestrand::grid_ops {

// Writes one report at once (an error list of its own, printed and emptied): the routine line,
// the text of `code` (none for 1000), an optional file name, a message line and an object name.
void report(std::string_view routine, int code, std::optional<std::string> message,
            std::optional<std::string> objectName = std::nullopt,
            std::optional<std::string> fileName = std::nullopt);

// The scratch file name of a grid, for code 3 and 4 reports.
inline std::string scratch_name(const GRID_HEADER& g) {
  return g.scratchFile;
}

// Nearest whole number, halves away from zero (0.5 added to a non-negative value, subtracted from a
// negative one, then truncated), clamped to the 32-bit range.
inline int nint(double v) {
  if (std::isnan(v)) return 0;
  double t = std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5);
  if (t > 2147483647.0) return 2147483647;
  if (t < -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(t);
}

// Row `row` of a grid for reading: a pointer into the cells of an in-memory grid, or the row
// record of a scratch-file grid read into `buf` (which holds `ncols` cells). The record is read
// whatever the access mode: both modes address the same bytes. Null when the read failed.
template <typename T>
inline const T* read_row(const GridT<T>& g, int row, std::vector<T>& buf) {
  if (!g.onDisk) return g.rowData(row);
  if (!g.readRowRecord(row, buf.data())) return nullptr;
  return buf.data();
}

// A row of a grid to be changed in place: in memory the row itself; on disk `buf` filled from the
// record (null when the read failed). `store_row` writes it back (a no-op in memory).
template <typename T>
inline T* edit_row(GridT<T>& g, int row, std::vector<T>& buf) {
  if (!g.onDisk) return g.rowData(row);
  if (!g.readRowRecord(row, buf.data())) return nullptr;
  return buf.data();
}
template <typename T>
inline bool store_row(GridT<T>& g, int row, const std::vector<T>& buf) {
  if (!g.onDisk) return true;
  return g.writeRowRecord(row, buf.data());
}

// One cell of a grid by (col, row) inside the grid, from memory or its scratch record (whatever
// the access mode). `ok` turns false when the record cannot be read.
template <typename T>
inline T read_cell(const GridT<T>& g, int col, int row, bool& ok) {
  if (!g.onDisk) return g.cells[static_cast<size_t>(flat_index(g, col, row))];
  T v{};
  if (!g.readCellRecord(col, row, v)) ok = false;
  return v;
}

// Stores one cell inside the grid as the type's cell setter does (SetR4CellColRow, SetI4Cell): in
// memory straight into the cells (the status word untouched); a scratch-file grid goes through the
// setter, which switches it to cell access before it writes, reports its own failures and sets
// its status. False when the cell was not written (status -1).
template <typename T>
inline bool store_cell(GridT<T>& g, int col, int row, T v) {
  if (!g.onDisk) {
    g.cells[static_cast<size_t>(flat_index(g, col, row))] = v;
    return true;
  }
  return access_detail::set_cell(g, col, row, v, AccessTraits<T>::colRowSetter);
}

// Lets the cell getters read a scratch-file grid whatever its access mode for the life of the
// scope, without switching it: both layouts address the same records of the one open file, so
// only the mode flags are lent, and they are given back unchanged (the status word is not touched).
class CellReadScope {
 public:
  explicit CellReadScope(GRID_HEADER& g) : g_(g), cell_(g.cellAccess), row_(g.rowAccess) {
    if (g_.onDisk) {
      g_.cellAccess = true;
      g_.rowAccess = false;
    }
  }
  ~CellReadScope() {
    g_.cellAccess = cell_;
    g_.rowAccess = row_;
  }
  CellReadScope(const CellReadScope&) = delete;
  CellReadScope& operator=(const CellReadScope&) = delete;

 private:
  GRID_HEADER& g_;
  bool cell_;
  bool row_;
};

// Switches a scratch-file grid to row access; true when its status is 0 afterwards.
// In-memory grids have no access mode and are left as they are.
inline bool ensure_row_access(GRID_HEADER& g) {
  if (!g.onDisk) return true;
  g.setRowAccess();
  return g.status == 0;
}

}  // namespace kestrand::grid_ops
