// Corvasse's grid work: `Threshold` resets the cells of a 4-byte real grid that pass a comparison
// with a threshold, and `MultiplyRasters` forms the product of the listed rasters on the
// reference frame (each read, thresholded, multiplied in; -9999.0 where a factor is nodata).
// Failures: `Threshold` reports an unknown operator and leaves the grid; `MultiplyRasters` stops
// the run (RunStopped) after its report.
#pragma once

#include <string_view>

#include "corvasse/raster_list.h"
#include "grid/grid.h"

namespace kestrand::corvasse {

// Cells not equal to the grid's nodata that pass `cell op threshold` ("=", ">", "<", ">=", "<=",
// compared as 4-byte reals, "=" exact) become `reset`. In place, one pass (scratch-file grids row by
// row through one row buffer).
void Threshold(float threshold, float reset, std::string_view op, R4GRID_TYPE& grid);

// The product of `settings.rasters` on the frame `reference`, into `product` (made anew).
// Peak memory: three grids of the reference frame (the product, the current factor and the new
// product) plus the raster being read on its own frame: about 12 bytes per frame cell besides it.
void MultiplyRasters(const CorvasseSettings& settings, const GRID_HEADER& reference, R4GRID_TYPE& product,
                     ErrorList& errors);

}  // namespace kestrand::corvasse
