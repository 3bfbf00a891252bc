// Flat draining: the surface of one flat in quadruple precision, its fast construction, the facet
// rule shared with the flow angles, and `Raise_flat` with its diagnostics on the fatal paths.
#include "dem/flats.h"

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/facet_lanes.h"
#include "dem/lane_arctangent.h"
#include "grid/grid_access.h"
#include "grid/raster_writer.h"
#include "platform/console.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kRaiseFlatRoutine = "Raise_flat, contained in Flow in DEM_Module";
constexpr const char* kAngle2Routine = "angle2 in DEM_Module";

using facet_detail::Facet;
using facet_detail::kFacets;
using facet_detail::kHalfPi;
using facet_detail::kQuarterPi;
using facet_detail::kSqrt2;

template <typename T>
struct FacetMath;
template <>
struct FacetMath<float> {
  static float abs(float v) { return std::fabs(v); }
  static float atan2(float y, float x) { return std::atan2(y, x); }
  static float sqrt(float v) { return std::sqrt(v); }
  static constexpr float quarterPi = kQuarterPi;
  static constexpr float sqrt2 = kSqrt2;
};
template <>
struct FacetMath<quad> {
  // The magnitude by its sign (GCC's fabsq builtin is not every compiler's; same values).
  static quad abs(quad v) { return v < 0 ? -v : v; }
  static quad atan2(quad y, quad x) { return atan2q(y, x); }
  static quad sqrt(quad v) { return sqrtq(v); }
  static constexpr quad quarterPi = static_cast<quad>(kQuarterPi);
  static constexpr quad sqrt2 = static_cast<quad>(kSqrt2);
};

std::string quad_text(quad v) {
  char buf[64];
  quadmath_snprintf(buf, sizeof buf, "%.36Qg", v);
  return buf;
}

// Breadth-first distances (8-neighbours through the flat's cells) from the listed cells; returns
// the largest distance reached (0 when the list is empty). `distance` holds -1 where not reached.
int bfs_distances(const FlatRegion& region, const std::vector<std::int32_t>& sources, FlatDrainWork& work) {
  const std::size_t n = region.size();
  work.distance.assign(n, -1);
  work.queue.clear();
  for (std::int32_t k : sources) {
    if (work.distance[static_cast<size_t>(k - 1)] < 0) {
      work.distance[static_cast<size_t>(k - 1)] = 0;
      work.queue.push_back(k);
    }
  }
  int largest = 0;
  for (std::size_t head = 0; head < work.queue.size(); ++head) {
    const std::int32_t u = work.queue[head];
    const int du = work.distance[static_cast<size_t>(u - 1)];
    const std::int32_t* nb = &region.neighbours[static_cast<size_t>(u - 1) * 8];
    for (int j = 0; j < 8; ++j) {
      const std::int32_t v = nb[j];
      if (v == 0 || work.distance[static_cast<size_t>(v - 1)] >= 0) continue;
      work.distance[static_cast<size_t>(v - 1)] = du + 1;
      largest = du + 1;
      work.queue.push_back(v);
    }
  }
  return largest;
}

// The drainer's paint from cell k: every undrained cell reachable through steps to neighbours of
// strictly greater height is marked drained (and listed in `newly` when given).
void paint_drained(const FlatRegion& region, FlatDrainResult& r, FlatDrainWork& work, std::int32_t k,
                   std::vector<std::int32_t>* newly) {
  work.queue.clear();
  work.queue.push_back(k);
  for (std::size_t head = 0; head < work.queue.size(); ++head) {
    const std::int32_t u = work.queue[head];
    const quad f = r.e3[static_cast<size_t>(u - 1)];
    const std::int32_t* nb = &region.neighbours[static_cast<size_t>(u - 1) * 8];
    for (int j = 0; j < 8; ++j) {
      const std::int32_t v = nb[j];
      if (v == 0) continue;
      const size_t vi = static_cast<size_t>(v - 1);
      if (r.drained[vi] != 0 || !(r.e3[vi] > f)) continue;
      r.drained[vi] = 1;
      ++r.ndrained;
      if (newly != nullptr) newly->push_back(v);
      work.queue.push_back(v);
    }
  }
}

}  // namespace

quad least_meaningful_change() {
  const std::uint64_t high = 0x0004400000000000ULL;
  const std::uint64_t low = 0;
  unsigned char bytes[16];
  std::memcpy(bytes, &low, 8);
  std::memcpy(bytes + 8, &high, 8);
  quad q;
  std::memcpy(&q, bytes, 16);
  return q;
}

