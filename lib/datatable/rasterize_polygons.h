// Burning the polygons of a polygon table into a 4-byte integer grid: each polygon's outline cells
// (walked edge by edge) and the cells its outline encloses take its value; 0 marks cells outside
// every polygon. Rings are taken as shapefiles store them: outer rings clockwise, holes
// counter-clockwise. Columns and rows are 1-based (row 1 northern), coordinates map units.
// Failures: printed reports (routine line "RasterizePoly in DataTableModule") and the grid's
// status left non-zero; 0 after success. Cells burnt before a failure stay burnt.
#pragma once

#include <cstdint>
#include <optional>

#include "datatable/vector_tables.h"
#include "grid/grid.h"

namespace kestrand {

// Burns the polygons in record order into `igrid`: made afresh (every cell 0) with the frame of
// `templateGrid` when one is given, else burnt over the existing grid's content.
// The value of a polygon: `ival` when given; with `usePolygonID` true its ID (an ID of 0 stops the
// run with "ID value of zero encountered"); with `SingleValue` only the polygons whose ID equals
// it are burnt, with that value; otherwise the record number. `skipZeroID` true passes over the
// records whose ID is 0. A `bufferDistance` above 0 (map units) widens the burnt cells afterwards
// (marked with `SingleValue`, or -1 without one).
// Outline cells overwrite what the cells held; the interior fills only cells still holding 0.
// Peak memory: one byte per cell of the polygon's window (its box plus one cell around).
void RasterizePoly(const POLYVECTORTYPE& table, I4GRID_TYPE& igrid,
                   std::optional<std::int32_t> ival = std::nullopt,
                   std::optional<bool> usePolygonID = std::nullopt,
                   std::optional<std::int32_t> SingleValue = std::nullopt,
                   const GRID_HEADER* templateGrid = nullptr,
                   std::optional<double> bufferDistance = std::nullopt,
                   std::optional<bool> skipZeroID = std::nullopt);

}  // namespace kestrand
