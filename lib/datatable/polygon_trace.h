// The edge tracer of the polygon rasterizer: walks one edge of a polygon ring through the cells it
// crosses, burns them into the output grid and appends them, in ring order, to a boundary list.
// Columns and rows are 1-based (row 1 northern); coordinates are map units. Cells off the grid are
// never written. Failures: printed reports (routine line "RasterizePoly in DataTableModule");
// a failed cell write sets `writeFailed` and every later edge is dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/grid.h"

namespace kestrand {

class PolygonTracer {
 public:
  // `igrid` must exist. With a template, ends lying exactly on a cell border of the template are
  // moved off the border so that a clockwise ring along borders is walked in the cells inside it.
  PolygonTracer(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid);

  // Walks the edge from (x1, y1) to (x2, y2), sets its cells to `value` and appends them to the
  // boundary list (a cell equal to the list's last cell is not appended again).
  void ScanFillPolygon(double x1, double y1, double x2, double y2, std::int32_t value);

  // Empties the boundary list (its capacity is kept).
  void clear_boundary() {
    cols.clear();
    rows.clear();
  }

  // The boundary list: column and row of each outline cell in tracing order. In frame mode it may
  // hold cells of the ring just outside the grid (columns 0 and ncols + 1, rows 0 and nrows + 1).
  std::vector<std::int32_t> cols;
  std::vector<std::int32_t> rows;
  // Frame mode, for rings already clipped to the outer border of the band of cells around the
  // grid: the edges are not cut to the grid, and their cells in that band are listed (never
  // written), so that an outline cut by the grid's edge stays one chain.
  bool frame = false;
  // A cell write failed (reported by SetI4Cell); later edges are dropped.
  bool writeFailed = false;

 private:
  // Records a visited cell: written when on the grid, listed when on the grid or (frame mode or
  // not) in the band around it. False when the write failed.
  bool visit(int col, int row, std::int32_t value);
  // The phases of ScanFillPolygon.
  bool fit_to_cover(double& x1, double& y1, double& x2, double& y2) const;
  void move_ends_off_borders(double& x1, double& y1, double& x2, double& y2) const;
  bool end_cells(double x1, double y1, double x2, double y2, int& c1, int& r1, int& c2, int& r2) const;
  bool walk_edge(double x1, double y1, double x2, double y2, int c1, int r1, int c2, int r2,
                 std::int32_t value, bool& reversed);
  void hand_over(bool reversed);

  I4GRID_TYPE& grid_;
  bool hasTemplate_ = false;
  double tx0_ = 0.0;  // template origin and cell size for the border moves
  double ty0_ = 0.0;
  double tc_ = 0.0;
  std::vector<std::int32_t> colhold_;  // the edge's cells in walking order
  std::vector<std::int32_t> rowhold_;
};

}  // namespace kestrand