// Peak memory: per cell of the flat, the surface (16 bytes), the distances and work lists (about
// 20 bytes), the drained flags and the pending changes (at most 20 bytes).
void drain_flat_surface(const FlatRegion& region, FlatDrainResult& r, FlatDrainWork& work) {
  const std::size_t n = region.size();
  r.outcome = FlatDrainOutcome::drained;
  r.iterations = 0;
  r.failedCell = 0;

  // Gradient away from higher ground, then towards the drains.
  std::vector<std::int32_t> e1(n, 0);
  if (!region.high.empty()) {
    const int D = bfs_distances(region, region.high, work);
    for (std::size_t k = 0; k < n; ++k) e1[k] = work.distance[k] >= 0 ? D + 2 - work.distance[k] : 0;
  }
  const int D2 = region.drains.empty() ? 0 : bfs_distances(region, region.drains, work);
  if (region.drains.empty()) work.distance.assign(n, -1);
  r.e3.resize(n);
  quad least = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t e2 = work.distance[k] >= 0 ? 2 * work.distance[k] + 2 : 2 * D2 + 6;
    r.e3[k] = static_cast<quad>(e1[k]) + static_cast<quad>(e2);
    if (k == 0 || r.e3[k] < least) least = r.e3[k];
  }
  if (least > 2.0Q) {
    const quad shift = least - 2.0Q;
    for (quad& v : r.e3) v = v - shift;
  }

  // Seeding from the cells next to a way out.
  r.drained.assign(n, 0);
  r.ndrained = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (r.drained[k] != 0 || region.seed[k] == 0) continue;
    r.drained[k] = 1;
    ++r.ndrained;
    r.e3[k] -= 1.8Q;
    paint_drained(region, r, work, static_cast<std::int32_t>(k + 1), nullptr);
  }
  if (r.ndrained == static_cast<std::int64_t>(n)) return;

  // Iterations. A drained cell changes only when it has an undrained neighbour of exactly its
  // height and a drained neighbour below it; that can become true only where a cell was lowered
  // or drained in the last iteration, so after the first iteration (every drained cell) only
  // those cells and their neighbours are looked at, in ascending order.
  const quad lmc = least_meaningful_change();
  work.worklist.clear();
  for (std::size_t k = 0; k < n; ++k)
    if (r.drained[k] != 0) work.worklist.push_back(static_cast<std::int32_t>(k + 1));
  work.listed.assign(n, 0);
  for (;;) {
    ++r.iterations;
    work.changed.clear();
    work.change.clear();
    for (std::int32_t i : work.worklist) {
      const size_t ii = static_cast<size_t>(i - 1);
      if (r.drained[ii] == 0) continue;
      const quad ei = r.e3[ii];
      bool tie = false;
      bool below = false;
      quad ehigh = 0;
      const std::int32_t* nb = &region.neighbours[ii * 8];
      for (int j = 0; j < 8; ++j) {
        const std::int32_t v = nb[j];
        if (v == 0) continue;
        const quad ev = r.e3[static_cast<size_t>(v - 1)];
        if (r.drained[static_cast<size_t>(v - 1)] == 0) {
          if (ev == ei) tie = true;
        } else if (ev < ei && (!below || ev > ehigh)) {
          below = true;
          ehigh = ev;
        }
      }
      if (!tie || ehigh == 0) continue;
      const quad de3 = -0.9Q * (ei - ehigh);
      if (FacetMath<quad>::abs((ei + de3) - ei) < lmc) {
        r.outcome = FlatDrainOutcome::incrementLost;
        r.failedCell = i;
        r.failedE3 = ei;
        r.failedEhigh = ehigh;
        r.failedDe3 = de3;
        return;
      }
      work.changed.push_back(i);
      work.change.push_back(de3);
    }
    if (work.changed.empty()) {
      r.outcome = FlatDrainOutcome::noCellsLowered;
      return;
    }
    for (std::size_t c = 0; c < work.changed.size(); ++c) {
      const size_t ii = static_cast<size_t>(work.changed[c] - 1);
      r.e3[ii] = r.e3[ii] + work.change[c];
    }
    work.newlyDrained.clear();
    for (std::int32_t i : work.changed) paint_drained(region, r, work, i, &work.newlyDrained);
    if (r.ndrained == static_cast<std::int64_t>(n)) return;
    if (r.iterations > static_cast<int>(n)) {
      r.outcome = FlatDrainOutcome::tooManyIterations;
      return;
    }
    // The next worklist: the changed and newly drained cells and their neighbours.
    work.worklist.clear();
    auto list = [&](std::int32_t k) {
      if (work.listed[static_cast<size_t>(k - 1)] != 0) return;
      work.listed[static_cast<size_t>(k - 1)] = 1;
      work.worklist.push_back(k);
    };
    for (const std::vector<std::int32_t>* src : {&work.changed, &work.newlyDrained}) {
      for (std::int32_t k : *src) {
        list(k);
        const std::int32_t* nb = &region.neighbours[static_cast<size_t>(k - 1) * 8];
        for (int j = 0; j < 8; ++j)
          if (nb[j] != 0) list(nb[j]);
      }
    }
    std::sort(work.worklist.begin(), work.worklist.end());
    for (std::int32_t k : work.worklist) work.listed[static_cast<size_t>(k - 1)] = 0;
  }
}

