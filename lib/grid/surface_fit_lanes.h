// The lane forms of the surface fit's arithmetic (surface_fit_lanes.cpp): fit_samples over four
// cells at once, chosen for the processor, and Bcontour over eight. Z[k][l] is sample k (storage
// order, NW ... SE) of lane l; every lane's outputs are bit for bit those fit_samples gives the
// cell. No failures.
#pragma once

#include "grid/neighbourhood.h"

namespace kestrand::surface_detail {

// fit_samples over kFitLanes cells at once (the outputs `wanted` asks for land in fit[l]), with
// the Bcontour of a margin as fit_lanes explains.
using LanesFn = void (*)(const double (&)[9][kFitLanes], double, unsigned, SurfaceFit*, double);

// The build for this processor, chosen at the first call: the widest it runs where Bcontour is
// asked for; the AVX-512 build differs from the AVX2 one only there.
LanesFn chosen_lanes(unsigned wanted);

#if defined(__x86_64__)
// Bcontour of two neighbouring groups of four lanes (samples as fit_samples takes them, lanes 0-3
// in `low` and 4-7 in `high`) into fit[0..7]; AVX-512F only.
void bcon8_avx512(const double (&low)[9][kFitLanes], const double (&high)[9][kFitLanes], double r,
                  double margin, SurfaceFit* fit);
#endif

}  // namespace kestrand::surface_detail
