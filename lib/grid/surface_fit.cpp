// fitSurface: the surface fit of one point, from nine samples of the interpolating getter on a
// circle, the radius shrinking by whole cells while samples are missing and, below two cells,
// missing samples reflected through the centre. The arithmetic of the fit itself is
// surface_detail::fit_samples (neighbourhood.h), shared with the whole-grid pass.
#include "grid/surface_fit.h"

#include <algorithm>
#include <cmath>

#include "grid/neighbourhood.h"

namespace kestrand {

using surface_detail::kStep;
using surface_detail::kXi;
using surface_detail::kYi;
using surface_detail::sample_outside;
using surface_detail::shrink_step;

namespace {

// Where one sample coordinate lies: inside the extent and placed inline, beyond the extent (the
// sample is nodata), or to be taken by the general getter.
enum class Place { Inline, Outside, General };

// Each value as ExtractR4ValueXY gives it at the nine points. In memory the column and row of each
// distinct coordinate are found once and the samples read `cells` directly (the same arithmetic,
// hence the same values); a scratch-file grid samples through the getter.
void sample_nine(const R4GRID_TYPE& g, double x0, double y0, double r, double Z[9]) {
  double xs[5], ys[5];
  for (int i = 0; i < 5; ++i) {
    xs[i] = x0 + kStep[i] * r;
    ys[i] = y0 + kStep[i] * r;
  }
  if (g.onDisk) {
    for (int k = 0; k < 9; ++k) Z[k] = ExtractR4ValueXY(g, xs[kXi[k]], ys[kYi[k]]);
    return;
  }
  AxisPosition cx[5], ry[5];
  Place px[5], py[5];
  const double inverse = 1.0 / g.cellsize;
  for (int i = 0; i < 5; ++i) {
    px[i] = column_in_extent(g, inverse, xs[i], cx[i]) ? Place::Inline
            : (xs[i] < g.xmin || xs[i] > g.xmax)       ? Place::Outside
                                                       : Place::General;
    py[i] = row_in_extent(g, inverse, ys[i], ry[i]) ? Place::Inline
            : (ys[i] < g.ymin || ys[i] > g.ymax)    ? Place::Outside
                                                    : Place::General;
  }
  for (int k = 0; k < 9; ++k) {
    const int i = kXi[k];
    const int j = kYi[k];
    if (px[i] == Place::Outside || py[j] == Place::Outside) {
      Z[k] = g.nodata;
    } else if (px[i] == Place::Inline && py[j] == Place::Inline) {
      Z[k] = access_detail::interpolate_in_memory(g, cx[i], ry[j], true);
    } else {
      Z[k] = ExtractR4ValueXY(g, xs[i], ys[j]);
    }
  }
}

// The centre sample of sample_nine (sample 5, at (x0 + 0 r, y0 + 0 r)) alone: the same value by
// the same rules, which does not depend on r.
double sample_centre(const R4GRID_TYPE& g, double x0, double y0, double r) {
  const double x = x0 + kStep[2] * r;
  const double y = y0 + kStep[2] * r;
  if (g.onDisk) return ExtractR4ValueXY(g, x, y);
  AxisPosition cx{}, ry{};
  const double inverse = 1.0 / g.cellsize;
  const bool columnInline = column_in_extent(g, inverse, x, cx);
  const bool rowInline = row_in_extent(g, inverse, y, ry);
  if ((!columnInline && (x < g.xmin || x > g.xmax)) || (!rowInline && (y < g.ymin || y > g.ymax)))
    return g.nodata;
  if (columnInline && rowInline) return access_detail::interpolate_in_memory(g, cx, ry, true);
  return ExtractR4ValueXY(g, x, y);
}

// The radius tried after radius cs j while samples are missing: cs (trunc(cs j / cs) - 1), whose
// multiple of cs is returned. It is j - 1, or j - 2 where the rounded product divides back to just
// below j.
inline double next_multiple(double cs, double j) {
  return std::trunc((cs * j) / cs) - 1.0;
}

}  // namespace

// Where the shrinking of a radius that leaves the grid may start. Every radius cs j whose samples
// leave the extent only shrinks further, so the loop's result depends only on the first radius of
// its sequence that keeps all nine samples on the extent (or drops below two cells). Returns the
// multiple j of cs at which to go on: the given `j` when it is near, else the smallest j above
// that radius through which every sequence from above passes (its successor's next step is
// exactly it), so the radii tried from there on are the ones the loop would try, whatever the
// starting radius. The cost no longer grows with the radius.
double surface_detail::shrink_start(const GRID_HEADER& g, double x0, double y0, double cs, double j) {
  const double d = std::min(std::min(x0 - g.xmin, g.xmax - x0), std::min(y0 - g.ymin, g.ymax - y0));
  if (!(d >= 0.0) || !(j > 8.0)) return j;
  // k: the largest multiple whose samples stay on the extent (at least 1), from the distance to
  // the nearest edge and then checked with the loop's own arithmetic.
  double k = std::max(1.0, std::floor(d / cs));
  if (!(k < j - 4.0)) return j;
  while (k > 1.0 && sample_outside(g, x0, y0, cs * k)) k -= 1.0;
  while (k + 1.0 < j && !sample_outside(g, x0, y0, cs * (k + 1.0))) k += 1.0;
  for (double s = k + 1.0; s + 1.0 < j; s += 1.0)
    if (next_multiple(cs, s + 1.0) == s) return s;
  return j;
}

bool fitSurface(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                std::optional<int> col, std::optional<int> row, SurfaceFit& fit) {
  static constexpr const char* kRoutine = "surfaceMetricsZTC in Grid_Module";
  if (g.onDisk && !g.cellAccess) {
    g.setCellAccess();
    if (!g.cellAccess || g.status != 0) {
      access_detail::report(kRoutine, "SetCellAccess failed");
      g.status = -1;
      return false;
    }
  }
  return fitSurface(static_cast<const R4GRID_TYPE&>(g), radius, x, y, col, row, fit, g.status);
}

bool fitSurface(const R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                std::optional<int> col, std::optional<int> row, SurfaceFit& fit, int& status) {
  status = -1;
  const double n = g.nodata;

  // Centre point: the cell's lower-left corner, where the interpolating getter places its value.
  double x0 = 0.0, y0 = 0.0;
  if (col) {
    if (!row) return false;
    if (ExtractR4ValueColRow(g, *col, *row) == g.nodata) return false;
    g.GetXY(*col, *row, x0, y0);
  } else if (x && y) {
    x0 = *x;
    y0 = *y;
  } else {
    return false;
  }
  // A radius that is not a positive finite number (or a grid without a cell size) has no circle
  // to sample; it is answered like a nodata centre.
  double r = radius;
  const double cs = g.cellsize;
  if (!(r > 0.0) || !std::isfinite(r) || !(cs > 0.0)) return false;

  double Z[9] = {};
  bool shrunk = false;
  for (;;) {
    // A radius whose circle leaves the extent has a sample there, which every getter gives as
    // nodata: the samples are not complete whatever the cells hold, so only the centre is taken
    // before the radius shrinks (near the grid's edge most radii tried are such).
    if (r >= 2.0 * cs && sample_outside(g, x0, y0, r)) {
      if (sample_centre(g, x0, y0, r) == n) return false;
    } else {
      sample_nine(g, x0, y0, r, Z);
      bool complete = true;
      for (int k = 0; k < 9; ++k)
        if (!(Z[k] > n)) complete = false;
      if (complete) break;
      if (Z[4] == n) return false;
    }
    if (r >= 2.0 * cs) {
      r = shrink_step(g, x0, y0, cs, r, shrunk);
      continue;
    }
    // Radius below two cells: reflect a missing sample through the centre where its opposite
    // exists, else take the centre value.
    static constexpr int kPairs[4][2] = {{0, 8}, {1, 7}, {2, 6}, {3, 5}};
    for (const auto& p : kPairs) {
      double& a = Z[p[0]];
      double& b = Z[p[1]];
      if (a == n && b > n) {
        a = 2.0 * Z[4] - b;
      } else if (a != n && b == n) {
        b = 2.0 * Z[4] - a;
      }
    }
    for (double& v : Z)
      if (!(v > n)) v = Z[4];
    break;
  }

  surface_detail::fit_samples(Z, r, kAllSurfaceOutputs, fit);
  status = 0;
  return true;
}

}  // namespace kestrand