// Whether atan2(s2, s1) > pi/4 (the real32 constant, 2.2e-8 above pi/4) for s1, s2 > 0. In quad
// precision the ratio decides without the costly atan2 wherever it is clear: at most pi/4 when
// s2 <= s1, beyond the constant when s2 exceeds s1 by more than 1e-7 of it (tan of the constant is
// 1 + 4.4e-8, and the quad atan2 errs by far less); in between, the atan2. In single precision
// the answer is the real32 atan2's own, which a rounding of its can tip near the constant: the
// ratio decides only outside a band of 2^-12 of s1 around s2 = s1 (the products are exact in
// double), where the atan2 lies more than 2000 of its units in the last place from pi/4, and the
// atan2 decides inside the band.
template <typename T>
bool beyond_facet(T s1, T s2) {
  using M = FacetMath<T>;
  if constexpr (std::is_same_v<T, quad>) {
    if (s2 <= s1) return false;
    if (s2 > s1 * static_cast<T>(1.0000001)) return true;
  } else {
    const double x = s1;
    const double y = s2;
    if (y < x * (1.0 - 0x1p-12)) return false;
    if (y > x * (1.0 + 0x1p-12)) return true;
  }
  return M::atan2(s2, s1) > M::quarterPi;
}

template <typename T>
float facet_angle_scan(T e0, const std::array<std::array<T, 3>, 3>& b, bool& undefined) {
  using M = FacetMath<T>;
  undefined = false;
  T s = 0;
  int best = 0;
  // The winning facet's inside angle is either fixed (0 or pi/4) or atan2(bs2, bs1), taken once
  // at the end: the atan2 of quad values is costly, and the winner does not depend on it.
  bool bestInside = false;
  T rb = 0;
  T bs1 = 0;
  T bs2 = 0;
  int cardinalZero = 0;
  int diagonalZero = 0;
  for (int i = 1; i <= 8; ++i) {
    const Facet& f = kFacets[i];
    const T cv = b[static_cast<size_t>(f.cr + 1)][static_cast<size_t>(f.cc + 1)];
    if (cv == 0) {
      cardinalZero = i;
      continue;
    }
    const T dv = b[static_cast<size_t>(f.dr + 1)][static_cast<size_t>(f.dc + 1)];
    if (dv == 0) {
      diagonalZero = i;
      continue;
    }
    const T z1 = M::abs(cv);
    const T z2 = M::abs(dv);
    const T s1 = e0 - z1;
    const T s2 = z1 - z2;
    T r = 0;
    T t = 0;
    bool inside = false;
    if (e0 > z1 && z1 > z2) {
      if (beyond_facet(s1, s2)) {
        r = M::quarterPi;
        t = (e0 - z2) / M::sqrt2;
      } else {
        inside = true;
        t = M::sqrt(s1 * s1 + s2 * s2);
      }
    } else if (e0 > z1) {
      r = 0;
      t = s1;
    } else if (e0 > z2) {
      r = M::quarterPi;
      t = (e0 - z2) / M::sqrt2;
    } else {
      t = 0;
    }
    if (t > s) {
      s = t;
      best = i;
      rb = r;
      bestInside = inside;
      bs1 = s1;
      bs2 = s2;
    }
  }
  if (cardinalZero != 0) return static_cast<float>(kFacets[cardinalZero].ac) * kHalfPi;
  if (diagonalZero != 0) return static_cast<float>(kFacets[diagonalZero - 1].ac) * kHalfPi;
  if (best == 0) {
    undefined = true;
    return -1.0f;
  }
  if (bestInside) rb = M::atan2(bs2, bs1);
  const float inside = static_cast<float>(rb);
  return static_cast<float>(kFacets[best].ac) * kHalfPi + static_cast<float>(kFacets[best].af) * inside;
}

