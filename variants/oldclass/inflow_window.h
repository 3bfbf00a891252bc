// The share of a neighbour's flow that enters a cell, for the older DEM routines that test all eight
// neighbours of every cell they visit: most neighbours point elsewhere, and a comparison of the
// angle with the neighbour's window (a little wider than the open window ((k - 2) pi/4, k pi/4), so
// the share itself decides at its edges) turns them away before the share is worked out. Neighbours
// k = 1..8 in the order S, SW, W, NW, N, NE, E, SE; angles radians clockwise from north.
#pragma once

#include "dem/d8.h"

namespace kestrand::oldclass {

inline constexpr float kInflowLow[9] = {0.0f, -1.0f, -0.01f, 0.78f, 1.56f, 2.35f, 3.13f, 3.92f, 4.71f};
inline constexpr float kInflowHigh[9] = {0.0f, 1.0f, 1.58f, 2.36f, 3.15f, 3.93f, 4.72f, 5.50f, 6.30f};

// `inflow_share` of the shared D8 tables (0 for a negative or not-a-number angle).
inline float inflow_share_of(int k, float a) {
  if (!(a >= 0.0f)) return 0.0f;
  const bool near = k == 1 ? (a < kInflowHigh[1] || a > 5.49f) : (a > kInflowLow[k] && a < kInflowHigh[k]);
  return near ? inflow_share(k, a) : 0.0f;
}

}  // namespace kestrand::oldclass
