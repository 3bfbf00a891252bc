// The fire-severity grid of Mirrabel: every cell's fuel model (FUELGRID, from the fuel-model grid)
// and flame-length class (from the flame-length grid) give its class SEVERITY(fuel, flame class) in
// FIREGRID, written as "severity_" + ID. Grids are full (columns 1..NCOLS, rows 1..NROWS, row 1 in
// the north). Failures write their message and stop line, read one console line and throw RunStopped.
#pragma once

#include <cstdint>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// The fuel model of a fuel-grid value: the value truncated toward zero; -1 below -1, for a value
// that is not a number or does not fit 32 bits, and for a model above NFUEL (counted in
// `above_nfuel`, which the caller reports).
std::int32_t fuel_model(float value, std::int32_t NFUEL, std::int64_t& above_nfuel);

// The flame-length class of a flame length: the largest i from NFLAME down to 0 with the length above
// FLAMEHEIGHT(i), plus 1; 0 when there is none (0 or less, missing, not a number).
std::int32_t flame_class(float length, const SeverityMatrix& m);

// Checks the flame-length and fuel-model headers, reads both grids row by row into FUELGRID and
// FIREGRID and writes FIREGRID as "severity_" + ID. A fuel grid holding models above NFUEL gets one
// console line with their count; those cells are missing fuel (FUELGRID -1, FIREGRID 0).
void fire_severity_grid(MirrabelData& d);

}  // namespace kestrand::mirrabel
