// Halbrune's first stage: one probability grid per fire-severity level (1..n) from the annual fire
// probability raster and the flame-height probability rasters, scaled by the recovery windows and
// written when asked; and the grid of drainage-wing IDs, read from a raster or burnt from wing
// polygons on the reference frame. Columns and rows 1-based, row 1 northern. Fatal failures stop
// the run (RunStopped) after their report; a failed severity-grid write is reported and passed.
#pragma once

#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "halbrune/yield_input.h"

namespace kestrand::halbrune {

// Stops the run when `grid`, read from `name`, does not lie on the ground of `frame` (its cell size
// spreads that frame over far more cells than both hold, as the library's reads onto a frame refuse
// it): the file, both cell sizes and the counts, then "<name> does not lie on the ground of" and
// `what` on a line of its own.
void require_same_ground(const GRID_HEADER& grid, const std::string& name, const GRID_HEADER& frame,
                         const std::string& what, ErrorList& errors);

// Fills `s.severityProb` unless a severity raster list gave it. Peak memory: n + 2 grids of the
// annual raster's frame (the levels, the annual grid, one flame-height grid), 4 bytes per cell each.
void BuildSeverityGrids(YieldSettings& s, ErrorList& errors, Console& console);

// Fills `wingGrid`, and `wingTable` when the wing polygons are needed for the outputs (an output
// wing shapefile or an append to the input table); `tableKept` tells whether they were.
void GetWingGrid(const YieldSettings& s, I4GRID_TYPE& wingGrid, POLYVECTORTYPE& wingTable, bool& tableKept,
                 ErrorList& errors, Console& console);

}  // namespace kestrand::halbrune
