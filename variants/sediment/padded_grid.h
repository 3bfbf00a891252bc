// The sediment build's typed grids with edge padding: the shared grid header with its cells either
// in memory, surrounded by `pad` cells on every side (`val` over columns 1 - pad .. ncols + pad and
// rows 1 - pad .. nrows + pad; ncols and nrows stay the unpadded counts), or, without padding, in a
// scratch file of whole rows as the shared grids keep them. Row 1 is the northern row. The shared
// grid template is not changed by this type; nothing here reports.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "grid/grid.h"

namespace kestrand::sediment {

template <typename T>
class PaddedGrid : public GRID_HEADER {
 public:
  using cell_type = T;

  // Padding cells on each side (0 for a grid kept in a scratch file).
  int pad = 0;
  // In-memory cells, columns fastest, row 1 - pad first; empty for a grid kept on disk.
  CellVector<T> cells;

  CellType cellType() const override { return CellTraits<T>::type; }

  // Cells per stored row and rows stored, padding included.
  std::int64_t stride() const { return static_cast<std::int64_t>(ncols) + 2 * pad; }
  std::int64_t stored_rows() const { return static_cast<std::int64_t>(nrows) + 2 * pad; }
  bool in_array(int col, int row) const {
    return col >= 1 - pad && col <= ncols + pad && row >= 1 - pad && row <= nrows + pad;
  }

  // The one cell accessor of an in-memory grid, padding cells included.
  T& val(int col, int row) {
    assert(!onDisk && in_array(col, row));
    return cells[index(col, row)];
  }
  const T& val(int col, int row) const {
    assert(!onDisk && in_array(col, row));
    return cells[index(col, row)];
  }
  // The `ncols` data cells of row `row` (1..nrows) of an in-memory grid.
  T* rowData(int row) { return cells.data() + index(1, row); }
  const T* rowData(int row) const { return cells.data() + index(1, row); }

  // Row records of a scratch-file grid (row r at byte (r - 1) * ncols * sizeof(T)); false on failure.
  bool readRowRecord(int row, T* out) const;
  bool writeRowRecord(int row, const T* in);

 private:
  size_t index(int col, int row) const {
    return static_cast<size_t>((static_cast<std::int64_t>(row) - 1 + pad) * stride() +
                               (static_cast<std::int64_t>(col) - 1 + pad));
  }
};

// Releases the cells and the scratch file (deleting it) and clears the frame and the padding, as the
// shared DestroyGrid does for the shared grids.
template <typename T>
void DestroyGrid(PaddedGrid<T>& grid);

extern template class PaddedGrid<std::int8_t>;
extern template class PaddedGrid<std::int16_t>;
extern template class PaddedGrid<std::int32_t>;
extern template class PaddedGrid<std::int64_t>;
extern template class PaddedGrid<float>;
extern template class PaddedGrid<double>;

}  // namespace kestrand::sediment
