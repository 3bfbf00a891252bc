// The sediment build's integer raster writer: `WriteGridInt` writes a 1-, 2-, 4- or 8-byte integer
// grid as name.int (its own little-endian integers, northern row first) beside name.hdr, whose file
// type line is "FILETYPE  INT". Real grids are refused. Reports go into the caller's list and are
// written at once; the grid's status is not changed.
#pragma once

#include <optional>
#include <string_view>

#include "grid/grid.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

// `nodata`, when given, is written with its fraction dropped; otherwise the grid's own nodata as the
// getter of its width gives it. Cells of a scratch-file grid are read row by row from the file.
void WriteGridInt(GRID_HEADER& grid, std::string_view name, ErrorList& errors,
                  std::optional<float> nodata = std::nullopt);

}  // namespace kestrand::sediment
