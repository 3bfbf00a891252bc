// The sediment build's polygon rasteriser: `RasterizePoly` burns the polygons of a polygon table
// into a 4-byte integer grid (0 outside every polygon). A cell crossed by a polygon's outline
// belongs to it when half or more of the cell lies inside: `EdgeTracer` walks each edge across the
// cells, adding to each the share of its area on the edge's right-hand side (a shapefile ring keeps
// its inside on the right); the enclosed cells are filled by floods started from inside votes.
// Columns and rows are 1-based (row 1 northern), coordinates in map units. Failures: the grid's
// status -1 and reports written at once ("RasterizePoly in DataTableModule").
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "datatable/vector_tables.h"
#include "grid/grid.h"

namespace kestrand::sediment {

void SwapR8(double& a, double& b);
void SwapI4(std::int32_t& a, std::int32_t& b);

// The working state of one rasterisation: the output grid, the template whose cell borders edges
// are moved off, the summed inside areas of the boundary cells (`InGrid`, 4 bytes per grid cell,
// kept for the whole call) and the list of outline cells in ring order.
class EdgeTracer {
 public:
  // `igrid` must exist. `ok()` is false when the area sums could not be had.
  EdgeTracer(I4GRID_TYPE& igrid, const GRID_HEADER* templateGrid);

  bool ok() const { return ok_; }

  // Walks the edge from (x1, y1) to (x2, y2): each cell it crosses gets its share on the edge's
  // right-hand side added to its sum and is painted `value` (sum >= 0.5) or -`value`, and joins
  // the cell list in the edge's direction (a cell equal to the list's last is not repeated).
  // Edges are cut to the grid's outer edges; ends on the top or right outer edge are moved just
  // inside, so an outline that leaves the grid there still runs through the last row or column.
  void TraceEdgeCells(double x1, double y1, double x2, double y2, std::int32_t value);

  // The summed inside area of a cell (in cells).
  float InGrid(int col, int row) const { return inGrid_[index(col, row)]; }

  std::vector<std::int32_t> cols;
  std::vector<std::int32_t> rows;

  // Cell access on the output grid, in memory or in a scratch file (cell records).
  std::int32_t get(int col, int row) const;
  void set(int col, int row, std::int32_t value);

 private:
  size_t index(int col, int row) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(grid_.ncols) + static_cast<size_t>(col - 1);
  }
  void visit(int col, int row, double area, double width, bool lowerExit = false);
  // The phases of TraceEdgeCells.
  struct Frame;
  void move_ends_off_borders(double& x1, double& y1, double& x2, double& y2, double X1, double Y1) const;
  bool frame_edge(double x1, double y1, double x2, double y2, Frame& f) const;
  void walk_columns(const Frame& f);
  void hand_over(bool swapped);

  I4GRID_TYPE& grid_;
  bool hasTemplate_ = false;
  double tx0_ = 0.0, ty0_ = 0.0, tc_ = 0.0;
  std::vector<float> inGrid_;
  bool ok_ = false;
  // The cells of the edge being walked, and its walking state.
  std::vector<std::int32_t> colhold_, rowhold_;
  bool flipped_ = false;
  std::int32_t value_ = 0;
};

// Burns the polygons in record order. With `templateGrid`, `igrid` is made anew on its frame with
// every cell 0; without it the existing `igrid` is burnt over. A polygon's value: `ival`; with
// `useID` true its ID; with `singleValue` (neither of those given) only the polygons whose ID
// equals it, with that value; otherwise its record number. `skipZeroID` passes over records of
// ID 0. A positive `buffer` (singleValue only) grows the burnt cells afterwards.
// Cost: linear in the outline cells plus the filled cells; peak memory 4 bytes per grid cell
// (the area sums) plus one byte per cell of the largest polygon's box.
void RasterizePoly(const POLYVECTORTYPE& table, I4GRID_TYPE& igrid,
                   std::optional<std::int32_t> ival = std::nullopt, std::optional<bool> useID = std::nullopt,
                   std::optional<std::int32_t> singleValue = std::nullopt,
                   const GRID_HEADER* templateGrid = nullptr, std::optional<double> buffer = std::nullopt,
                   std::optional<bool> skipZeroID = std::nullopt);

}  // namespace kestrand::sediment
