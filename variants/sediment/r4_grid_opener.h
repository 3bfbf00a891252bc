// The sediment build's float raster opener: `ReadHeaderFile` builds a frame from name.hdr (the first
// word of each line is its keyword, taken in a few spellings), and `OpenR4Grid` opens name.flt as a
// shared R4 grid, whole or as the window of file cells that covers another frame (one row more to the
// north and one column more to the east), in memory or in a scratch file of whole rows. Columns and
// rows are 1-based, row 1 northern. `ReadHeaderFile` never reports; `OpenR4Grid` reports at once under
// "OpenR4Grid in Grid_Module" and answers with the grid's status: 0 opened, -1 failed, -2 no overlap.
#pragma once

#include <optional>
#include <string_view>

#include "grid/grid.h"

namespace kestrand::sediment {

// Keywords: NCOLS/ncols, NROWS/nrows, XLLCORNER/xllcorner/XMIN/xmin, YLLCORNER/yllcorner/YMIN/ymin,
// CELLSIZE/cellsize, NODATA/nodata/NoData (any other first word, NODATA_VALUE among them, is passed
// over); the last line of a keyword counts. Status 0 when both counts and the corner and cell size
// (none of them -9999) were read; -1 otherwise, also when a keyword's value is not a number. The
// header counts as set (`sized`) once an NCOLS line was read.
GRID_HEADER ReadHeaderFile(std::string_view name);

// `clip`: only its frame is used. `zeroAsNodata`: file values 0.0 become the nodata value, which is
// `nodata` when given, else the header's. Window cells that the file does not cover hold nodata.
R4GRID_TYPE OpenR4Grid(std::string_view name, const GRID_HEADER* clip = nullptr,
                       std::optional<bool> zeroAsNodata = std::nullopt,
                       std::optional<float> nodata = std::nullopt, std::optional<bool> onDisk = std::nullopt);

}  // namespace kestrand::sediment
