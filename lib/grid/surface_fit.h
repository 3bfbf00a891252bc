// The sample geometry of the surface fit that fitSurface (surface_fit.cpp) and the whole-grid
// pass (surface_fit_pass.cpp) share: the nine sample points of a circle, whether a circle leaves
// the grid's extent, and the radius tried next while samples are missing. Coordinates and radii in
// map units, multiples of the cell size as doubles; no failures.
#pragma once

#include <cmath>

#include "grid/grid_header.h"

namespace kestrand::surface_detail {

// The nine sample points of the surface fit lie on five distinct x and five distinct y: the
// centre plus or minus r and q r along each axis. kStep holds those multiples of r; sample k
// (0-based, storage order) is at (x0 + kStep[kXi[k]] r, y0 + kStep[kYi[k]] r).
constexpr double kQ = 0.7071067811865475;
constexpr double kStep[5] = {-1.0, -kQ, 0.0, kQ, 1.0};
constexpr int kXi[9] = {1, 2, 3, 0, 2, 4, 1, 2, 3};
constexpr int kYi[9] = {3, 4, 3, 2, 2, 2, 1, 0, 1};

// True when some sample of the circle of radius r around (x0, y0) lies beyond the grid's extent
// (the box of lower-left corners), where every getter gives nodata: the same sums and comparisons
// as sample_nine, on the axis points, whose offsets are the largest.
inline bool sample_outside(const GRID_HEADER& g, double x0, double y0, double r) {
  return x0 + kStep[0] * r < g.xmin || x0 + kStep[4] * r > g.xmax || y0 + kStep[0] * r < g.ymin ||
         y0 + kStep[4] * r > g.ymax;
}

// Where the shrinking of a radius that leaves the grid may start (surface_fit.cpp).
double shrink_start(const GRID_HEADER& g, double x0, double y0, double cs, double j);

// The radius fitSurface tries after radius r (at least two cells) while samples are missing:
// whole cells less, the first step through shrink_start (`shrunk` records that it was taken).
inline double shrink_step(const GRID_HEADER& g, double x0, double y0, double cs, double r, bool& shrunk) {
  // Shrink by whole cells while samples are missing: 5 cells -> 4, 2.5 cells -> 1. A radius
  // reaching far beyond the grid first skips the radii whose samples all leave it.
  double j = std::trunc(r / cs) - 1.0;
  if (!shrunk) j = shrink_start(g, x0, y0, cs, j);
  shrunk = true;
  return cs * j;
}
}  // namespace kestrand::surface_detail
