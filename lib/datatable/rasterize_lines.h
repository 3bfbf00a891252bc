// Burning the lines of a line table into a new 4-byte integer grid: every straight piece between
// two vertices of one part is stepped cell by cell with the integer line rule; the first line to
// reach a cell keeps it. Columns and rows are 1-based (row 1 northern), coordinates map units.
// Failures: printed reports (routine line "Rasterize in DataTableModule") and the table's status
// -1; 0 after success. Cells off the grid are never read or written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "datatable/vector_tables.h"
#include "grid/grid.h"

namespace kestrand {

// Makes `igrid` (every cell 0) with the frame of `grid`, or without one from the table's own grid
// frame, and burns the records in record order. The value burnt is `value` when it is above 0;
// otherwise each record's identifier when the table has an ID field, else 1. With `flagField`
// only the records whose integer value in that field equals `flagValue` are burnt. With
// `bufferRadius` the burnt cells are widened by `buffer` with the value -1 afterwards.
// Each part of a multi-part line is burnt on its own: the gap between parts stays unburnt.
void Rasterize(LINEVECTORTYPE& table, I4GRID_TYPE& igrid, std::optional<std::int32_t> value = std::nullopt,
               const GRID_HEADER* grid = nullptr, std::optional<float> bufferRadius = std::nullopt,
               std::optional<std::string> flagField = std::nullopt,
               std::optional<std::int32_t> flagValue = std::nullopt);

// Burns one straight piece from (x0, y0) to (x1, y1) with `value` into the cells that still hold
// 0. Ends off the grid are placed in the cells where they lie (`cell_position`); cells off the grid
// are skipped (the rest of the piece is still drawn). False when a cell
// write failed (the grid's status is then -1).
bool RasterizeSegment(double x0, double y0, double x1, double y1, std::int32_t value, I4GRID_TYPE& igrid);

// The same between two cells given by column and row (either may lie off the grid).
bool rasterize_cells(int c0, int r0, int c1, int r1, std::int32_t value, I4GRID_TYPE& igrid);

}  // namespace kestrand
