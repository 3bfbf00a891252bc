// The synthetic surface of the older DEM class's benchmarks: the flow angles of a V-shaped valley
// whose one-column floor, in the middle of the grid, flows south and whose two sides flow toward
// the floor with the valley's southward fall, so that the whole grid drains to the floor's
// southern cell. Made at run time, in memory, on 1 m cells.
#pragma once

#include <cmath>

#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass::bench {

inline void make_valley_angles(DEM_TYPE& dem, int n) {
  dem.SetHeader(n, n, 0.0, 0.0, 1.0);
  CreateGridOptions o;
  o.templateHeader = &dem;
  CreateGrid(dem.aspect, o);
  const double pi = 3.14159265358979323846;
  const auto west = static_cast<float>(std::atan2(0.2, -0.02));
  const auto east = static_cast<float>(std::atan2(-0.2, -0.02) + 2.0 * pi);
  const int floor = (n + 1) / 2;
  for (int r = 1; r <= n; ++r) {
    float* row = dem.aspect.rowData(r);
    for (int c = 1; c <= n; ++c) row[c - 1] = c < floor ? west : (c > floor ? east : static_cast<float>(pi));
  }
}

}  // namespace kestrand::oldclass::bench
