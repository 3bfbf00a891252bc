// Mirrabel's grid of channel cells (NGRID): the reach ID on the cells of the reaches' points, 0
// elsewhere, kRing on the border ring. Channel cells are few, so a framed grid of one byte a cell
// tells which cells are channel or ring (the tracer's test) and the IDs of the channel cells are
// kept beside it by framed index. Columns 0 to ncols + 1, rows 0 to nrows + 1 (row 1 in the north).
// Nothing fails.
#pragma once

#include <cassert>
#include <cstdint>
#include <unordered_map>

#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

class ReachGrid {
 public:
  // NGRID's value on the border ring, -(2^31 - 1).
  static constexpr std::int32_t kRing = -2147483647;

  ReachGrid() = default;
  // 0 inside, kRing on the ring.
  ReachGrid(std::int32_t ncols, std::int32_t nrows) : kind_(ncols, nrows, kRingCell) {
    for (std::int32_t r = 1; r <= nrows; ++r)
      for (std::int32_t c = 1; c <= ncols; ++c) kind_.val(c, r) = kOpen;
  }

  bool allocated() const { return kind_.allocated(); }
  std::int32_t ncols() const { return kind_.ncols(); }
  std::int32_t nrows() const { return kind_.nrows(); }
  std::size_t frame_index(std::int32_t col, std::int32_t row) const { return kind_.frame_index(col, row); }
  bool inside_frame(std::int32_t col, std::int32_t row) const { return kind_.inside_frame(col, row); }

  // One byte a framed cell, not 0 where NGRID is not 0 (a channel cell or the ring).
  const std::uint8_t* data() const { return kind_.cells().data(); }

  std::int32_t val(std::int32_t col, std::int32_t row) const { return at(kind_.frame_index(col, row)); }
  std::int32_t at(std::size_t i) const {
    switch (kind_.cells()[i]) {
      case kOpen:
        return 0;
      case kRingCell:
        return kRing;
      default:
        return ids_.at(i);
    }
  }
  void set(std::int32_t col, std::int32_t row, std::int32_t id) {
    const std::size_t i = kind_.frame_index(col, row);
    if (id == 0) {
      kind_.cells()[i] = kOpen;
      ids_.erase(i);
    } else {
      kind_.cells()[i] = kChannel;
      ids_[i] = id;
    }
  }

  // Frees the grid and the IDs.
  void release() { *this = ReachGrid(); }

 private:
  static constexpr std::uint8_t kOpen = 0, kChannel = 1, kRingCell = 2;

  FramedGrid<std::uint8_t> kind_;
  std::unordered_map<std::size_t, std::int32_t> ids_;  // framed index -> ID of the cells of kind kChannel
};

}  // namespace kestrand::mirrabel