template <typename T>
float facet_angle(T e0, const std::array<std::array<T, 3>, 3>& b, bool& undefined) {
  if constexpr (std::is_same_v<T, float>) {
    float angle = 0.0f;
    if (facet_detail::facet_angle_of_cell(e0, b, undefined, angle, nullptr)) return angle;
  }
  return facet_angle_scan(e0, b, undefined);
}

bool facet_lanes_available() {
  static const bool yes = lane_arctangent_in_use();
  return yes;
}

bool facet_angles_of_lanes(const float* above, const float* row, const float* below, float nodata,
                           FacetRowLanes& out) {
  if (!facet_lanes_available()) return false;
  return facet_detail::facet_angles_of_row(above, row, below, nodata, out);
}

bool facet_angle_or_inside(float e0, const std::array<std::array<float, 3>, 3>& b, bool& undefined,
                           float& angle, FacetInsideAngle& inside) {
  inside.turn = 0.0f;
  if (!facet_detail::facet_angle_of_cell(e0, b, undefined, angle, &inside)) {
    angle = facet_angle_scan(e0, b, undefined);
    return false;
  }
  return inside.turn != 0.0f;
}

template float facet_angle(float, const std::array<std::array<float, 3>, 3>&, bool&);
template float facet_angle(quad, const std::array<std::array<quad, 3>, 3>&, bool&);

float facet_angle_by_facet(float e0, const std::array<std::array<float, 3>, 3>& b, bool& undefined) {
  return facet_angle_scan(e0, b, undefined);
}

bool facet_beyond_quarter(float s1, float s2) {
  return beyond_facet(s1, s2);
}

namespace {

// Writes the flat's heights and drained flags as "outgrid" and "drained" over its bounding box in
// the DEM's data directory (cells outside the flat hold -9999).
void write_flat_grids(DEM_TYPE& dem, const FlatRegion& region, const FlatDrainResult& r) {
  R4GRID_TYPE out;
  I4GRID_TYPE drained;
  const int nc = region.maxCol - region.minCol + 1;
  const int nr = region.maxRow - region.minRow + 1;
  const double xmin = dem.xmin + static_cast<double>(region.minCol - 1) * dem.cellsize;
  const double ymin = dem.ymin + static_cast<double>(dem.nrows - region.maxRow) * dem.cellsize;
  CreateGridOptions o;
  o.ncols = nc;
  o.nrows = nr;
  o.xmin = xmin;
  o.ymin = ymin;
  o.cellsize = dem.cellsize;
  o.nodata = -9999.0f;
  CreateGrid(out, o);
  CreateGrid(drained, o);
  for (std::size_t k = 0; k < region.size(); ++k) {
    const int c = region.cell[k].col - region.minCol + 1;
    const int rr = region.cell[k].row - region.minRow + 1;
    SetR4CellColRow(out, c, rr, static_cast<float>(r.e3[k]));
    SetI4Cell(drained, c, rr, r.drained.empty() ? 0 : r.drained[k]);
  }
  WritefltR4(out, dem.path + "outgrid");
  WritefltI4(drained, dem.path + "drained");
  console().free_line("Created outgrid and drained flt rasters");
}

// The height of the flat's surface at (c, r): a flat cell's own height, else from `elev`: 0 for
// nodata (and outside the grid), `high` for higher ground, `low` for everything else.
struct SurfaceLookup {
  const R4GRID_TYPE& elev;
  float level;  // |eflat|
  quad low;
  quad high;
  quad outside(int c, int r) const {
    const float v = ExtractR4ValueColRow(elev, c, r);
    if (v == elev.nodata) return 0;
    if (std::fabs(v) > level) return high;
    return low;
  }
};

}  // namespace

