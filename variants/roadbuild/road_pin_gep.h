// The road-runoff build's PIN and GEP layers, taken only from files that exist (never derived from
// the elevations): `GetPin` reads path + "pin_" + DEM ID, `GetGEP` forms PIN x slope / Bcon from the
// named files or the DEM's own layer files. Columns and rows 1-based, row 1 northern; -9999.0 marks
// cells without a value. Failures: the passed grid's `status` not 0 with a report printed at once
// ("GetPin in DEM_Modul", "GetGEP in DEM_Module"); nothing here stops the run.
#pragma once

#include <optional>
#include <string_view>

#include "dem/dem.h"

namespace kestrand::roadbuild {

// Reads path + "pin_" + DEM ID (".flt" and ".hdr") into `pin` ("Readin PIN file"). Without both
// files `pin` is left as it was and its status is 0; a file that cannot be read is reported and
// leaves the status the reader left (not 0).
void GetPin(DEM_TYPE& dem, R4GRID_TYPE& pin);

// Fills `gep` anew with PIN x slope / Bcon. Bcon: `bconFile` when named and readable (into the
// DEM's `bcon` layer), else `GetBcon`; PIN: `pinFile` (resampled onto the DEM frame) when named and
// readable, else `GetPin`; slope: `slopeFile` when named and readable (into `grad`), else `GetGrad`.
// A named file that cannot be read is reported and the DEM's own file is read instead. Status -1
// and no GEP when a layer cannot be had, when there is no PIN file at all, or when the grids differ
// in size. `maxValue` > 0 caps every cell; then `minSlope` > 0 sets 0.0 where the slope is below it
// (a slope of -9999.0 too). On success `grad` and `bcon` are released.
// Peak memory: PIN, slope, Bcon, the product and the result (4 bytes per cell each).
void GetGEP(DEM_TYPE& dem, R4GRID_TYPE& gep, std::optional<std::string_view> bconFile = std::nullopt,
            std::optional<std::string_view> slopeFile = std::nullopt,
            std::optional<std::string_view> pinFile = std::nullopt,
            std::optional<float> maxValue = std::nullopt, std::optional<float> minSlope = std::nullopt);

}  // namespace kestrand::roadbuild
