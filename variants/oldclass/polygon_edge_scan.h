// `ScanFillPolygon` of the older polygon rasterising: one edge of a polygon ring, scanned column by
// column along its longer axis. Each cell the edge passes through gets the share of its area on the
// edge's right-hand side (the polygon's side for shapefile rings) added in `InGrid`, its mark in
// `igrid` (the burn value when its accumulated share reaches 0.5, the negated value otherwise), and
// a place in the polygon's boundary list in the edge's own order. The host `RasterizePoly` is not
// built here: its state is passed explicitly (`PolygonScanHost`). Columns and rows 1-based, row 1
// northern; coordinates in map units; areas in cell-area units.
#pragma once

#include <cstdint>
#include <vector>

#include "variants/oldclass/older_grids.h"

namespace kestrand::oldclass {

// The rasterising call's state that the scan reads and changes.
struct PolygonScanHost {
  I4GRID_TYPE& igrid;
  // The frame `igrid` was made from (may be null): ends on its cell lines are moved off them.
  const kestrand::GRID_HEADER* templateHeader;
  // Accumulated inside shares on `igrid`'s frame (starts at 0.0, shared by all polygons).
  R4GRID_TYPE& InGrid;
  // The polygon's boundary cells (the count is their size) and the list's capacity, kept in steps
  // of 100 as the caller allocated it (100 for a new polygon).
  std::vector<std::int32_t>& cols;
  std::vector<std::int32_t>& rows;
  std::int32_t& capacity;
  // 0 after the scan's allocations succeeded, non-zero after one failed.
  int& status;
};

// Scans the edge from (x0, y0) to (x1, y1) with the burn value `value`. Ends are first pressed onto
// the rectangle of the lower-left corners of the grid's cells, each coordinate by itself; with a
// template, an end on one of its cell lines moves 0.00002 west or south off the line (the larger
// end of each coordinate; an eastward edge along a row line and a southward edge along a column
// line move with it), so a clockwise ring along cell lines visits only the cells inside it. An end
// outside the grid after that skips the edge (`igrid`'s status -1). An edge within one cell visits
// it once; a zero-length edge with the share (1 - u) x v of its point's offsets in the cell.
// Allocation failures are reported at once under "RasterizePoly in DataTableModule".
void ScanFillPolygon(PolygonScanHost& host, double x0, double y0, double x1, double y1, std::int32_t value);

}  // namespace kestrand::oldclass
