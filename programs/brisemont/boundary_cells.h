// Brisemont's rasterising of one basin polygon onto the grid cells of its window: the points read
// and snapped onto cell lines, the walk of each segment across the cell lines (`WalkSegment`) and
// the boundary-cell records that keep, per cell touched, the boundary's points in it (entries,
// vertices and exits, in cell units from the cell's south-west corner). Columns and rows count
// from 1, row 1 in the north; window cells may lie off the grid. A polygon whose points leave its
// own window is a damaged record: the loader reports it (false) and nothing is traced.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "brisemont/byte_file.h"
#include "brisemont/grid_input.h"
#include "brisemont/record_loop.h"

namespace kestrand::brisemont {

// Absolute tolerances in map units: a coordinate this close to a cell line is snapped onto it,
// and squared distances along a segment below this are no step.
inline constexpr double kSnapTolerance = 0.01;
inline constexpr double kSquaredTolerance = 0.0001;

// The boundary's points inside one cell, in boundary order. `side`: +1..+4 where the boundary
// enters through the east, north, west or south edge, -1..-4 where it leaves, 0 for a vertex.
// `nmax` is the record's room as the point lists count it: 2 when made, 2 more each time it is
// full (the arrays themselves grow in larger steps, so a cell crossed many times costs no copies
// per point).
struct BOUNDARYCELL_TYPE {
  std::int32_t n = 0;
  std::int32_t nmax = 2;
  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::int32_t> side;
};

// `AppendCellPoint`: one point at the end of a record.
void AppendCellPoint(BOUNDARYCELL_TYPE& record, double x, double y, std::int32_t side);

// A coordinate snapped onto the nearest cell line when it lies within kSnapTolerance of it:
// `origin` is xllcorner or yllcorner. Offsets west or south of the origin snap in the same way,
// by the cell below them (floor), like offsets inside the grid.
double snap_coordinate(double v, double origin, double cellsize, bool& onLine);

// One polygon's points, read from the main file: part starts (1-based, one more entry for the end)
// and the points in file order.
struct PolygonPoints {
  std::vector<std::int32_t> PART_START;
  std::vector<double> x;
  std::vector<double> y;
};

// Reads the part starts and points of `basin` from SHP_POS on; false when they do not lie in the
// file or the part starts are not ascending within 0..N_POINTS. `end` is the position after the
// last point.
bool read_polygon_points(const BasinRecord& basin, ByteFile& shp, PolygonPoints& points, std::int64_t& end);

// The per-polygon state over the window: CELL_INDEX (0 not met, -1 marked at a corner or flooded,
// k > 0 boundary cell k), CELL_FRACTION (the share of each cell inside the polygon), the boundary
// cells' columns and rows in the order they were met and their records (record k at index k - 1).
// Memory: 8 bytes per window cell besides the records.
class BasinCells {
 public:
  BasinCells(const GridGeometry& grid, const BasinWindow& window);

  const GridGeometry& grid() const { return grid_; }
  const BasinWindow& window() const { return window_; }
  bool inside(std::int64_t col, std::int64_t row) const {
    return col >= window_.MIN_COL && col <= window_.MAX_COL && row >= window_.MIN_ROW &&
           row <= window_.MAX_ROW;
  }
  std::int32_t& CELL_INDEX(std::int64_t col, std::int64_t row) { return index_[at(col, row)]; }
  float& CELL_FRACTION(std::int64_t col, std::int64_t row) { return fraction_[at(col, row)]; }
  float fraction_at(std::int64_t col, std::int64_t row) const { return fraction_[at(col, row)]; }

  std::int32_t N_CELLS() const { return static_cast<std::int32_t>(BOUNDARY_CELL.size()); }
  // `NewBoundaryCell`: the next record, for a cell whose CELL_INDEX is below 1.
  BOUNDARYCELL_TYPE& NewBoundaryCell(std::int64_t col, std::int64_t row);
  // The record of a cell, made first when the cell has none.
  BOUNDARYCELL_TYPE& record_of(std::int64_t col, std::int64_t row);

  std::vector<std::int64_t> BASIN_COL;
  std::vector<std::int64_t> BASIN_ROW;
  std::vector<BOUNDARYCELL_TYPE> BOUNDARY_CELL;

 private:
  std::size_t at(std::int64_t col, std::int64_t row) const {
    assert(inside(col, row));
    return static_cast<std::size_t>((row - window_.MIN_ROW) * width_ + (col - window_.MIN_COL));
  }
  GridGeometry grid_;
  BasinWindow window_;
  std::int64_t width_ = 0;
  std::vector<std::int32_t> index_;
  std::vector<float> fraction_;
};

// The recording pass over every part's segments: snapping, the skip of points within 0.01 of the
// previous kept point, the start and end cells with the corner rule, `WalkSegment` with its exit
// and entry records. False, with nothing more traced, when a point's cell leaves the window's
// inner ring (a point outside the record's own bounding box); the caller reports the record.
bool trace_boundary(const PolygonPoints& points, BasinCells& cells);

}  // namespace kestrand::brisemont
