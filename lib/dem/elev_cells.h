// Cells of an elevation layer for the conditioning walks: read and written straight in memory,
// or through the grid's cell services for a layer kept in a scratch file (in cell access). Both
// read a position outside the grid as the layer's nodata value. Columns and rows are 1-based.
#pragma once

#include <cstddef>

#include "grid/grid_access.h"

namespace kestrand {

// Cells of an in-memory layer; a position outside the grid reads as `outside` (the nodata value).
struct MemoryElev {
  explicit MemoryElev(R4GRID_TYPE& g)
      : data(g.cells.data()), ncols(g.ncols), nrows(g.nrows), outside(g.nodata) {}
  float* data;
  int ncols;
  int nrows;
  float outside;
  float get(int c, int r) const {
    if (static_cast<unsigned>(c - 1) < static_cast<unsigned>(ncols) &&
        static_cast<unsigned>(r - 1) < static_cast<unsigned>(nrows))
      return data[static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(c - 1)];
    return outside;
  }
  void set(int c, int r, float v) {
    data[static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + static_cast<size_t>(c - 1)] = v;
  }
  bool ok() const { return true; }
};

// Cells of a layer kept in a scratch file (in cell access), through the grid's cell services,
// which report their own read and write failures; a failed write stops the caller's walk.
struct DiskElev {
  explicit DiskElev(R4GRID_TYPE& grid) : g(&grid) {}
  R4GRID_TYPE* g;
  bool failed = false;
  float get(int c, int r) const { return ExtractR4ValueColRow(*g, c, r); }
  void set(int c, int r, float v) {
    SetR4CellColRow(*g, c, r, v);
    if (g->status != 0) failed = true;
  }
  bool ok() const { return !failed; }
};

}  // namespace kestrand
