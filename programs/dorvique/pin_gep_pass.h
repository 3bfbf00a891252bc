// Dorvique's PIN and GEP grids from the neighbours' flow angles: PIN is the share of the eight
// neighbours' flow directed into a cell (0 to 8), GEP = PIN x gradient / Bcontour capped at MAX
// VALUE (0 on cells at most MIN SLOPE steep and on masked channel-node cells). Columns and rows are
// 1-based, row 1 northern; angles in radians clockwise from north. Nothing here fails.
#pragma once

#include <cstdint>
#include <vector>

#include "dem/dem.h"
#include "dorvique/derived_grids.h"
#include "dorvique/grid_requests.h"

namespace kestrand::dorvique {

// The share (0..1) of neighbour k's flow (k in D8 order: 1 east ... 8 south-east) that enters the
// centre cell when that neighbour's flow angle is `angle`: 1 on the angle that points straight at
// the centre, falling linearly to 0 at 45 degrees off; 0 for a negative or not-a-number angle.
float neighbour_inflow_share(int k, float angle);

// PIN and GEP row by row while the surface-metric pass computes the flow angles, so that neither the
// flow angles nor the gradient and Bcontour are held whole: row r is done once the angles of row
// r + 1 are in (the last row at `finish`); a neighbour outside the grid reads `outside` (the flow
// angle grid's nodata value), as the whole-grid pass reads it. The values are those of `PinPhase`
// bit for bit, GEP by its rule without the channel-node mask: `PinPhase` then sets the masked cells.
// Rows go to the PIN and GEP streams (either may be null). Peak memory: seven rows.
class PinGepRows {
 public:
  PinGepRows(const DorviqueSettings& settings, int ncols, float nodata, float outside, RowStreamR4* pin,
             RowStreamR4* gep);
  // The next row (from row 1 on): flow angles (nodata on invalid cells), gradient and Bcontour
  // (read only with the GEP flag), and the validity of each cell (0 or 1).
  void push(const float* angles, const float* grad, const float* bcon, const std::uint8_t* valid);
  // Completes the last row.
  void finish();

 private:
  void complete(const std::vector<float>* below);

  const DorviqueSettings& settings_;
  int ncols_;
  float nodata_;
  float outside_;
  RowStreamR4* pinStream_;
  RowStreamR4* gepStream_;
  int pushed_ = 0;
  std::vector<float> above_, centre_, below_;  // flow angles of rows r - 1, r, r + 1
  std::vector<float> grad_, bcon_;             // row r
  std::vector<std::uint8_t> valid_;            // row r
  std::vector<float> pin_, gep_;               // the results of row r
};

// Fills `grids.PIN` and, when the GEP flag is set, `grids.GEP` on every valid DEM cell (elevation
// not the elevation grid's nodata value; once the elevations are released, the cells kept in
// `grids.valid`). Reads `grids.Ainf`, `dem.grad`, `dem.bcon` and the mask; with the channel-node
// mask it also sets `dem.bcon` to 1.0 at masked cells. One pass; the grids read must have been
// created by the surface-metric phase. With `streams` whose PIN and GEP rows the surface-metric
// pass has computed already (`PinGepRows`; no flow-angle grid exists then), it only sets GEP to 0
// and Bcontour to 1.0 on the valid masked cells in the streamed files and completes the streams.
// Peak memory: the grids read; with streams none beyond the mask and one bit a cell.
void PinPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
              DorviqueStreams* streams = nullptr);

}  // namespace kestrand::dorvique
