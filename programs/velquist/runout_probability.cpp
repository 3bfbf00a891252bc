// The scour, deposition and junction stopping probabilities of the debris-flow routing.
#include "velquist/runout_probability.h"

#include <algorithm>
#include <cmath>

#include "velquist/landslide_density.h"

namespace kestrand::velquist {

namespace {

// Turns slope, valley width and junction geometry into probabilities from 0 to 1. Gradient and
// confinement divisor give a slope ratio; with it scour rises and deposition falls, along curves
// whose coefficients are picked by runout class. Those lookups index the tables directly, so the
// class must be 1 to 4, which runout_class_of_code ensures.
double clamp01(double p) {
  return std::min(std::max(p, 0.0), 1.0);
}
double clamp11(double v) {
  return std::min(std::max(v, -1.0), 1.0);
}

// The shape function of one brick node at (x, y, z): corner, or midpoint of an edge along the
// axis whose node coordinate is 0.
double shape(const JunctionNode& n, double x, double y, double z) {
  if (n.x == 0.0) return 0.25 * (1.0 - x * x) * (1.0 + y * n.y) * (1.0 + z * n.z);
  if (n.y == 0.0) return 0.25 * (1.0 + x * n.x) * (1.0 - y * y) * (1.0 + z * n.z);
  if (n.z == 0.0) return 0.25 * (1.0 + x * n.x) * (1.0 + y * n.y) * (1.0 - z * z);
  return 0.125 * (1.0 + x * n.x) * (1.0 + y * n.y) * (1.0 + z * n.z) * (x * n.x + y * n.y + z * n.z - 2.0);
}

}  // namespace

double confinement_divisor(double width) {
  // A width of 12 gives 1, a width of 0 about 0.215, so the divisor stays positive for any valid
  // width.
  return 1.0 - std::atan(1.0 - width / 12.0);
}

double slope_ratio(double gradient, double divisor) {
  return std::max(0.0, std::sin(std::atan(gradient)) / divisor);
}

double ScourProbability(double ratio, std::int32_t c) {
  const RunoutTables& t = kRunoutTables;
  // The limits come before pow: in class 1 the base is 4/3 * 0.05 - 1/15 = 0 at the lower limit,
  // and a negative base with a fractional exponent gives NaN.
  if (t.scourLower[c] >= ratio) return 0.0;
  if (ratio >= t.scourUpper[c]) return 1.0;
  return clamp01(std::pow(t.scourSlope[c] * ratio + t.scourOffset[c], t.scourExponent[c]));
}

double deposition_probability(double ratio, std::int32_t c) {
  const RunoutTables& t = kRunoutTables;
  if (t.depositLower[c] >= ratio) return 1.0;
  if (ratio >= t.depositUpper[c]) return 0.0;
  return clamp01(std::pow(t.depositSlope[c] * ratio + t.depositOffset[c], t.depositExponent[c]));
}

double RunoutProbability(double gradient, double divisor, std::int32_t runoutClass) {
  return deposition_probability(slope_ratio(gradient, divisor), runoutClass);
}

double junction_angle_coordinate(double angleDegrees) {
  return clamp11((2.0 * angleDegrees - 90.0) / 90.0);
}

double junction_volume_coordinate(double scourSum, double depositSum) {
  // Maps a net volume of -300 to -1, -100 to 0 and 100 to 1.
  return clamp11((2.0 * (scourSum - depositSum) - 100.0 - (-300.0)) / 400.0);
}

double JunctionStopProbability(double x, double y, double z) {
  double sum = 0.0;
  for (const JunctionNode& n : junctionNodeValues) sum += shape(n, x, y, z) * n.value;
  // Quadratic interpolation can overshoot its node values, hence the clamp.
  return clamp01(sum);
}

std::int32_t runout_class_of_code(const LandslideModuleState& m, std::int64_t code) {
  if (!m.vegRunoutClass.contains(code)) return kDefaultRunoutClass;
  const std::int32_t c = m.vegRunoutClass.get(code);
  return c >= 1 && c <= 4 ? c : kDefaultRunoutClass;
}

}  // namespace kestrand::velquist
