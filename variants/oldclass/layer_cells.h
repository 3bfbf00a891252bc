// Cell access of the older DEM's whole-grid routines: a layer read and written straight in its
// grid when that grid is in memory on the DEM's frame, else through the DEM's accessors for the
// layer (a grid in a scratch file, or the layer's file), which report their own failures; and the
// same for a plain older grid (its own cell accessors on disk). Columns and rows 1-based, row 1 the
// northern row; callers pass cells inside the DEM.
#pragma once

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

class LayerCells {
 public:
  using Getter = float (DEM_TYPE::*)(int, int);
  using Setter = void (DEM_TYPE::*)(int, int, float);
  LayerCells(DEM_TYPE& dem, R4GRID_TYPE& grid, Getter getter, Setter setter = nullptr)
      : dem_(dem), getter_(getter), setter_(setter) {
    if (grid.sized && !grid.onDisk && grid.ncols == dem.ncols && grid.nrows == dem.nrows)
      cells_ = grid.cells.data();
  }
  float get(int c, int r) const { return cells_ != nullptr ? cells_[index(c, r)] : (dem_.*getter_)(c, r); }
  void set(int c, int r, float v) {
    if (cells_ != nullptr) {
      cells_[index(c, r)] = v;
    } else {
      (dem_.*setter_)(c, r, v);
    }
  }

 private:
  size_t index(int c, int r) const {
    return static_cast<size_t>(r - 1) * static_cast<size_t>(dem_.ncols) + static_cast<size_t>(c - 1);
  }
  DEM_TYPE& dem_;
  Getter getter_;
  Setter setter_;
  float* cells_ = nullptr;
};

// A plain older R4 grid: straight in memory, else its cell accessors (nodata outside the grid).
class GridCells {
 public:
  explicit GridCells(R4GRID_TYPE& grid) : grid_(grid) {}
  float get(int c, int r) const {
    if (grid_.onDisk || !grid_.inside(c, r)) return grid_.ExtractR4ValueColRow(c, r);
    return grid_.cells[static_cast<size_t>(flat_index(grid_, c, r))];
  }
  void set(int c, int r, float v) {
    if (grid_.onDisk || !grid_.inside(c, r)) {
      grid_.SetR4Cell(c, r, v);
    } else {
      grid_.cells[static_cast<size_t>(flat_index(grid_, c, r))] = v;
    }
  }

 private:
  R4GRID_TYPE& grid_;
};

}  // namespace kestrand::oldclass
