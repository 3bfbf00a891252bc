// Dorvique's build phases on the DEM's frame: the work grids of a run, the surface-metric pass
// (gradient, plan and profile curvature, Bcontour and flow angle in one pass) and the D8 grid from
// the DEM's flow-angle layer. Columns and rows are 1-based, row 1 the northern row. Fatal failures
// go through ReportError with the fatal flag (RunStopped); a failed D8 grid is reported and left empty.
#pragma once

#include <cstdint>

#include "dem/dem.h"
#include "dorvique/grid_requests.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand::dorvique {

// Cell access of the passes: grids in memory are read and written straight through the flat
// index; a grid that fell back to a scratch file goes through the checked cell routines, after
// `use_cell_access` has switched it to one record per cell (a scratch-file grid in row access
// would answer every cell read with nodata and a report).
template <typename T>
inline void use_cell_access(GridT<T>& grid) {
  if (grid.onDisk && !grid.cellAccess) grid.setCellAccess();
}
inline float fetch(const R4GRID_TYPE& grid, int col, int row, std::int64_t index) {
  if (!grid.onDisk) [[likely]]
    return grid.cells[static_cast<size_t>(index)];
  return ExtractR4ValueColRow(grid, col, row);
}
inline void store(R4GRID_TYPE& grid, int col, int row, std::int64_t index, float value) {
  if (!grid.onDisk) [[likely]] {
    grid.cells[static_cast<size_t>(index)] = value;
  } else {
    SetR4CellColRow(grid, col, row, value);
  }
}
inline std::int32_t fetch(const I4GRID_TYPE& grid, int col, int row, std::int64_t index) {
  if (!grid.onDisk) [[likely]]
    return grid.cells[static_cast<size_t>(index)];
  return ExtractI4ValueColRow(grid, col, row);
}
inline std::int64_t fetch(const I8GRID_TYPE& grid, int col, int row, std::int64_t index) {
  if (!grid.onDisk) [[likely]]
    return grid.cells[static_cast<size_t>(index)];
  return ExtractI8ValueColRow(grid, col, row);
}
inline void store(I8GRID_TYPE& grid, int col, int row, std::int64_t index, std::int64_t value) {
  if (!grid.onDisk) [[likely]] {
    grid.cells[static_cast<size_t>(index)] = value;
  } else {
    SetI8CellColRow(grid, col, row, value);
  }
}

// The work grids of a run, each created by the phase that needs it.
struct DorviqueGrids {
  R4GRID_TYPE Ainf;  // flow angle, radians clockwise from north; negative without a direction
  R4GRID_TYPE PIN;
  R4GRID_TYPE GEP;
  I4GRID_TYPE mask;  // channel-node mask
  I8GRID_TYPE wings;
};

// Creates the grids whose flags are set (DEM%grad, %plan, %prof, %bcon, Ainf, PIN, GEP), loads the
// elevations and fills every requested grid from one surface-metric evaluation per valid cell;
// invalid cells keep the nodata value. Stops the run when the length scale is not above 0, when a
// grid cannot be created or when the elevations cannot be read.
// Peak memory: 4 bytes per cell for the elevations plus 4 per requested grid (at most 32).
void SurfaceMetricPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids, ErrorList& errors);

// The pass of the surface-metric phase over elevations already loaded: one evaluation per valid
// cell fills every grid whose flag is set (those grids must exist on the DEM's frame). Grids that
// fell back to scratch files are switched to cell access first.
void FillSurfaceMetrics(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids);

// Computes the DEM's D8 grid anew from its flow-angle layer ("ang_" file). On failure it reports
// "CalcD8 failed" under "GetD8 in DEM_Module" (not fatal), leaves the DEM's status -1 and the D8
// grid without cells, so that writing it fails.
void BuildD8(DEM_TYPE& dem);

}  // namespace kestrand::dorvique
