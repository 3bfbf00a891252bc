// Mirrabel's hillslope fraction TA once the channel interiors are painted: the share of each cell
// that no channel covers, 1.0 for most cells, 0.0 inside the channels and a fraction on the cells
// an outline crosses. A framed grid of one byte a cell tells 0.0, 1.0 or another value, and the other
// values, few, are kept beside it in framed-index order, each value exactly as it was (bit for bit).
// Columns 0 to ncols + 1, rows 0 to nrows + 1 (row 1 in the north). Nothing fails.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <vector>

#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

class FractionGrid {
 public:
  FractionGrid() = default;
  // The values of `ta`, every cell.
  explicit FractionGrid(const FramedGrid<float>& ta) : kind_(ta.ncols(), ta.nrows(), kZero) {
    const std::vector<float>& v = ta.cells();
    std::vector<std::uint8_t>& k = kind_.cells();
    for (std::size_t i = 0; i < v.size(); ++i) {
      k[i] = kind_of(v[i]);
      if (k[i] == kOther) {
        other_index_.push_back(i);
        other_value_.push_back(v[i]);
      }
    }
  }

  bool allocated() const { return kind_.allocated(); }
  std::int32_t ncols() const { return kind_.ncols(); }
  std::int32_t nrows() const { return kind_.nrows(); }
  std::size_t frame_index(std::int32_t col, std::int32_t row) const { return kind_.frame_index(col, row); }
  // The cells of another value than 0.0 and 1.0.
  std::size_t others() const { return other_index_.size(); }

  float at(std::size_t i) const {
    switch (kind_.cells()[i]) {
      case kZero:
        return 0.0f;
      case kOne:
        return 1.0f;
      default:
        return other_value_[other_position(i)];
    }
  }
  float val(std::int32_t col, std::int32_t row) const { return at(kind_.frame_index(col, row)); }

  // Frees the grid and the other values.
  void release() { *this = FractionGrid(); }

 private:
  static constexpr std::uint8_t kZero = 0, kOne = 1, kOther = 2;

  static std::uint8_t kind_of(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    if (bits == std::bit_cast<std::uint32_t>(0.0f)) return kZero;
    if (bits == std::bit_cast<std::uint32_t>(1.0f)) return kOne;
    return kOther;
  }
  std::size_t other_position(std::size_t i) const {
    const auto it = std::lower_bound(other_index_.begin(), other_index_.end(), static_cast<std::uint64_t>(i));
    assert(it != other_index_.end() && *it == i);
    return static_cast<std::size_t>(it - other_index_.begin());
  }

  FramedGrid<std::uint8_t> kind_;
  std::vector<std::uint64_t> other_index_;  // ascending framed indices of the cells of kind kOther
  std::vector<float> other_value_;
};

}  // namespace kestrand::mirrabel
