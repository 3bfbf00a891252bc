// Row-by-row reading of a raster together with the channel and length grids of `BuildInflowGrids`
// on the raster's frame, for the node sums and category counts. Columns and rows are 1-based, row 1
// the northern row. In-memory grids on the raster's frame are read in place; grids in scratch files
// on that frame are read a row at a time under the row or cell access their owner set; guide grids on
// another frame are read cell by cell (cell access in a scratch file), the channel grid answering 0
// and the length grid its nodata outside them. A row that cannot be read (access not set, a failed
// record read) is null after a report, so that no fill value is ever taken as a node number.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/grid.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand {

// One row of a grid in a scratch file into `buffer`, under the access its owner set: one record
// read under row access, its cells one by one under cell access. Null after a report (under the
// grid's row service) when neither access is set or a record cannot be read.
template <typename T>
const T* scratch_row(const GridT<T>& grid, int r, std::vector<T>& buffer) {
  using Tr = AccessTraits<T>;
  buffer.resize(static_cast<size_t>(grid.ncols));
  bool read = false;
  if (grid.rowAccess) {
    read = grid.readRowRecord(r, buffer.data());
  } else if (grid.cellAccess) {
    read = true;
    for (int c = 1; c <= grid.ncols && read; ++c) read = grid.readCellRecord(c, r, buffer[c - 1]);
  } else {
    report_now(1000, {.routine = Tr::rowGetter.routine, .message = "rowAccess not set"});
    return nullptr;
  }
  if (!read) {
    report_now(3, {.routine = Tr::rowGetter.readRoutine, .fileName = grid.scratchFile});
    return nullptr;
  }
  return buffer.data();
}

// One row of a typed raster at a time: its cells in place, or read from its scratch file (null
// after a report when that fails).
template <typename T>
class RasterRows {
 public:
  explicit RasterRows(const GridT<T>& grid) : grid_(grid) {}
  const T* row(int r) {
    if (!grid_.onDisk) return grid_.rowData(r);
    return scratch_row(grid_, r, buffer_);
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
    if (on_frame(channelID_)) {
      if (!channelID_.onDisk) return channelID_.rowData(r);
      return scratch_row(channelID_, r, channelBuffer_);
    }
    channelBuffer_.resize(static_cast<size_t>(frame_.ncols));
    for (int c = 1; c <= frame_.ncols; ++c)
      channelBuffer_[static_cast<size_t>(c - 1)] = ExtractI8ValueColRow(channelID_, c, r, 0);
    return channelBuffer_.data();
  }
  const float* length(int r) {
    if (on_frame(inflowL_)) {
      if (!inflowL_.onDisk) return inflowL_.rowData(r);
      return scratch_row(inflowL_, r, lengthBuffer_);
    }
    lengthBuffer_.resize(static_cast<size_t>(frame_.ncols));
    for (int c = 1; c <= frame_.ncols; ++c)
      lengthBuffer_[static_cast<size_t>(c - 1)] = ExtractR4ValueColRow(inflowL_, c, r);
    return lengthBuffer_.data();
  }

 private:
  bool on_frame(const GRID_HEADER& g) const { return g.ncols == frame_.ncols && g.nrows == frame_.nrows; }

  const GRID_HEADER& frame_;
  const I8GRID_TYPE& channelID_;
  const R4GRID_TYPE& inflowL_;
  std::vector<std::int64_t> channelBuffer_;
  std::vector<float> lengthBuffer_;
};

}  // namespace kestrand
