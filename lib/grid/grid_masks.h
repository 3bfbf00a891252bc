// Masking: cells of a grid (R4, R8 or I4) are set to that grid's own nodata value where a mask grid
// of any cell type marks them out, matched by position row by row (equal column and row counts),
// by map coordinates, or over a disc of mask cells (buffered). Columns and rows are 1-based; radii
// are map units. Outcome in the masked grid's status (-1 failed, 0 done), failures printed at once.
#pragma once

#include <optional>

#include "grid/grid.h"

namespace kestrand {

// Chooses the by-row mask (equal counts, no radius), the buffered mask (radius of at least half a
// cell), or masks by coordinates with a 4- or 8-byte integer mask (I4Mask: 8-byte only).
void R4Mask(R4GRID_TYPE& self, GRID_HEADER& maskGrid, std::optional<double> radius = std::nullopt);
void I4Mask(I4GRID_TYPE& self, GRID_HEADER& maskGrid, std::optional<double> radius = std::nullopt);

// By row: masks cells whose mask cell equals the mask's nodata value (R8, R4, I4, I2, I1 masks).
void MaskR4(R4GRID_TYPE& self, GRID_HEADER& maskGrid);
// By row: the comparison value is `maskValue` in the mask's type when given, else the mask's nodata
// (R8, R4, I8, I4, I2, I1 masks).
void R8MaskByRow(R8GRID_TYPE& self, GRID_HEADER& maskGrid, std::optional<float> maskValue = std::nullopt);
// By row: masks cells whose mask cell is negative (R8, R4, I4, I2, I1 masks).
void I4MaskByRow(I4GRID_TYPE& self, GRID_HEADER& maskGrid);

// Buffered (I4 or I8 masks): a cell whose point reads the mask's nodata is masked when every
// product of the disc and the mask cells of its clipped window equals that nodata.
void R4MaskWithBuffer(R4GRID_TYPE& self, GRID_HEADER& maskGrid, double radius);
void I4MaskWithBuffer(I4GRID_TYPE& self, GRID_HEADER& maskGrid, double radius);

}  // namespace kestrand