void Raise_flat(DEM_TYPE& dem, float eflat, ErrorList& errors, const FlatRegion& region, int nflats,
                FlatDrainResult& r, FlatDrainWork& work) {
  const std::size_t n = region.size();
  try {
    drain_flat_surface(region, r, work);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRaiseFlatRoutine, .message = "de3"});
    return;
  }
  switch (r.outcome) {
    case FlatDrainOutcome::drained:
      break;
    case FlatDrainOutcome::tooManyIterations: {
      WritefltR4(dem.elev, dem.path + "flatchk");
      double x = 0.0, y = 0.0;
      dem.GetXY(region.minCol, region.maxRow, x, y);
      console().free_line("MinX,MinY: " + free_real(x) + " " + free_real(y));
      dem.GetXY(region.maxCol, region.minRow, x, y);
      console().free_line("MaxX,MaxY: " + free_real(x) + " " + free_real(y));
      ReportError(errors, 1000,
                  {.routine = kRaiseFlatRoutine,
                   .message = "Problem draining flats, iter > n, n = " +
                              free_int(static_cast<std::int64_t>(n)) + ", eflat = " + free_real(eflat),
                   .message2 = "min_col, max_col, min_row, max_row: " + free_int(region.minCol) + " " +
                               free_int(region.maxCol) + " " + free_int(region.minRow) + " " +
                               free_int(region.maxRow),
                   .stop = true});
      return;
    }
    case FlatDrainOutcome::incrementLost:
      console().free_line("Nflats: " + free_int(nflats));
      console().free_line("Iteration: " + free_int(r.iterations));
      console().free_line("i: " + free_int(r.failedCell));
      console().free_line("n: " + free_int(static_cast<std::int64_t>(n)));
      console().free_line("e3: " + quad_text(r.failedE3));
      console().free_line("ehigh: " + quad_text(r.failedEhigh));
      console().free_line("de3: " + quad_text(r.failedDe3));
      write_flat_grids(dem, region, r);
      ReportError(errors, 1000,
                  {.routine = kRaiseFlatRoutine,
                   .message = "Cannot resolve elevation increment to drain flats",
                   .stop = true});
      return;
    case FlatDrainOutcome::noCellsLowered:
      console().free_line("No cells lowered on this iteration?");
      console().free_line("N: " + free_int(static_cast<std::int64_t>(n)));
      console().free_line("ndrained: " + free_int(r.ndrained));
      console().free_line("Iteration: " + free_int(r.iterations));
      write_flat_grids(dem, region, r);
      ReportError(errors, 1000, {.routine = kRaiseFlatRoutine, .message = "No cells lowered", .stop = true});
      return;
  }

  // The surface around the flat and the angles of its cells.
  quad lo = r.e3[0];
  quad hi = r.e3[0];
  for (quad v : r.e3) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  const SurfaceLookup surface{dem.elev, std::fabs(eflat), 0.1Q * lo, hi + 2.0Q};
  R4GRID_TYPE& aspect = dem.aspect;
  for (std::size_t k = 0; k < n; ++k) {
    const CellPos p = region.cell[k];
    std::array<std::array<quad, 3>, 3> b{};
    const std::int32_t* nb = &region.neighbours[k * 8];
    for (int j = 1; j <= 8; ++j) {
      const int dc = kSouthFirstColStep[static_cast<size_t>(j)];
      const int dr = kSouthFirstRowStep[static_cast<size_t>(j)];
      const std::int32_t v = nb[j - 1];
      b[static_cast<size_t>(dr + 1)][static_cast<size_t>(dc + 1)] =
          v != 0 ? r.e3[static_cast<size_t>(v - 1)] : surface.outside(p.col + dc, p.row + dr);
    }
    b[1][1] = r.e3[k];
    bool undefined = false;
    float angle = facet_angle(r.e3[k], b, undefined);
    if (undefined) {
      console().free_line("Undefined flow direction");
      console().free_line("nflats: " + free_int(nflats));
      report_now(1000, {.routine = kAngle2Routine, .message = " Undefined flow direction"});
      console().free_line("n,i: " + free_int(static_cast<std::int64_t>(n)) + " " +
                          free_int(static_cast<std::int64_t>(k + 1)));
      double x = 0.0, y = 0.0;
      dem.GetXY(p.col, p.row, x, y);
      console().free_line("x-y: " + free_real(x) + " " + free_real(y));
      std::string etmp = "etmp:";
      for (const auto& row : b)
        for (quad v : row) {
          etmp += ' ';
          etmp += quad_text(v);
        }
      console().free_line(etmp);
      angle = -1.0f;
    }
    SetR4CellColRow(aspect, p.col, p.row, angle);
  }
}

}  // namespace kestrand
