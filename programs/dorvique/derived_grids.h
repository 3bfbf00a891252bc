// Dorvique's build phases on the DEM's frame: the work grids of a run, the surface-metric pass
// (gradient, plan and profile curvature, Bcontour and flow angle in one pass) and the D8 grid from
// the DEM's flow-angle layer. Columns and rows are 1-based, row 1 the northern row. Fatal failures
// go through ReportError with the fatal flag (RunStopped); a failed D8 grid is reported and left empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dem/dem.h"
#include "dorvique/grid_requests.h"
#include "dorvique/grid_stream.h"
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
inline void store(I4GRID_TYPE& grid, int col, int row, std::int64_t index, std::int32_t value) {
  if (!grid.onDisk) [[likely]] {
    grid.cells[static_cast<size_t>(index)] = value;
  } else {
    SetI4Cell(grid, col, row, value);
  }
}

// One bit per cell of the DEM's frame (flat index), for the valid cells once the elevations are
// gone: 1/8 byte per cell.
class CellBits {
 public:
  void assign(std::int64_t cells) { bits_.assign(static_cast<size_t>((cells + 63) / 64), 0u); }
  void set(std::int64_t i) { bits_[static_cast<size_t>(i >> 6)] |= std::uint64_t{1} << (i & 63); }
  bool test(std::int64_t i) const { return (bits_[static_cast<size_t>(i >> 6)] >> (i & 63)) & 1u; }
  bool empty() const { return bits_.empty(); }
  void release() { std::vector<std::uint64_t>().swap(bits_); }

 private:
  std::vector<std::uint64_t> bits_;
};

// The work grids of a run, each created by the phase that needs it.
struct DorviqueGrids {
  R4GRID_TYPE Ainf;  // flow angle, radians clockwise from north; negative without a direction
  R4GRID_TYPE PIN;
  R4GRID_TYPE GEP;
  I4GRID_TYPE mask;   // channel-node mask
  I4GRID_TYPE wings;  // node numbers, then reach IDs: 4-byte values
  CellBits valid;     // the valid DEM cells, kept for the PIN phase when the elevations are released
};

// The requested grids that are written row by row as a pass computes them (null: not streamed).
// A pass given streams holds none of these grids whole; a grid that exists is streamed from its
// own rows.
struct DorviqueStreams {
  std::unique_ptr<RowStreamR4> grad, plan, prof, bcon, pin, gep;
};

// Where a pass puts one requested grid's values: into the grid when it exists, else into a row of
// cells (nodata where the pass stores nothing) that is handed to the grid's stream when the row is
// done. Rows are 1-based. With `slots` rows of cells, row r goes to slot (r - 1) % slots, so that
// threads may fill several rows at once (SurfaceFitRows).
class RowTarget {
 public:
  RowTarget() = default;
  RowTarget(R4GRID_TYPE* grid, RowStreamR4* stream, int ncols, float nodata, int slots = 1);
  void put(int col, int row, std::int64_t index, float value) {
    if (grid_ != nullptr) {
      store(*grid_, col, row, index, value);
    } else {
      cells_[first(row) + static_cast<size_t>(col - 1)] = value;
    }
  }
  // Hands row `row` to the stream.
  void end_row(int row);
  // The cells of row `row` (those of the grid when it exists in memory; null without either).
  const float* row_cells(int row) const {
    if (grid_ != nullptr && !grid_->onDisk) return grid_->rowData(row);
    return cells_.empty() ? nullptr : cells_.data() + first(row);
  }
  // Sets the cells of row `row`'s slot back to nodata.
  void clear(int row);

 private:
  size_t first(int row) const {
    return slots_ > 1 ? static_cast<size_t>((row - 1) % slots_) * static_cast<size_t>(ncols_) : 0;
  }
  R4GRID_TYPE* grid_ = nullptr;
  RowStreamR4* stream_ = nullptr;
  float nodata_ = 0.0f;
  int ncols_ = 0;
  int slots_ = 1;
  std::vector<float> cells_;
};

// Creates the grids whose flags are set (DEM%grad, %plan, %prof, %bcon, Ainf, PIN, GEP), loads the
// elevations and fills every requested grid from one surface-metric evaluation per valid cell;
// invalid cells keep the nodata value. Stops the run when the length scale is not above 0, when a
// grid cannot be created or when the elevations cannot be read.
// With `streams` no grid is created: the pass sends every requested grid's rows to its files as
// they are done and computes PIN and GEP along (`PinGepRows`, one row behind).
// Peak memory: 4 bytes per cell for the elevations plus 4 per grid created (none with streams),
// and a few rows (on threads, two bands of rows: 32 a thread).
void SurfaceMetricPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
                        ErrorList& errors, DorviqueStreams* streams = nullptr);

// The pass of the surface-metric phase over elevations already loaded: one evaluation per valid
// cell fills every grid whose flag is set: the grid itself when it exists on the DEM's frame, else
// only a row that goes to the grid's stream (`streams`). Grids that fell back to scratch files are
// switched to cell access first. With streams and without a flow-angle grid, PIN and GEP are
// computed row by row along the pass. The streams of the surface grids are finished at the end,
// except that of Bcontour when the channel-node cells still change it (GEP with the mask). Rows are
// fitted on the thread count (fit_surface_rows) when the elevations and every grid filled are in
// memory, and handed to the streams and to PIN and GEP in row order: every output as on one thread.
void FillSurfaceMetrics(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
                        DorviqueStreams* streams = nullptr);

// Keeps the valid cells of the loaded elevations in `grids.valid` and releases the elevations.
// Peak memory: the elevations and 1/8 byte per cell.
void KeepValidCells(DEM_TYPE& dem, DorviqueGrids& grids);

// Computes the DEM's D8 grid anew from its flow-angle layer ("ang_" file). On failure it reports
// "CalcD8 failed" under "GetD8 in DEM_Module" (not fatal), leaves the DEM's status -1 and the D8
// grid without cells, so that writing it fails.
void BuildD8(DEM_TYPE& dem);

}  // namespace kestrand::dorvique
