/*
 * Adds up, over the eight triangles around a cell, how squarely each one's descent points at its
 * side neighbour, and returns half that sum.
 */
#include "variants/oldclass/bcon_facets.h"

#include <cmath>

namespace kestrand::oldclass {

namespace {

// The facets 1..8: the side neighbour e1 and the corner neighbour e2 as (column, row) steps.
struct Facet {
  int c1, r1, c2, r2;
};
constexpr Facet kFacets[8] = {{0, -1, 1, -1}, {1, 0, 1, -1},  {1, 0, 1, 1},    {0, 1, 1, 1},
                              {0, 1, -1, 1},  {-1, 0, -1, 1}, {-1, 0, -1, -1}, {0, -1, -1, -1}};

}  // namespace

float CalcBcon(DEM_TYPE& dem, int col, int row) {
  const float nodata = dem.elev.sized ? dem.elev.nodata : dem.nodata;
  const float z0 = std::fabs(dem.elevationColRow(col, row));
  float sum = 0.0f;
  for (const Facet& f : kFacets) {
    const int c1 = col + f.c1, r1 = row + f.r1, c2 = col + f.c2, r2 = row + f.r2;
    if (!dem.inside(c1, r1) || !dem.inside(c2, r2)) continue;
    const float e1 = dem.elevationColRow(c1, r1);
    const float e2 = dem.elevationColRow(c2, r2);
    // Raw values are compared before their magnitudes are taken, since a negative nodata would
    // otherwise pass as a high elevation.
    if (e1 == nodata || e2 == nodata) continue;
    const float s1 = z0 - std::fabs(e1);
    const float s2 = std::fabs(e1) - std::fabs(e2);
    const float v = std::sqrt(s1 * s1 + s2 * s2);
    if (v > 0.0f && s1 > 0.0f) sum += s1 / v;
  }
  // On a plane dropping 1 per column and 1 per row, four facets have s1 = 1 and s2 = 1 or -1, so
  // the sum is 4 x 0.7071 and the result 1.414.
  return sum > 0.0f ? 0.5f * sum : 1.0f;
}

}  // namespace kestrand::oldclass
