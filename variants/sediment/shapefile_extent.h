// Grid frames from the bounding box of a shapefile (sediment build): the box in the ".shp" main
// header is laid on a DEM's cell lattice (the frame's last column and top row begin at the east and
// north edges of the DEM cells holding the box's east and north ends), optionally widened by a buffer
// and then clipped to the DEM. Map units; the frame has no cells. Reports go into the caller's list
// and are written at once.
#pragma once

#include <optional>
#include <string_view>

#include "grid/grid_header.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

// Fills `target` (which must have no size yet) with the frame; a frame that does not overlap the DEM
// after the buffer is reported and leaves `target` with the corners and no size.
void GetShapefileExtent(GRID_HEADER& target, const GRID_HEADER& dem, std::string_view shapefileName,
                        ErrorList& errors, std::optional<double> buffer = std::nullopt);

// The frame as a new header, without the overlap test (a default header when the file cannot be read).
GRID_HEADER ExtentFromShapefile(std::string_view shapefileName, const GRID_HEADER& dem, ErrorList& errors,
                                std::optional<double> buffer = std::nullopt);

}  // namespace kestrand::sediment
