// The drainage-wing records: one wing (`DRAINAGEWINGTYPE`) with its overland-flow elements
// (`OFETYPE`, each with a slope profile of `OFEPOINT` points), the run record (`WINGRUNTYPE`) from
// which OFEs are made, and `DestroyWing`. Lengths and widths are in cell lengths of the DEM; the
// wing's per-cell arrays cover its bounding box and are indexed by DEM column and row (1-based, row
// 1 northern). OFEs and profile points are numbered from 1 in the text and stored 0-based
// (`ofe[k - 1]` is OFE k). Nothing here fails or reports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "grid/grid_access.h"

namespace kestrand::ulvenar {

// A block of values over a wing's bounding box, addressed by DEM column and row: box cell (i, j)
// lies on DEM cell (i + colMin - 1, j + rowMin - 1). Empty until allocated.
template <typename T>
struct WingBoxArray {
  std::int32_t colMin = 0;
  std::int32_t colMax = -1;
  std::int32_t rowMin = 0;
  std::int32_t rowMax = -1;
  GridWindow<T> box;

  bool allocated() const { return !box.empty(); }
  // Sizes the block to columns c1..c2 and rows r1..r2 (c1 <= c2, r1 <= r2), every cell `fill`.
  void allocate(std::int32_t c1, std::int32_t c2, std::int32_t r1, std::int32_t r2, T fill) {
    colMin = c1;
    colMax = c2;
    rowMin = r1;
    rowMax = r2;
    box = GridWindow<T>(c2 - c1 + 1, r2 - r1 + 1, fill);
  }
  void release() { *this = WingBoxArray(); }
  bool contains(int col, int row) const {
    return allocated() && col >= colMin && col <= colMax && row >= rowMin && row <= rowMax;
  }
  T& at(int col, int row) { return box(col - colMin + 1, row - rowMin + 1); }
  const T& at(int col, int row) const { return box(col - colMin + 1, row - rowMin + 1); }
};

// One point of an OFE's slope profile: `x`, the fraction of the OFE's cell weight above the point
// (0 at the first point, 1 at the last), and the windowed mean `gradient` there.
struct OFEPOINT {
  float x = 0.0f;
  float gradient = 0.0f;
};

// One overland-flow element.
struct OFETYPE {
  std::vector<OFEPOINT> profile;  // two or three points once built; empty: not allocated
  std::int32_t cover = 0;
  std::int32_t soil = 0;
  float length = 0.0f;  // the OFE's area in cells divided by the wing's width
};

// One drainage wing. A fresh record holds no arrays and the status of a wing not yet delineated.
struct DRAINAGEWINGTYPE {
  std::int32_t status = -1;
  std::int32_t nCells = 0;
  std::int32_t cover = -9999;  // dominant cover class; -9999 for none
  std::int32_t soil = -9999;
  WingBoxArray<std::int32_t> ofeIndex;  // 0 outside the wing, else the cell's OFE number (1-based)
  float width = 0.0f;
  float aspect = 0.0f;  // degrees clockwise from north, 0 <= aspect < 360
  float length = 0.0f;
  float slope = 0.0f;
  WingBoxArray<float> profileSlope;  // -9999.0 outside the wing
  std::vector<OFETYPE> ofe;          // OFE 1 (ofe[0]) is the top of the wing
};

// One run: consecutive cells of the wing order that share a cover and a soil class.
struct WINGRUNTYPE {
  std::int32_t cover = 0;
  std::int32_t soil = 0;
  float area = 0.0f;  // summed weight of the run's cells
  std::int32_t count = 0;
};

// The wing's cells as the OFE consolidation and the slope profiles read them from the delineation's
// working state: per-cell arrays in trace order (element 0 is cell 1) and `order`, the cell numbers
// (1-based) in wing order, top of the wing first. `order` holds the wing's N cells; the per-cell
// arrays may be longer. Without a cover (soil) grid its span is empty and every cell has class 1.
// The class bounds are the smallest and largest class among the wing's cells.
struct WingCellsView {
  std::span<const std::int32_t> order;
  std::span<const float> weight;
  std::span<const float> grad;
  std::span<const std::int32_t> cover;
  std::span<const std::int32_t> soil;
  std::int32_t coverMin = 1;
  std::int32_t coverMax = 1;
  std::int32_t soilMin = 1;
  std::int32_t soilMax = 1;

  std::int32_t nCells() const { return static_cast<std::int32_t>(order.size()); }
  // Cell k of the wing order (1-based): its index into the per-cell arrays.
  size_t at(std::int32_t k) const { return static_cast<size_t>(order[static_cast<size_t>(k - 1)] - 1); }
  std::int32_t cover_of(std::int32_t k) const { return cover.empty() ? 1 : cover[at(k)]; }
  std::int32_t soil_of(std::int32_t k) const { return soil.empty() ? 1 : soil[at(k)]; }
};

// Frees, each only when allocated and in this order, `ofeIndex`, `profileSlope`, every OFE's
// `profile` and `ofe` itself. `status`, `nCells` and the scalar fields keep their values.
void DestroyWing(DRAINAGEWINGTYPE& wing);

}  // namespace kestrand::ulvenar
