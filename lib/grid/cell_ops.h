// Small operations that change cell values of the typed grids: add to or multiply one cell, make
// one cell negative, absolute values of a whole grid, set a block or the whole grid to one value.
// Columns and rows are 1-based (row 1 northern). Integer arithmetic wraps in the cell's width.
// Failures are reported at once through a fresh error list; `status` as each routine states.
#pragma once

#include <cstdint>
#include <optional>

#include "grid/grid.h"

namespace kestrand {

// cell := cell + value (no nodata test; I4 and I1 sums wrap). `status` -1, 0 when done; a cell
// outside the grid changes nothing and says nothing. Scratch-file grids switch to cell access.
void AddR4(R4GRID_TYPE& g, int col, int row, float value);
void AddR8(R8GRID_TYPE& g, int col, int row, double value);
void AddColRowI4(I4GRID_TYPE& g, int col, int row, std::int32_t value);
void AddColRowI1(I1GRID_TYPE& g, int col, int row, std::int8_t value);
// cell := cell x factor, as the adders.
void multiplyCellR4(R4GRID_TYPE& g, int col, int row, float factor);
void multiplyCellR8(R8GRID_TYPE& g, int col, int row, double factor);

// cell := -|cell| (a cell at or below 0 is unchanged); "Cell outside grid extent" outside.
void SetI4Negative(I4GRID_TYPE& g, int col, int row);
void SetI8Negative(I8GRID_TYPE& g, int col, int row);

// Every cell that differs from the grid's nodata := |cell| (the most negative value stays).
void AbsValI4(I4GRID_TYPE& g);
void AbsValI8(I8GRID_TYPE& g);

// Every cell of the block col1..col2 x row1..row2 := value; cells outside the grid are reported
// one by one as SetI8CellColRow reports them and not written.
void setCellsI8(I8GRID_TYPE& g, int col1, int col2, int row1, int row2, std::int64_t value);

// Every cell := value (default 0), row by row; a scratch-file grid ends in row access.
void SetAllI1(I1GRID_TYPE& g, std::optional<std::int8_t> value = std::nullopt);

}  // namespace kestrand
