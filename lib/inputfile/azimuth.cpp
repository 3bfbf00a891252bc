#include "inputfile/azimuth.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "AzimuthDeg in Utilities";
// Degrees per radian, held in single precision as the suite has always turned the fitted slope
// into degrees; the product is taken in double precision.
constexpr float kDegreesPerRadian = 57.29578f;

// The number of distinct values v(0), ..., v(n - 1), counted no further than `limit`. The limit
// is the number of coefficients (a few), so the count costs at most n x limit comparisons.
template <class V>
int distinct_values(int n, const V& v, int limit) {
  int found = 0;
  for (int k = 0; k < n && found < limit; ++k) {
    const double value = v(k);
    bool seen = false;
    for (int j = 0; j < k && !seen; ++j) seen = v(j) == value;
    if (!seen) ++found;
  }
  return found;
}

}  // namespace

float AzimuthDeg(int first, int last, std::span<const double> x, std::span<const double> y, int order,
                 LeastSquaresD* solver) {
  // An empty range has no first or last point to compare: refused before anything is read.
  const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
  if (count < 1) {
    report_now(1000, {.routine = kRoutine, .message = "Not enough points to fit polynomial"});
    return 0.0f;
  }
  assert(static_cast<std::int64_t>(x.size()) >= count && static_cast<std::int64_t>(y.size()) >= count);
  const int n = static_cast<int>(count);

  // Coordinates relative to point 0 when the range holds it.
  double x0 = 0.0;
  double y0 = 0.0;
  if (first <= 0 && last >= 0) {
    x0 = x[static_cast<size_t>(-static_cast<std::int64_t>(first))];
    y0 = y[static_cast<size_t>(-static_cast<std::int64_t>(first))];
  }
  auto X = [&](int k) { return x[static_cast<size_t>(k)] - x0; };
  auto Y = [&](int k) { return y[static_cast<size_t>(k)] - y0; };

  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -xmin;
  double ymin = xmin;
  double ymax = -xmin;
  for (int k = 0; k < n; ++k) {
    xmin = std::min(xmin, X(k));
    xmax = std::max(xmax, X(k));
    ymin = std::min(ymin, Y(k));
    ymax = std::max(ymax, Y(k));
  }
  const double ex = xmax - xmin;
  const double ey = ymax - ymin;

  // A north-south line (or a single point): no fit.
  if (ex == 0.0) return Y(n - 1) > Y(0) ? 0.0f : 180.0f;

  int m = std::max(order, 1) + 1;
  if (n < m) {
    if (n < 2) {
      report_now(1000, {.routine = kRoutine, .message = "Not enough points to fit polynomial"});
      return 0.0f;
    }
    m = n;
  }

  // The coordinate with the larger extent is the independent one: v = y with u = -x for a line
  // running more north-south, else v = x with u = y.
  const bool alongY = ey > ex;
  auto v = [&](int k) { return alongY ? Y(k) : X(k); };
  auto u = [&](int k) { return alongY ? -X(k) : Y(k); };

  // Fewer distinct positions than coefficients leave the design matrix without full rank (LAPACK
  // does not always notice when the columns are only nearly dependent): fit as many coefficients
  // as there are distinct positions. Inputs with enough distinct positions are fitted as asked.
  m = std::min(m, distinct_values(n, v, m));

  LeastSquaresD own;
  LeastSquaresD& ls = solver != nullptr ? *solver : own;
  ls.set_shape(n, m);
  for (int k = 0; k < n; ++k) {
    const double vk = v(k);
    double power = 1.0;
    for (int j = 0; j < m; ++j) {
      ls.a(k, j) = power;
      power *= vk;
    }
    ls.b(k) = u(k);
  }
  const int info = ls.solve();
  if (info != 0) {
    report_now(1000, {.routine = kRoutine,
                      .message = "Least-squares fit failed, LAPACK INFO = " + std::to_string(info)});
    return 0.0f;
  }
  const double slope = ls.solution(1);

  const double degrees = static_cast<double>(kDegreesPerRadian);
  float a = static_cast<float>(alongY ? -std::atan(slope) * degrees : 90.0 - std::atan(slope) * degrees);
  // The fit points along the positive axis of v; a line running the other way turns round.
  const bool reversed = alongY ? Y(0) > Y(n - 1) : X(0) > X(n - 1);
  if (reversed) a = a + 180.0f;
  if (a < 0.0f) a = a + 360.0f;
  // A tiny negative angle plus 360 rounds to 360 in single precision: that direction is north.
  if (a >= 360.0f) a = a - 360.0f;
  return a;
}

}  // namespace kestrand
