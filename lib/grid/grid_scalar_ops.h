// Scalar and cell-wise operations of the real grids: multiply or add a value, subtract the cells
// from a value, cap the cells at a value, make a window of cells negative or positive, and replace
// the nodata value. Windows are 1-based, inclusive, clipped to the grid. In place, one pass over the
// cells (scratch-file grids one row record at a time); failures are printed reports, status -1.
#pragma once

#include <optional>

#include "grid/grid.h"

namespace kestrand {

// Cells not equal to nodata become cell * value (NaN cells too).
void scalarMultiplyR4(R4GRID_TYPE& grid, float value);
void scalarMultiplyR8(R8GRID_TYPE& grid, double value);
// Cells not equal to nodata become cell + value.
void scalarAddR4(R4GRID_TYPE& grid, float value);
// Cells not equal to nodata become value - cell.
void ValueMinusR4Grid(R4GRID_TYPE& grid, float value);
void ValueMinusR8Grid(R8GRID_TYPE& grid, double value);
// Every cell becomes the smaller of cell and value (a NaN cell becomes the value).
void SetToMinR4(R4GRID_TYPE& grid, float value);
// Every cell of the window becomes -|cell|. Defaults: first column and row 1; the last column is the
// given last column, else the given first column, else ncols (rows likewise).
void SetNegativeR4(R4GRID_TYPE& grid, std::optional<int> firstCol = std::nullopt,
                   std::optional<int> lastCol = std::nullopt, std::optional<int> firstRow = std::nullopt,
                   std::optional<int> lastRow = std::nullopt);
// Cells of the window not equal to nodata become |cell|. Defaults: the whole grid, bound by bound.
void SetPositiveR4(R4GRID_TYPE& grid, std::optional<int> firstCol = std::nullopt,
                   std::optional<int> lastCol = std::nullopt, std::optional<int> firstRow = std::nullopt,
                   std::optional<int> lastRow = std::nullopt);
// Cells at or below the old nodata (default: the header's) become the new nodata; the header takes
// the new value unless `setHeader` is given and false. NaN cells are kept.
void resetNodataValueR4(R4GRID_TYPE& grid, float newNodata, std::optional<float> oldNodata = std::nullopt,
                        std::optional<bool> setHeader = std::nullopt);
void resetNodataValueR8(R8GRID_TYPE& grid, float newNodata, std::optional<float> oldNodata = std::nullopt);

}  // namespace kestrand
