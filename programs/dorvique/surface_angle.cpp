// The five-value surface metrics: the shared surface fit gives the first four, and the flow angle is
// the azimuth of the downslope gradient of the same fit.
#include "dorvique/surface_angle.h"

#include <cmath>

#include "grid/neighbourhood.h"

namespace kestrand::dorvique {

namespace {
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
  SurfaceFit fit;
  if (!fitSurface(g, radius, std::nullopt, std::nullopt, col, row, fit)) return m;
  m.gradient = fit.slope;
  m.plan = fit.plan;
  m.profile = fit.profile;
  m.bcon = fit.bcon;
  m.flowAngle = surface_flow_angle(fit);
  return m;
}

float surface_flow_angle(const SurfaceFit& fit) {
  // The gradient vector as the mean of the axis estimate (G, H) and the diagonal estimate: the
  // diagonal slopes d1 = q (gx - gy) and d2 = q (gx + gy) give gx = q (d1 + d2), gy = q (d2 - d1).
  // The gradient magnitude averages the same two estimates.
  constexpr double q = 0.7071067811865475;
  const double gx = (fit.G + q * (fit.d1 + fit.d2)) / 2.0;
  const double gy = (fit.H + q * (fit.d2 - fit.d1)) / 2.0;
  return downslope_azimuth(gx, gy);
}

}  // namespace kestrand::dorvique
