// The D8 neighbour tables of the DEM code and the routines that build the D8 layer. Codes 1..8
// are east, north-east, north, north-west, west, south-west, south, south-east; -1 is undefined.
// Columns and rows are 1-based, row 1 the northern row (north is row - 1). Flow angles are radians
// clockwise from north, 0 to 2*pi, negative where a cell has no direction. Failures: the DEM's and
// the target grid's `status` -1 and a printed report under "CalcD8 in DEM_Module"/"GetD8 in DEM_Module".
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;

// ---- D8 order: tables indexed by the code 1..8 (index 0 unused) ----
inline constexpr int kD8Undefined = -1;
inline constexpr std::array<int, 9> kD8ColStep = {0, 1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr std::array<int, 9> kD8RowStep = {0, 0, -1, -1, -1, 0, 1, 1, 1};
// The code of the neighbour in direction d that drains into the centre cell.
inline constexpr std::array<int, 9> kD8Opposite = {0, 5, 6, 7, 8, 1, 2, 3, 4};
// Distance to the neighbour in cell sizes (32-bit, sqrt(2) as 1.4142135).
inline constexpr std::array<float, 9> kD8Distance = {0.0f, 1.0f,       1.4142135f, 1.0f,      1.4142135f,
                                                     1.0f, 1.4142135f, 1.0f,       1.4142135f};

// ---- South-first order: neighbour j (1..8) is the one whose flow leaves at (j - 1) * pi/4 into
// the centre cell (S, SW, W, NW, N, NE, E, SE); tables indexed by j (index 0 unused) ----
inline constexpr std::array<int, 9> kSouthFirstColStep = {0, 0, -1, -1, -1, 0, 1, 1, 1};
inline constexpr std::array<int, 9> kSouthFirstRowStep = {0, 1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr std::array<float, 9> kSouthFirstDistance = {
    0.0f, 1.0f, 1.4142135f, 1.0f, 1.4142135f, 1.0f, 1.4142135f, 1.0f, 1.4142135f};
// The angle table A(k) = (k - 2) * pi/4 for k = 1..10 (index 0 unused): neighbour j's flow enters
// the centre at A(j+1) and shares flow with it for angles between A(j) and A(j+2).
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr std::array<double, 11> kSouthFirstAngle = {0.0,
                                                            -kPi / 4.0,
                                                            0.0,
                                                            kPi / 4.0,
                                                            kPi / 2.0,
                                                            3.0 * kPi / 4.0,
                                                            kPi,
                                                            5.0 * kPi / 4.0,
                                                            3.0 * kPi / 2.0,
                                                            7.0 * kPi / 4.0,
                                                            2.0 * kPi};

namespace d8_detail {
// The steps every inflow share takes: the wrap of neighbour 1 (south) for angles above pi, the
// open bounds A(j) < t < A(j+2), the linear rise and fall `linear(t, lo, mid, hi)` between them
// in double precision, the clamp to 0..1, the 32-bit rounding, and the snap of shares below 1e-6
// to 0 and above 0.999999 to 1.
template <typename Linear>
inline float share_in_bounds(int j, double angle, Linear linear) {
  double t = angle;
  if (j == 1 && angle > static_cast<double>(3.1415927f)) t = angle - 2.0 * kPi;
  const double lo = kSouthFirstAngle[static_cast<size_t>(j)];
  const double mid = kSouthFirstAngle[static_cast<size_t>(j + 1)];
  const double hi = kSouthFirstAngle[static_cast<size_t>(j + 2)];
  if (!(lo < t && t < hi)) return 0.0f;
  double share = linear(t, lo, mid, hi);
  share = share < 0.0 ? 0.0 : (share > 1.0 ? 1.0 : share);
  const float s = static_cast<float>(share);
  if (s < 1.0e-6f) return 0.0f;
  if (s > 0.999999f) return 1.0f;
  return s;
}
}  // namespace d8_detail

// The share (0..1, 32-bit) of neighbour j's flow (south-first order) that enters the centre cell
// when the neighbour's flow angle is `angle` (>= 0). Angles on an axis or a diagonal send all flow
// to one neighbour; angles between two split it linearly: (A(j+2) - t) / (pi/4) above the angle
// into the centre, (t - A(j)) / (pi/4) up to it.
inline float inflow_share(int j, double angle) {
  return d8_detail::share_in_bounds(j, angle, [](double t, double lo, double mid, double hi) {
    return t > mid ? (hi - t) / (kPi / 4.0) : (t - lo) / (kPi / 4.0);
  });
}

// The same share in the form the weighted accumulation uses: 1 - |t - m| / (pi/4), m the angle
// into the centre. Equal to `inflow_share` in exact arithmetic, it rounds differently for a few
// thousand of the 32-bit angles (shares near 1e-6 mostly), so each user keeps its own form.
inline float accumulation_share(int j, double angle) {
  return d8_detail::share_in_bounds(
      j, angle, [](double t, double, double mid, double) { return 1.0 - std::fabs(t - mid) / (kPi / 4.0); });
}

// The same share in double precision, for the contributing-area accumulation: the same wrap of
// neighbour 1 and the same bounds, (t - A(j)) / (pi/4) up to the angle into the centre and
// (A(j+2) - t) / (pi/4) above it, not rounded to 32 bits; shares below 1e-6 become 0 and above
// 0.999999 become 1. `t` receives the wrapped angle (the one the other-receiver rule compares).
inline double inflow_share_r8(int j, double angle, double* t = nullptr) {
  double a = angle;
  if (j == 1 && angle > static_cast<double>(3.1415927f)) a = angle - 2.0 * kPi;
  if (t != nullptr) *t = a;
  const double lo = kSouthFirstAngle[static_cast<size_t>(j)];
  const double mid = kSouthFirstAngle[static_cast<size_t>(j + 1)];
  const double hi = kSouthFirstAngle[static_cast<size_t>(j + 2)];
  double share = 0.0;
  if (lo < a && a <= mid) {
    share = (a - lo) / (kPi / 4.0);
  } else if (mid < a && a < hi) {
    share = (hi - a) / (kPi / 4.0);
  }
  if (share < 0.000001) return 0.0;
  if (share > 0.999999) return 1.0;
  return share;
}

// ---- Angle to code ----
// The octant table T(0..8): the code of the octant k = int(angle / (pi/4) + 0.5).
inline constexpr std::array<int, 9> kD8OctantCode = {3, 2, 1, 8, 7, 6, 5, 4, 3};
// Largest angle taken as a direction: 2*pi plus a rounding allowance. Larger angles are undefined.
inline constexpr float kD8MaxAngle = 6.2831855f + 1.0e-4f;

// The D8 code of a flow angle: within pi/8 of north gives 3, of north-east 2, and so on clockwise;
// negative, not-a-number and above-2*pi angles give -1 (never a read beyond the table).
inline int d8_code_of_angle(float angle) {
  if (!(angle >= 0.0f) || angle > kD8MaxAngle) return kD8Undefined;
  const int k = static_cast<int>(angle / 0.7853982f + 0.5f);
  return kD8OctantCode[static_cast<size_t>(k)];
}

// ---- Flat neighbour offsets of one grid ----
// offset[d] is the flat-index step to the neighbour in direction d (valid for interior cells).
struct D8Offsets {
  std::array<std::int64_t, 9> offset{};
};
inline D8Offsets d8_offsets(const GRID_HEADER& grid) {
  D8Offsets o;
  for (int d = 1; d <= 8; ++d) {
    o.offset[static_cast<size_t>(d)] =
        static_cast<std::int64_t>(kD8RowStep[static_cast<size_t>(d)]) * grid.ncols +
        kD8ColStep[static_cast<size_t>(d)];
  }
  return o;
}
// True when (col, row) is an interior cell: all eight neighbours lie in the grid.
inline bool d8_interior(const GRID_HEADER& grid, int col, int row) {
  return col > 1 && col < grid.ncols && row > 1 && row < grid.nrows;
}

// Fills `D8grid` (in practice the DEM's own `D8`) with the codes of the DEM's `aspect` layer,
// reading `aspect` from its file when absent and freeing it again afterwards. `onDisk` chooses a
// scratch-file grid and is remembered for later calls without it (false until given).
void CalcD8(DEM_TYPE& dem, I4GRID_TYPE& D8grid, std::optional<bool> onDisk = std::nullopt);

// Provides the DEM's `D8` layer (always computed anew by `CalcD8`).
void GetD8(DEM_TYPE& dem);

}  // namespace kestrand
