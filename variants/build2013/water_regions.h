// The water-region walk and region fill of the water-mask flattening, shared by the 2013 build and
// the older DEM class: `trace_water_region` walks the shore cells of one water body depth first
// (numbering them, counting them, finding their bounding box and the body's outlet) and
// `fill_water_region` paints the body inside that box into its two window grids. Both work on the
// caller's mask, elevations and grids through small adapters. Columns and rows are 1-based, row 1
// the northern row; box cell (i, j) is mask cell (i + minCol - 1, j + minRow - 1). Neither recurses:
// the walk keeps its own stack in the recursion's order, the fill a queue of fronts.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dem/d8.h"
#include "dem/region_paint.h"
#include "grid/grid.h"
#include "grid/grid_access.h"

namespace kestrand::build2013 {

// Mask codes of a water mask after recoding: land 0, water not yet in a region -1, shore water
// not yet in a region -2; region r's shore cells hold -r, its other water cells +r.
inline constexpr std::int32_t kLand = 0;
inline constexpr std::int32_t kInnerWater = -1;
inline constexpr std::int32_t kShoreWater = -2;

// Elevation floor of painted water cells, and the value of a cell the flow distance has not reached.
inline constexpr float kWaterFloor = 0.01f;
inline constexpr float kFarValue = 1.0e30f;

// The region record: shore cells walked, their bounding box and the outlet. The outlet level's
// sign tells which rule chose it: positive, the elevation of the lowest neighbour met; negative,
// minus the elevation of a shore cell on the grid's edge or next to a cell without elevation.
struct WaterRegion {
  std::int32_t edgeCount = 0;
  std::int32_t minCol = INT_MAX;
  std::int32_t minRow = INT_MAX;
  std::int32_t maxCol = 0;
  std::int32_t maxRow = 0;
  std::int32_t outletCol = 0;
  std::int32_t outletRow = 0;
  float spillValue = 3.4028235e38f;
  void reset() { *this = WaterRegion(); }
  int boxCols() const { return maxCol - minCol + 1; }
  int boxRows() const { return maxRow - minRow + 1; }
};

// One call of the walk waiting on its stack: its cell and the next direction to look at.
struct WaterTraceFrame {
  std::int32_t col;
  std::int32_t row;
  std::int32_t next;
};

// Walks from the shore cell (col, row) (code -2) through the shore cells 8-connected to it, in the
// order of the depth-first recursion over the D8 directions (E, NE, N, NW, W, SW, S, SE): each cell met takes
// -|regionID|, is counted and widens the box; then, for each direction in turn, a neighbour outside the grid
// or without elevation (exactly `nodata`) makes the cell an edge candidate (taken when the level is not
// negative, or when it is and its magnitude exceeds the cell's elevation: level = -elevation), a neighbour
// with elevation e below the level makes the cell the outlet with level e, and a neighbour holding -2 is
// walked at once. Ties keep the cell met first. `Mask` has get(c, r) and set(c, r, v); `Elev` is called as
// elev(c, r); both only for cells in the grid. `stack` is the caller's, reused from walk to walk.
// Throws std::bad_alloc when the stack cannot grow (the cells walked keep their codes).
template <typename Mask, typename Elev>
void trace_water_region(Mask& mask, Elev& elev, int ncols, int nrows, float nodata, int col, int row,
                        std::int32_t regionID, WaterRegion& region, std::vector<WaterTraceFrame>& stack) {
  const std::int32_t code = -std::abs(regionID);
  auto edge_rule = [&](int c, int r) {
    const float ec = elev(c, r);
    if (region.spillValue >= 0.0f || std::fabs(region.spillValue) > ec) {
      region.outletCol = c;
      region.outletRow = r;
      region.spillValue = -ec;
    }
  };
  auto enter = [&](int c, int r) {
    mask.set(c, r, code);
    ++region.edgeCount;
    if (r < region.minRow) region.minRow = r;
    if (c < region.minCol) region.minCol = c;
    if (c > region.maxCol) region.maxCol = c;
    if (r > region.maxRow) region.maxRow = r;
    stack.push_back({c, r, 1});
  };
  stack.clear();
  enter(col, row);
  while (!stack.empty()) {
    const size_t top = stack.size() - 1;
    const int c = stack[top].col;
    const int r = stack[top].row;
    bool walked = false;
    while (stack[top].next <= 8) {
      const int k = stack[top].next++;
      const int nc = c + kD8ColStep[static_cast<size_t>(k)];
      const int nr = r + kD8RowStep[static_cast<size_t>(k)];
      if (nc < 1 || nc > ncols || nr < 1 || nr > nrows) {
        edge_rule(c, r);
        continue;
      }
      const float en = elev(nc, nr);
      if (en == nodata) {
        edge_rule(c, r);
      } else if (region.spillValue > en) {
        region.outletCol = c;
        region.outletRow = r;
        region.spillValue = en;
      }
      if (mask.get(nc, nr) == kShoreWater) {
        enter(nc, nr);
        walked = true;
        break;
      }
    }
    if (!walked) stack.pop_back();
  }
}

// Cells of a window grid: straight in memory, through the grid's cell services in a scratch file
// (in cell access); a position outside the grid reads as its nodata value.
struct WindowCells {
  R4GRID_TYPE& grid;
  float get(int c, int r) const {
    if (!grid.inside(c, r)) return grid.nodata;
    if (grid.onDisk) return ExtractR4ValueColRow(grid, c, r);
    return grid.cells[static_cast<size_t>(flat_index(grid, c, r))];
  }
  void set(int c, int r, float v) {
    if (grid.onDisk) {
      SetR4CellColRow(grid, c, r, v);
    } else {
      grid.cells[static_cast<size_t>(flat_index(grid, c, r))] = v;
    }
  }
};

// Paints, breadth first from (col, row), every cell reachable through 8-neighbours (D8 order,
// positions clamped to the mask grid) whose mask code is not 0 and whose `maskElev` window cell is
// still exactly 0 (cells outside the window read as nodata and are never painted): the window cell
// takes max(elevation, 0.01) in `maskElev` and 1e30 in `flowDist`; code -1 becomes +|regionID| and
// -2 becomes -|regionID|. The start cell is painted and keeps its code. False when the fronts
// could not be allocated (the cells painted so far stay painted).
template <typename Mask, typename Elev>
bool fill_water_region(Mask& mask, Elev& elev, int ncols, int nrows, const WaterRegion& region,
                       R4GRID_TYPE& maskElev, R4GRID_TYPE& flowDist, int col, int row, std::int32_t regionID,
                       PaintQueue& queue) {
  struct Member {
    Mask& mask;
    Elev& elev;
    WindowCells me;
    WindowCells fd;
    int c0;
    int r0;
    std::int32_t r;
    void paint(int c, int rr) {
      const float z = elev(c, rr);
      me.set(c - c0 + 1, rr - r0 + 1, z > kWaterFloor ? z : kWaterFloor);
      fd.set(c - c0 + 1, rr - r0 + 1, kFarValue);
    }
    void start(int c, int rr) { paint(c, rr); }
    int front(int, int) const { return 0; }
    bool join(int c, int rr, int) {
      const std::int32_t m = mask.get(c, rr);
      if (m == kLand || me.get(c - c0 + 1, rr - r0 + 1) != 0.0f) return false;
      if (m == kInnerWater) mask.set(c, rr, r);
      if (m == kShoreWater) mask.set(c, rr, -r);
      paint(c, rr);
      return true;
    }
  };
  Member m{mask, elev, {maskElev}, {flowDist}, region.minCol, region.minRow, std::abs(regionID)};
  return paint_region(queue, m, kD8Order, PaintBounds::clamp, ncols, nrows, col, row);
}

}  // namespace kestrand::build2013
