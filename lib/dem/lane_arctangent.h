// The real32 arctangent over sixteen lanes at once, for the inside angles of the facet rule: the
// same float as the C library's atanf and atan2f give, lane by lane, in the widest vectors the
// processor runs (every SIMD target of platform/simd_targets.h gives the same floats). The lanes
// are used only where the library's atanf answers a set of probe values as this form does;
// elsewhere every value is the library call itself. Angles in radians; no failures.
#pragma once

namespace kestrand {

// The number of values the lane form takes at once.
inline constexpr int kArctangentLanes = 16;

// out[i] = std::atan2(y[i], x[i]) for i < n: for finite 0 < y[i] <= 2 x[i] as atan(y[i] / x[i])
// over the lanes where they are used (the quotient in real32, as the library's atan2f forms it),
// and by the library call for every other pair and wherever the lanes are not used.
void atan2_of_positive_pairs(const float* y, const float* x, float* out, int n);

// Whether the lanes are used: the library's atanf matching on the probes.
bool lane_arctangent_in_use();

// The lane form of atanf on kArctangentLanes values, for any float (NaN gives a NaN), in the
// lanes of the SIMD target in use; for the comparison with the library over every float (bench/)
// and the tests.
void atan_lanes(const float in[kArctangentLanes], float out[kArctangentLanes]);

// The same sequence of real32 operations one value at a time (the lanes' plain form).
float atan_by_steps(float x);

}  // namespace kestrand
