// Mirrabel's full grids of whole numbers from a range known when the grid is made (fuel models,
// fire-severity classes): each cell holds its value less the range's lowest value in 1, 2 or 4
// bytes, the fewest that hold the range. Columns 1 to ncols west to east, rows 1 to nrows north to
// south, columns fastest, row 1 first, as FullGrid. Nothing fails; a value outside the range is a
// caller's fault (asserted).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrand::mirrabel {

class CodeGrid {
 public:
  CodeGrid() = default;
  // A grid of values lowest..highest (lowest <= highest), every cell `fill`.
  CodeGrid(std::int32_t ncols, std::int32_t nrows, std::int32_t lowest, std::int32_t highest,
           std::int32_t fill)
      : ncols_(ncols), nrows_(nrows), lowest_(lowest), highest_(highest) {
    assert(lowest <= highest);
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(highest) - lowest);
    width_ = span <= 0xFFu ? 1 : span <= 0xFFFFu ? 2 : 4;
    const std::size_t n = static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows);
    switch (width_) {
      case 1:
        cells1_.assign(n, static_cast<std::uint8_t>(code(fill)));
        break;
      case 2:
        cells2_.assign(n, static_cast<std::uint16_t>(code(fill)));
        break;
      default:
        cells4_.assign(n, code(fill));
        break;
    }
  }

  std::int32_t ncols() const { return ncols_; }
  std::int32_t nrows() const { return nrows_; }
  // Bytes a cell: 1, 2 or 4 (0 before the grid is made).
  int width() const { return width_; }
  bool allocated() const { return width_ != 0; }

  // Flat index of (col, row), col 1..ncols, row 1..nrows.
  std::size_t flat_index(std::int32_t col, std::int32_t row) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(ncols_) +
           static_cast<std::size_t>(col - 1);
  }
  bool inside(std::int32_t col, std::int32_t row) const {
    return col >= 1 && col <= ncols_ && row >= 1 && row <= nrows_;
  }

  std::int32_t get(std::size_t i) const {
    switch (width_) {
      case 1:
        return value(cells1_[i]);
      case 2:
        return value(cells2_[i]);
      default:
        return value(cells4_[i]);
    }
  }
  void set(std::size_t i, std::int32_t v) {
    switch (width_) {
      case 1:
        cells1_[i] = static_cast<std::uint8_t>(code(v));
        break;
      case 2:
        cells2_[i] = static_cast<std::uint16_t>(code(v));
        break;
      default:
        cells4_[i] = code(v);
        break;
    }
  }
  std::int32_t val(std::int32_t col, std::int32_t row) const {
    assert(inside(col, row));
    return get(flat_index(col, row));
  }
  void set(std::int32_t col, std::int32_t row, std::int32_t v) {
    assert(inside(col, row));
    set(flat_index(col, row), v);
  }

  // Row `row` into `values` (ncols values, column 1 first), and back.
  void get_row(std::int32_t row, std::span<std::int32_t> values) const {
    assert(values.size() == static_cast<std::size_t>(ncols_));
    const std::size_t first = flat_index(1, row);
    for (std::size_t c = 0; c < values.size(); ++c) values[c] = get(first + c);
  }
  void set_row(std::int32_t row, std::span<const std::int32_t> values) {
    assert(values.size() == static_cast<std::size_t>(ncols_));
    const std::size_t first = flat_index(1, row);
    for (std::size_t c = 0; c < values.size(); ++c) set(first + c, values[c]);
  }

  // Every cell's value, row 1 first (for checks on small grids).
  std::vector<std::int32_t> values() const {
    std::vector<std::int32_t> v(static_cast<std::size_t>(ncols_) * static_cast<std::size_t>(nrows_));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = get(i);
    return v;
  }

  // Frees the cells (the grid is unallocated afterwards).
  void release() { *this = CodeGrid(); }

 private:
  std::uint32_t code(std::int32_t v) const {
    assert(v >= lowest_ && v <= highest_);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v) - lowest_);
  }
  std::int32_t value(std::uint32_t c) const {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(c) + lowest_);
  }

  std::int32_t ncols_ = 0;
  std::int32_t nrows_ = 0;
  std::int32_t lowest_ = 0;
  std::int32_t highest_ = 0;
  int width_ = 0;
  std::vector<std::uint8_t> cells1_;
  std::vector<std::uint16_t> cells2_;
  std::vector<std::uint32_t> cells4_;
};

}  // namespace kestrand::mirrabel
