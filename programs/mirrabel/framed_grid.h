// Mirrabel's framed grids: the data grid (columns 1 to ncols west to east, rows 1 to nrows north to
// south) plus a one-cell border ring, so columns 0 to ncols + 1 and rows 0 to nrows + 1 exist.
// Cells are one vector, columns fastest, row 0 first; `val(col, row)` is the one cell accessor and
// `frame_index` the one conversion to the flat index. Memory: sizeof(T) per framed cell. Nothing fails.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrand::mirrabel {

template <typename T>
class FramedGrid {
 public:
  FramedGrid() = default;
  FramedGrid(std::int32_t ncols, std::int32_t nrows, T fill)
      : ncols_(ncols),
        nrows_(nrows),
        cells_(static_cast<std::size_t>(ncols + 2) * static_cast<std::size_t>(nrows + 2), fill) {}

  std::int32_t ncols() const { return ncols_; }
  std::int32_t nrows() const { return nrows_; }
  bool allocated() const { return !cells_.empty(); }

  // Flat index of (col, row), col 0..ncols + 1, row 0..nrows + 1.
  std::size_t frame_index(std::int32_t col, std::int32_t row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(ncols_ + 2) +
           static_cast<std::size_t>(col);
  }
  bool inside_frame(std::int32_t col, std::int32_t row) const {
    return col >= 0 && col <= ncols_ + 1 && row >= 0 && row <= nrows_ + 1;
  }

  T& val(std::int32_t col, std::int32_t row) {
    assert(inside_frame(col, row));
    return cells_[frame_index(col, row)];
  }
  const T& val(std::int32_t col, std::int32_t row) const {
    assert(inside_frame(col, row));
    return cells_[frame_index(col, row)];
  }

  // Every framed cell, for whole-grid passes.
  std::vector<T>& cells() { return cells_; }
  const std::vector<T>& cells() const { return cells_; }

  // Frees the cells (the grid is unallocated afterwards).
  void release() {
    std::vector<T>().swap(cells_);
    ncols_ = 0;
    nrows_ = 0;
  }

 private:
  std::int32_t ncols_ = 0;
  std::int32_t nrows_ = 0;
  std::vector<T> cells_;
};

}  // namespace kestrand::mirrabel
