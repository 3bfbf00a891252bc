// The PIN layer (the sum of the inflow shares the eight neighbours' flow angles send into a cell)
// and the GEP layer (generic erosion potential, PIN x slope / Bcontour) of a DEM, each filled into
// a grid the caller passes. Columns and rows are 1-based, row 1 northern; flow angles in radians
// clockwise from north; -9999.0 marks cells without a value. Failures: the passed grid's `status`
// -1 (and for `GetPin` the DEM's) with a printed report; success leaves the grid's `status` 0.
#pragma once

#include <optional>
#include <string_view>

#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;

// Reads the PIN layer from its file when one exists (" Readin PIN file"); otherwise, or when that
// read fails, computes it from the DEM's `aspect` layer (reading it from "ang_" when absent and
// freeing it again) and, with `writeFile` true, writes it as the PIN file. A failed write is
// reported and does not fail the call.
void GetPin(DEM_TYPE& dem, R4GRID_TYPE& pin, std::optional<bool> writeFile = std::nullopt);

// The Bcontour layer of `GetGEP` into `bcon` (made on the DEM's frame, in cell access when on disk):
// each cell as `contour` gives it, -1.0 at a nodata (or not-a-number) elevation and -9999.0 where
// the surface could not be measured. Needs `elev` loaded; the elevations' `status` is left as the
// last fit left it.
void bcontour_layer(DEM_TYPE& dem, R4GRID_TYPE& bcon);

// Builds the GEP grid from a Bcontour file, a slope file and a PIN file when named (blank or
// absent: computed from the DEM, the PIN file written on the way). `maxGEP` > 0 caps every cell;
// `minSlope` > 0 sets cells whose slope is below it to 0.0. GEP is -9999.0 where an input is
// missing or Bcontour is 0. Work grids are freed before return; the DEM's status is left to the
// operations called.
void GetGEP(DEM_TYPE& dem, R4GRID_TYPE& gep, std::optional<std::string_view> bcontourFile = std::nullopt,
            std::optional<std::string_view> slopeFile = std::nullopt,
            std::optional<std::string_view> pinFile = std::nullopt,
            std::optional<float> maxGEP = std::nullopt, std::optional<float> minSlope = std::nullopt);

// The last step of `GetGEP` (shared by the program forms that gather the layers otherwise): the GEP
// grid from three layers of one frame, PIN x slope / Bcontour (-9999.0 where an input is missing or
// Bcontour is 0), capped at `maxGEP` when above 0, then 0.0 where the slope is below `minSlope` when
// above 0. `gep` is replaced; `pin` and `bcon` are freed once the quotient is formed, `slope` is
// kept. `gep.status` 0 on success, -1 after a report (grids of other sizes: "Input grid dimensions
// do not match"; no memory; a scratch row that cannot be read or stored).
void gep_from_layers(R4GRID_TYPE& gep, R4GRID_TYPE& pin, R4GRID_TYPE& slope, R4GRID_TYPE& bcon,
                     std::optional<float> maxGEP, std::optional<float> minSlope);

// The slope grid of `GetGEP`: the gradient over a radius of max(lengthScale, cellsize) / 2 rounded
// to whole cells (shrunk near edges and missing elevations), then the steepest drop to a neighbour
// where no radius served; -9999.0 where neither could be measured. Needs `elev` loaded (read with
// `GetElev` when absent). `slope.status` 0 on success, -1 after a printed report. With a slope file
// named (not blank) it is read first on the DEM's frame (" Reading slope file"); a failed read is
// reported ("ReadGrid failed for " and the name) and the slope computed instead.
void GetSlope(DEM_TYPE& dem, R4GRID_TYPE& slope, std::optional<std::string_view> slopeFile = std::nullopt);

}  // namespace kestrand
