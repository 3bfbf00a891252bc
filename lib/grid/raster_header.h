// The ".hdr" raster header: `GRID_HEADER::writeHeader` / `ReadHeader` (declared in grid_header.h)
// and the free form `WriteGridHeader`. Failures: the header's `status` -1 and a printed report.
#pragma once

#include <string_view>

#include "grid/grid_header.h"

namespace kestrand {

// Writes trim(fileName) + ".hdr" for `grid` (nodata field by its dynamic cell type).
void WriteGridHeader(GRID_HEADER& grid, std::string_view fileName, const GridStamps* stamps = nullptr);

}  // namespace kestrand
