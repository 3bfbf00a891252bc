// The lane forms of the surface fit's arithmetic (surface_fit_lanes.cpp), in the lanes of the
// SIMD target in use: Bcontour over eight cells at once (fit_samples over four is
// surface_detail::fit_lanes, neighbourhood.h). Samples in storage order, NW ... SE; every lane's
// outputs are bit for bit those fit_samples gives the cell. No failures.
#pragma once

#include "grid/neighbourhood.h"

namespace kestrand::surface_detail {

// Bcontour of two neighbouring groups of four lanes (samples as fit_lanes takes them, lanes 0-3
// in `low` and 4-7 in `high`) into fit[0..7].
void bcon_lanes8(const double (&low)[9][kFitLanes], const double (&high)[9][kFitLanes], double r,
                 double margin, SurfaceFit* fit);

}  // namespace kestrand::surface_detail
