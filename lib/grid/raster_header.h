// The ".hdr" raster header: `GRID_HEADER::writeHeader` / `ReadHeader` (declared in grid_header.h)
// and the free form `WriteGridHeader`. Failures: the header's `status` -1 and a printed report.
#pragma once

#include <string>
#include <string_view>

#include "grid/grid_header.h"

namespace kestrand {

// Writes trim(fileName) + ".hdr" for `grid` (nodata field by its dynamic cell type).
void WriteGridHeader(GRID_HEADER& grid, std::string_view fileName, const GridStamps* stamps = nullptr);

// The single-precision value of 3.28084 that turns metres held in memory back into the feet a
// converted grid's file gave.
inline constexpr double kMetresToFeet = 3.2808399200439453;

// The value field of a header's corner or cell size line: fixed point with 5 decimals in 15
// characters. A value those 5 decimals do not reproduce (the corner of 1/3600-degree cells) is
// written with as many significant digits as give it back exactly, never rounded or as asterisks.
// A grid converted from feet is written in feet through kMetresToFeet, which is not the inverse of
// the 0.3048 the reader applied, so no number of digits gives back its file's feet: it keeps the
// 5-decimal form.
std::string frame_field(double value, bool convertedToMeters);

}  // namespace kestrand
