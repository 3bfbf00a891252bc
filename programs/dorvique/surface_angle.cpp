// The five-value surface metrics. The sampling, the radius shrinking near missing samples and the
// first four metrics follow the shared `surfaceMetricsZTC` step for step, so both give the same
// numbers; the flow angle is the azimuth of the downslope gradient of the same fit.
#include "dorvique/surface_angle.h"

#include <cmath>

#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand::dorvique {

namespace {
constexpr const char* kRoutine = "surfaceMetricsWithAngle in Dorvique";
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

float downslope_azimuth(double dzdx, double dzdy) {
  if (dzdx == 0.0 && dzdy == 0.0) return -1.0f;
  // The downslope vector is (-dzdx, -dzdy); its azimuth from north, clockwise, is atan2(east, north).
  double a = std::atan2(-dzdx, -dzdy);
  if (a < 0.0) a += kTwoPi;
  float f = static_cast<float>(a);
  // An angle a hair below 2*pi may round up to it in single precision; north is 0.
  if (f >= static_cast<float>(kTwoPi)) f = 0.0f;
  return f;
}

SurfaceMetrics surfaceMetricsWithAngle(R4GRID_TYPE& g, float radius, int col, int row) {
  SurfaceMetrics m;
  if (g.onDisk && !g.cellAccess) {
    g.setCellAccess();
    if (!g.cellAccess || g.status != 0) {
      ErrorList errors;
      ReportError(errors, 1000, {.routine = kRoutine, .message = "SetCellAccess failed"});
      g.status = -1;
      return m;
    }
  }
  g.status = -1;
  const double n = g.nodata;
  if (ExtractR4ValueColRow(g, col, row) == g.nodata) return m;
  double x0 = 0.0, y0 = 0.0;
  g.GetXY(col, row, x0, y0);
  double r = radius;
  const double cs = g.cellsize;
  if (!(r > 0.0) || !std::isfinite(r) || !(cs > 0.0)) return m;

  constexpr double q = 0.7071067811865475;
  static constexpr double kUx[9] = {-q, 0.0, q, -1.0, 0.0, 1.0, -q, 0.0, q};
  static constexpr double kUy[9] = {q, 1.0, q, 0.0, 0.0, 0.0, -q, -1.0, -q};
  double Z[9];
  for (;;) {
    bool complete = true;
    for (int k = 0; k < 9; ++k) {
      Z[k] = ExtractR4ValueXY(g, x0 + kUx[k] * r, y0 + kUy[k] * r);
      if (!(Z[k] > n)) complete = false;
    }
    if (complete) break;
    if (Z[4] == n) return m;
    if (r >= 2.0 * cs) {
      // Shrink by whole cells while samples are missing.
      r = cs * (std::trunc(r / cs) - 1.0);
      continue;
    }
    // Below two cells: reflect a missing sample through the centre where its opposite exists,
    // else take the centre value.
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

  double z[9];
  for (int k = 0; k < 9; ++k) z[k] = (Z[k] - Z[4]) / r;
  // z[k] is sample k + 1: 1 NW, 2 N, 3 NE, 4 W, 5 centre, 6 E, 7 SW, 8 S, 9 SE.
  const double G = (z[5] - z[3]) / 2.0;
  const double H = (z[1] - z[7]) / 2.0;
  const double D = (z[3] + z[5]) / 2.0;
  const double E = (z[1] + z[7]) / 2.0;
  const double F = ((z[2] - z[0]) - z[8] + z[6]) / 2.0;
  const double P = G * G + H * H;
  m.plan = static_cast<float>(P > 0.0 ? 2.0 * (D * H * H + E * G * G - F * G * H) / P : 0.0);
  m.profile = static_cast<float>(P > 0.0 ? -2.0 * (D * G * G + E * H * H + F * G * H) / P : 0.0);
  // Slopes along the two diagonals (towards south-east and towards north-east).
  const double d1 = (z[8] - z[0]) / 2.0;
  const double d2 = (z[2] - z[6]) / 2.0;
  m.gradient = static_cast<float>((std::sqrt(P) + std::sqrt(d1 * d1 + d2 * d2)) / 2.0);
  {
    constexpr double kCos = 0.9238795325112867;  // cos 22.5 degrees
    constexpr double kSin = 0.3826834323650898;  // sin 22.5 degrees
    const double ring[8] = {z[1], z[2], z[5], z[8], z[7], z[6], z[3], z[0]};
    double sum = 0.0;
    int counted = 0;
    for (int k = 0; k < 8; ++k) {
      const double a = ring[k];
      const double b = ring[(k + 1) % 8];
      const double h = -(a + b) / 2.0;
      if (!(h > 0.0)) continue;
      const double u = h / kCos;
      const double v = ((b - a) / 2.0) / kSin;
      sum += u / std::sqrt(u * u + v * v);
      ++counted;
    }
    m.bcon = static_cast<float>(counted > 0 ? kSin * sum : 1.0);
  }
  // The gradient vector as the mean of the axis estimate (G, H) and the diagonal estimate: the
  // diagonal slopes d1 = q (gx - gy) and d2 = q (gx + gy) give gx = q (d1 + d2), gy = q (d2 - d1).
  // The gradient magnitude above averages the same two estimates.
  const double gx = (G + q * (d1 + d2)) / 2.0;
  const double gy = (H + q * (d2 - d1)) / 2.0;
  m.flowAngle = downslope_azimuth(gx, gy);
  g.status = 0;
  return m;
}

}  // namespace kestrand::dorvique
