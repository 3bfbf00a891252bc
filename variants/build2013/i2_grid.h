// The 16-bit grid routines of the 2013 build (Grid_Module): one row out of and into an I2 grid,
// the grid written as a float raster (.flt and .hdr) or as an IDRISI raster (.rst with its 24-line
// .rdc documentation file), its nodata value as a 2-byte integer, and `WriteGridflt`, the float
// writer chosen by the grid's cell type. Rows are 1-based, row 1 the northern row. Reports are
// printed at once (`WriteGridflt` alone adds them to the caller's list); writers leave `status` -1
// on every failure and 0 when their files are written.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "grid/grid.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"

namespace kestrand::build2013 {

// Row `row` of the grid; a row outside the grid gives `ncols` values of -9 and no report.
std::vector<std::int16_t> ExtractI2Row(const I2GRID_TYPE& grid, int row);
void ExtractI2Row(const I2GRID_TYPE& grid, int row, std::vector<std::int16_t>& out);

// Stores `values` as row `row` (a row outside the grid is ignored); the values must number `ncols`.
void SetI2row(I2GRID_TYPE& grid, int row, std::span<const std::int16_t> values);

// Writes name.flt (every cell as a 4-byte real) and name.hdr: the shared float writer.
using kestrand::WritefltI2;

// Writes name.rst (the 2-byte cells, northern row first) and name.rdc, which documents the raster
// as D8 flow directions. A scratch-file grid ends in row access.
void WriterstI2(I2GRID_TYPE& grid, std::string_view fileName);

// The nodata value cut toward zero as a 2-byte integer; a magnitude above 32767 is reported and
// gives -9999.
std::int16_t nodataI2(const I2GRID_TYPE& grid);

// Writes name.flt and name.hdr with the float writer of the grid's own cell type; its failures,
// and a grid of none of the six types, are added to `errors` (not printed).
void WriteGridflt(GRID_HEADER& grid, std::string_view fileName, ErrorList& errors);

}  // namespace kestrand::build2013
