// `CalcBcon` of the older DEM class's flow-angle pass: a cell's value for the bcon layer from its
// eight facets (the triangles of the cell, a side neighbour and a corner neighbour). Columns and
// rows 1-based, row 1 northern. Reports nothing. The host pass is not built here: its DEM is passed.
#pragma once

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// Half the sum, over the facets whose vertices lie in the grid and hold an elevation (not the
// elevation grid's nodata) and whose side neighbour lies lower than the cell, of the cosine
// s1 / sqrt(s1^2 + s2^2) between the facet's steepest descent and the direction to the side
// neighbour (s1 the drop to the side neighbour, s2 the drop from it to the corner neighbour); 1.0
// when no facet adds. Elevation magnitudes only (drained cells hold -|z|); 32-bit arithmetic. A
// plane falling toward a side gives 1, toward a corner sqrt(2).
float CalcBcon(DEM_TYPE& dem, int col, int row);

}  // namespace kestrand::oldclass
