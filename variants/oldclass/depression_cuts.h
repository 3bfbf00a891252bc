// The depression cutting and filling steps of the older DEM class's depression flooding: `excavate`
// cuts a path from a depression's spill cell down through cells that already drain, `Fill2` raises
// a depression to its spill level. They work in place on the DEM's elevation grid (which must be
// loaded), where a cell known to drain holds -|z| and one not yet reached +z; both keep that rule.
// Columns and rows 1-based, row 1 northern; lengths in the DEM's units. The host flooding is not
// built here: its state (the DEM and its error list) is passed explicitly.
#pragma once

#include "inputfile/error_list.h"
#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// From the spill cell (col, row), entered from the depression by an orthogonal (`stepIndex` 1) or
// diagonal (2) step, walks to the drained neighbour of least depth (neighbours in the order S, SW,
// W, NW, N, NE, E, SE, the spill cell excluded; a later equal value wins) until a cell no higher
// than `level` or the grid's edge. A cut deeper than `maxDepth` anywhere, a path longer than
// `maxLength` (counting the step in) or a walk with no drained neighbour is refused: `level`
// becomes -1.0 and the path's cells are left marked drained at their own magnitude. Otherwise
// every path cell higher than `level` is cut to it (as -level) and `cutCount` grows by the path's
// length. A path that cannot be allocated is reported into `floodErrors` (not printed) and nothing
// changes.
void excavate(DEM_TYPE& dem, ErrorList& floodErrors, int col, int row, int stepIndex, float maxLength,
              float maxDepth, float& level, int& cutCount);

// Raises (col, row) and every cell joined to it through 8-neighbours (clamped to the grid) whose
// elevation lies strictly between 0 and `level` to `level`, breadth first; `filledCount` grows by the
// cells raised, the start cell not counted. A front that cannot be allocated is reported at once
// under "Fill2 in DEM_module"; the cells raised so far stay raised. Peak memory: the fronts, 8
// bytes per cell of the largest.
void Fill2(DEM_TYPE& dem, int col, int row, float level, int& filledCount);

}  // namespace kestrand::oldclass
