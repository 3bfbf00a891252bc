// `FlagClosedDepressions` of the older DEM class: every cell of the elevation grid that a path never
// rising leads to from the outer boundary of the data is painted (its elevation negated); cells
// left positive lie in closed depressions. Columns and rows 1-based, row 1 northern. The elevation
// grid must be loaded (the paint writes into it). Failures: `status` -1 and a printed report.
#pragma once

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// The library's flagging over the DEM's elevation grid (in memory or in a scratch file): the same
// seed, starting direction, boundary trace and paint; a DEM without a positive elevation returns at
// once with status 0. Without an elevation grid it reports "Elevation grid not loaded". Peak memory:
// the paint queue, 8 bytes per cell of the largest front.
void FlagClosedDepressions(DEM_TYPE& dem);

}  // namespace kestrand::oldclass
