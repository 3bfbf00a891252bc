// Row-by-row reading of a raster together with the channel and length grids of `BuildInflowGrids`
// on the raster's frame, for the node sums and category counts. Columns and rows are 1-based, row 1
// the northern row. In-memory grids on the raster's frame are read in place; grids in scratch files
// or on another frame are read through the grid services (row access for the raster, cell access
// for the two guide grids, which answer 0 and the grid's nodata outside them and report their own
// read failures).
#pragma once

#include <cstdint>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_access.h"

namespace kestrand {

// One row of a typed raster at a time: its cells in place, or copied as `ExtractR4Row` and
// `ExtractI4Row` give them (a failed row reads as their fill value).
template <typename T>
class RasterRows {
 public:
  explicit RasterRows(const GridT<T>& grid) : grid_(grid) {}
  const T* row(int r) {
    if (!grid_.onDisk) return grid_.rowData(r);
    if constexpr (std::is_same_v<T, float>)
      ExtractR4Row(grid_, r, buffer_);
    else
      ExtractI4Row(grid_, r, buffer_);
    return buffer_.data();
  }

 private:
  const GridT<T>& grid_;
  std::vector<T> buffer_;
};

// The node numbers and signed path lengths of one row of a raster's frame.
class GuideRows {
 public:
  GuideRows(const GRID_HEADER& frame, const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL)
      : frame_(frame), channelID_(channelID), inflowL_(inflowL) {}

  const std::int64_t* channel(int r) {
    if (!channelID_.onDisk && channelID_.ncols == frame_.ncols && channelID_.nrows == frame_.nrows)
      return channelID_.rowData(r);
    channelBuffer_.resize(static_cast<size_t>(frame_.ncols));
    for (int c = 1; c <= frame_.ncols; ++c)
      channelBuffer_[static_cast<size_t>(c - 1)] = ExtractI8ValueColRow(channelID_, c, r);
    return channelBuffer_.data();
  }
  const float* length(int r) {
    if (!inflowL_.onDisk && inflowL_.ncols == frame_.ncols && inflowL_.nrows == frame_.nrows)
      return inflowL_.rowData(r);
    lengthBuffer_.resize(static_cast<size_t>(frame_.ncols));
    for (int c = 1; c <= frame_.ncols; ++c)
      lengthBuffer_[static_cast<size_t>(c - 1)] = ExtractR4ValueColRow(inflowL_, c, r);
    return lengthBuffer_.data();
  }

 private:
  const GRID_HEADER& frame_;
  const I8GRID_TYPE& channelID_;
  const R4GRID_TYPE& inflowL_;
  std::vector<std::int64_t> channelBuffer_;
  std::vector<float> lengthBuffer_;
};

}  // namespace kestrand
