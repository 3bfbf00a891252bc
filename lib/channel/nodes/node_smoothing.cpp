#include "channel/nodes/node_smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kSmoothRoutine = "Smooth in ChannelNode_Module";
constexpr double kMaxGather = 30.0;  // coordinate units gathered on one side at most
constexpr int kMaxSide = 3;          // neighbours on one side at most
// 2 pi as the single-precision value the trigonometric roots use.
constexpr double kTwoPiSingle = 6.2831854820251465;

double point_distance(const CHANNELNODE_TYPE& a, const CHANNELNODE_TYPE& b) {
  const double x = a.dem_x - b.dem_x;
  const double y = a.dem_y - b.dem_y;
  return std::sqrt(x * x + y * y);
}

// The smoothing of one list: a solver reused for every node, and the count of failed fits.
struct Smoother {
  CHANNELNODELIST_TYPE& list;
  LeastSquaresD solver;
  std::int64_t failed = 0;

  explicit Smoother(CHANNELNODELIST_TYPE& l) : list(l) {}

  void smooth_node(std::int64_t n) {
    CHANNELNODE_TYPE& nd = list.node[n];
    // Window positions -3..3 at [k + 3], relative to the node's DEM point.
    std::array<double, 7> X{};
    std::array<double, 7> Y{};
    auto put = [&](int k, const CHANNELNODE_TYPE& o) {
      X[static_cast<size_t>(k + 3)] = o.dem_x - nd.dem_x;
      Y[static_cast<size_t>(k + 3)] = o.dem_y - nd.dem_y;
    };
    // Upstream along the main stem.
    int kU = 0;
    double s = 0.0;
    std::int64_t p = n;
    for (;;) {
      const CHANNELNODE_TYPE& pn = list.node[p];
      if (pn.up_count() == 0) break;
      const std::int64_t u = pn.up[0];
      if (u < 1 || !list.in_range(u)) break;
      --kU;
      put(kU, list.node[u]);
      s += point_distance(pn, list.node[u]);
      if (s >= kMaxGather || kU == -kMaxSide) break;
      p = u;
    }
    // Downstream, ending at the junction where the node's channel joins as a tributary.
    int kD = 0;
    s = 0.0;
    p = n;
    for (;;) {
      const std::int64_t d = list.node[p].down;
      if (d <= 0 || !list.in_range(d)) break;
      const CHANNELNODE_TYPE& dn = list.node[d];
      ++kD;
      put(kD, dn);
      s += point_distance(list.node[p], dn);
      if (s >= kMaxGather || kD == kMaxSide || (dn.up_count() >= 2 && dn.up[0] != p)) break;
      p = d;
    }
    if (kU == 0 && kD == 0) {
      nd.dx = 0.0;
      nd.dy = 0.0;
      return;
    }
    const int npts = kD - kU + 1;
    const int order = npts <= 5 ? 1 : 2;
    const size_t first = static_cast<size_t>(kU + 3);
    const double Dx = X[static_cast<size_t>(kD + 3)] - X[first];
    const double Dy = Y[static_cast<size_t>(kD + 3)] - Y[first];
    // Along y: x as a polynomial of y; otherwise y of x (the exchanged case).
    const bool alongY = std::fabs(Dy) > std::fabs(Dx);
    const std::span<const double> t(alongY ? &Y[first] : &X[first], static_cast<size_t>(npts));
    const std::span<const double> v(alongY ? &X[first] : &Y[first], static_cast<size_t>(npts));
    if (std::all_of(v.begin(), v.end(), [](double e) { return e == 0.0; })) {
      nd.dx = 0.0;
      nd.dy = 0.0;
      return;
    }
    std::array<double, 3> a{};
    if (FitPolynomial(t, v, order, std::span<double>(a.data(), static_cast<size_t>(order + 1)), solver) !=
        0) {
      ++failed;
      return;
    }
    // The point of the curve v = a0 + a1 t + a2 t^2 closest to the origin.
    double ts = 0.0;
    double vs = 0.0;
    if (order == 1 || std::fabs(a[2]) < 1e-7) {
      ts = -a[1] * a[0] / (a[1] * a[1] + 1.0);
      vs = a[0] + a[1] * ts;
    } else {
      const double pp = 3.0 * a[1] / (2.0 * a[2]);
      const double qq = (a[1] * a[1] + 2.0 * a[0] * a[2] + 1.0) / (2.0 * a[2] * a[2]);
      const double rr = a[0] * a[1] / (2.0 * a[2] * a[2]);
      double r1 = 0.0, r2 = 0.0, r3 = 0.0;
      SolveCubic(pp, qq, rr, r1, r2, r3);
      ts = std::fabs(r1) < std::fabs(r2) ? r1 : r2;
      if (std::fabs(r3) < std::fabs(ts)) ts = r3;
      vs = (a[2] * ts + a[1]) * ts + a[0];
    }
    nd.dx = alongY ? vs : ts;
    nd.dy = alongY ? ts : vs;
    if (std::max(std::fabs(nd.dx), std::fabs(nd.dy)) > 2.0 * list.cellsize)
      console().free_line("Closest: " + free_int(n) + " " + free_real(nd.dx) + " " + free_real(nd.dy));
  }
};

