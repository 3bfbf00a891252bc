// Mirrabel's full grids: columns 1 to ncols west to east, rows 1 to nrows north to south, without the
// border ring of the framed grids. Cells are one vector, columns fastest, row 1 first; `val(col, row)`
// is the one cell accessor and `flat_index` the one conversion to the flat index. Memory: sizeof(T)
// per cell. Nothing fails.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrand::mirrabel {

template <typename T>
class FullGrid {
 public:
  FullGrid() = default;
  FullGrid(std::int32_t ncols, std::int32_t nrows, T fill)
      : ncols_(ncols),
        nrows_(nrows),
        cells_(static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows), fill) {}

  std::int32_t ncols() const { return ncols_; }
  std::int32_t nrows() const { return nrows_; }
  bool allocated() const { return !cells_.empty(); }

  // Flat index of (col, row), col 1..ncols, row 1..nrows.
  std::size_t flat_index(std::int32_t col, std::int32_t row) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(ncols_) +
           static_cast<std::size_t>(col - 1);
  }
  bool inside(std::int32_t col, std::int32_t row) const {
    return col >= 1 && col <= ncols_ && row >= 1 && row <= nrows_;
  }

  T& val(std::int32_t col, std::int32_t row) {
    assert(inside(col, row));
    return cells_[flat_index(col, row)];
  }
  const T& val(std::int32_t col, std::int32_t row) const {
    assert(inside(col, row));
    return cells_[flat_index(col, row)];
  }

  // The cells of row `row`, column 1 first.
  std::span<T> row_span(std::int32_t row) {
    return std::span<T>(cells_).subspan(flat_index(1, row), static_cast<std::size_t>(ncols_));
  }
  std::span<const T> row_span(std::int32_t row) const {
    return std::span<const T>(cells_).subspan(flat_index(1, row), static_cast<std::size_t>(ncols_));
  }

  // Every cell, for whole-grid passes.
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
