// `CalcGradPlan` of the older DEM class: the gradient layer `grad` and the plan-curvature layer
// `plan` from the elevations, by a 3 x 3 surface fit spread over the DEM's radius for slope and
// curvature (shrunk near the edges and near cells without positive elevation), the gaps filled with
// the mean of their window. Columns and rows 1-based, row 1 northern; lengths in metres. Failures:
// `status` -1 and a report printed at once under "CalcGradPlan in DEM_MODULE".
#pragma once

#include <optional>

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// With `useExisting` true both layers are first read from their files (`GetGrad`, `GetPlan`);
// otherwise, or when either cannot be read, both are computed in memory (no file is written).
// A radius that rounds to less than one cell is refused ("Radius is less than cellsize").
// Elevations come from the elevation grid when loaded, else from its file. Peak memory: the two
// layers, 8 bytes per cell.
void CalcGradPlan(DEM_TYPE& dem, std::optional<bool> useExisting = std::nullopt);

}  // namespace kestrand::oldclass