// Every node reached from an outlet, the main stem first; a node whose first entry is a channel-top
// marker (below 1) passes its other entries over. The offsets of a node depend only on unsmoothed
// DEM points, so the order shows only in the order of the console lines.
struct SmoothWalk : UpstreamVisitor {
  Smoother& smoother;
  explicit SmoothWalk(Smoother& s) : smoother(s) {}
  void enter(std::int64_t n) { smoother.smooth_node(n); }
  bool descend(std::int64_t n, std::int64_t, std::int32_t) { return smoother.list.node[n].up[0] >= 1; }
};

}  // namespace

int FitPolynomial(std::span<const double> t, std::span<const double> v, int order, std::span<double> coeffs,
                  LeastSquaresD& solver) {
  const int rows = static_cast<int>(std::min(t.size(), v.size()));
  const int cols = order + 1;
  // Distinct independent values: fewer than the coefficients cannot determine them, and LAPACK
  // reports that only when a pivot comes out exactly zero.
  int distinct = 0;
  for (int i = 0; i < rows && distinct < cols; ++i) {
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) seen = t[static_cast<size_t>(j)] == t[static_cast<size_t>(i)];
    if (!seen) ++distinct;
  }
  if (order < 0 || coeffs.size() < static_cast<size_t>(cols)) return -5;
  if (distinct < cols) return cols - distinct;
  if (const int shape = solver.set_shape(rows, cols); shape != 0) return shape;
  for (int i = 0; i < rows; ++i) {
    double power = 1.0;
    for (int j = 0; j < cols; ++j) {
      solver.a(i, j) = power;
      power *= t[static_cast<size_t>(i)];
    }
    solver.b(i) = v[static_cast<size_t>(i)];
  }
  const int info = solver.solve();
  if (info != 0) return info;
  for (int j = 0; j < cols; ++j) {
    if (!std::isfinite(solver.solution(j))) return cols;
  }
  for (int j = 0; j < cols; ++j) coeffs[static_cast<size_t>(j)] = solver.solution(j);
  return 0;
}

void SolveCubic(double a, double b, double c, double& r1, double& r2, double& r3) {
  const double Q = (a * a - 3.0 * b) / 9.0;
  const double R = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
  if (Q * Q * Q - R * R >= 0.0) {
    if (Q == 0.0) {
      // Q = 0 forces R = 0: one root three times (the trigonometric form would divide 0 by 0).
      r1 = r2 = r3 = -a / 3.0;
      return;
    }
    // Rounding can take the cosine a hair beyond 1, where arccos has no value.
    const double ratio = std::clamp(R / std::sqrt(Q * Q * Q), -1.0, 1.0);
    const double theta = std::acos(ratio);
    const double m = -2.0 * std::sqrt(Q);
    r1 = m * std::cos(theta / 3.0) - a / 3.0;
    r2 = m * std::cos((theta + kTwoPiSingle) / 3.0) - a / 3.0;
    r3 = m * std::cos((theta - kTwoPiSingle) / 3.0) - a / 3.0;
    return;
  }
  const double sign = R < 0.0 ? -1.0 : 1.0;
  const double A = -sign * std::cbrt(std::fabs(R) + std::sqrt(R * R - Q * Q * Q));
  const double B = A != 0.0 ? Q / A : 0.0;
  r1 = r2 = r3 = A + B - a / 3.0;
}

void Smooth(CHANNELNODELIST_TYPE& list) {
  list.status = -1;
  if (!(list.cellsize > 0.0)) {
    report_now(1000, {.message = "Must set DEM cellsize"});
    return;
  }
  Smoother smoother(list);
  SmoothWalk walk(smoother);
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    if (list.node[i].down != 0) continue;
    if (!walk_upstream(list, i, walk)) {
      report_upstream_cycle(kSmoothRoutine, i);
      return;
    }
  }
  if (smoother.failed > 0)
    console().free_line("WARNING: Smooth; the position fit failed at " + free_int(smoother.failed) +
                        " nodes, whose offsets are left unchanged");
  list.status = 0;
}

}  // namespace kestrand
