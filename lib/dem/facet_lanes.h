// The facet rule over lanes (facet_lanes.cpp) and the table of facets it shares with the rule's
// plain form (flats.cpp): one cell's eight facets at once, and sixteen cells of a row at once,
// each in the lanes of the SIMD target in use and bit for bit the plain form's angles. Angles in
// radians; no failures (a row the lanes cannot take is handed back).
#pragma once

#include <array>

namespace kestrand {

// The angle of the facet rule's winner taken inside its facet, left for the caller to finish:
// base + turn * std::atan2(s2, s1), with s1 and s2 the facet's positive falls (s2 at most about s1).
struct FacetInsideAngle {
  float base = 0.0f;
  float turn = 0.0f;
  float s1 = 0.0f;
  float s2 = 0.0f;
};

// Sixteen cells of a row given their angles at once (in the lanes of the SIMD target in use,
// where the arctangent lanes are in use): `ordinary` the cells that hold a negative value with a
// neighbour of lower magnitude, `angle` their facet rule's angles bit for bit, but for the `undone` ones
// (falls that are not a number, no descent), which the caller takes by facet_angle one by one.
// Bit k stands for lane k.
struct FacetRowLanes {
  unsigned ordinary = 0;
  unsigned undone = 0;
  float angle[16] = {};
};

}  // namespace kestrand

namespace kestrand::facet_detail {

// The real32 constants of the flow angles: pi/2, pi/4 and sqrt(2).
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kQuarterPi = 0.7853982f;
inline constexpr float kSqrt2 = 1.4142135f;

// Facets 1..8 clockwise from north: the cardinal and the diagonal neighbour (column, row offsets),
// and ac, af of the facet's angle ac * pi/2 + af * r.
struct Facet {
  int cc, cr, dc, dr, ac, af;
};
inline constexpr Facet kFacets[9] = {{0, 0, 0, 0, 0, 0},    {0, -1, 1, -1, 0, 1},  {1, 0, 1, -1, 1, -1},
                                     {1, 0, 1, 1, 1, 1},    {0, 1, 1, 1, 2, -1},   {0, 1, -1, 1, 2, 1},
                                     {-1, 0, -1, 1, 3, -1}, {-1, 0, -1, -1, 3, 1}, {0, -1, -1, -1, 4, -1}};

// The ratio band of beyond_facet (flats.cpp): s2 below s1 (1 - 2^-12) is not beyond the facet,
// s2 above s1 (1 + 2^-12) is, both products taken in double; in between the arctangent decides.
inline constexpr double kBandLow = 1.0 - 0x1p-12;
inline constexpr double kBandHigh = 1.0 + 0x1p-12;

// facet_angle of real32 heights with the cell's eight facets as lanes, into `angle`; with `defer`,
// a winner whose angle lies inside its facet is handed back through it (its turn set, 0
// otherwise) instead of taking the arctangent. False, with nothing set, where a fall is not a
// number (infinite heights): the caller takes the rule facet by facet.
bool facet_angle_of_cell(float e0, const std::array<std::array<float, 3>, 3>& b, bool& undefined,
                         float& angle, FacetInsideAngle* defer);

// The facet rule for cells row[0..15] of a layer (facet_angles_of_lanes, flats.h) in the lanes of
// the target in use.
bool facet_angles_of_row(const float* above, const float* row, const float* below, float nodata,
                         FacetRowLanes& out);

}  // namespace kestrand::facet_detail
