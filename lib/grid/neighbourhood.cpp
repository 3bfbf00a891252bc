#include "grid/neighbourhood.h"

#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>

namespace kestrand {
namespace neighbourhood_detail {

// A scratch-file grid: one record per cell of the block, in cell access only.
template <typename T>
Block3x3<T> extract_disk(const GridT<T>& g, int col, int row, T nodata, T failure, const BlockText& text) {
  Block3x3<T> b;
  if (!g.cellAccess) {
    access_detail::report(text.routine, text.noCellAccess);
    b.fill(failure);
    return b;
  }
  b.fill(nodata);
  for (int j = 0; j < 3; ++j) {
    const int r = row - 1 + j;
    if (r < 1 || r > g.nrows) continue;
    for (int i = 0; i < 3; ++i) {
      const int c = col - 1 + i;
      if (c < 1 || c > g.ncols) continue;
      if (!g.readCellRecord(c, r, b[i + 3 * j])) {
        access_detail::report(text.routine, "Error reading scratch file");
        b.fill(failure);
        return b;
      }
    }
  }
  return b;
}

template Block3x3<float> extract_disk(const GridT<float>&, int, int, float, float, const BlockText&);
template Block3x3<std::int32_t> extract_disk(const GridT<std::int32_t>&, int, int, std::int32_t, std::int32_t,
                                             const BlockText&);
template Block3x3<std::int64_t> extract_disk(const GridT<std::int64_t>&, int, int, std::int64_t, std::int64_t,
                                             const BlockText&);

}  // namespace neighbourhood_detail

namespace {

// Weights of the weighted mean: the diagonal positions 1, 3, 7 and 9 count 0.70710677.
constexpr float kDiagonal = 0.70710677f;
constexpr std::array<float, 9> kWeights{kDiagonal, 1.0f,      kDiagonal, 1.0f,     1.0f,
                                        1.0f,      kDiagonal, 1.0f,      kDiagonal};

}  // namespace

float Min3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly) {
  const Block3x3<float> b = extractR4_3x3(g, col, row);
  float best = std::numeric_limits<float>::max();
  const bool positive = positiveOnly.value_or(false);
  for (float v : b) {
    const bool qualifies = positive ? v > 0.0f : v != g.nodata;
    if (qualifies && v < best) best = v;
  }
  return best;
}

float Mean3x3R4(const R4GRID_TYPE& g, int col, int row, std::optional<bool> positiveOnly,
                std::optional<bool> weighted) {
  const Block3x3<float> b = extractR4_3x3(g, col, row);
  const bool useWeights = weighted.value_or(false);
  if (!positiveOnly.value_or(false)) {
    float sum = 0.0f;
    for (int k = 0; k < 9; ++k) sum += useWeights ? b[k] * kWeights[k] : b[k];
    return sum / 9.0f;
  }
  float sum = 0.0f;
  float weightSum = 0.0f;
  for (int k = 0; k < 9; ++k) {
    if (!(b[k] > 0.0f)) continue;
    const float w = useWeights ? kWeights[k] : 1.0f;
    sum += b[k] * w;
    weightSum += w;
  }
  return weightSum > 0.0f ? sum / weightSum : -9999.0f;
}

namespace {

// The nine sample points of the surface fit lie on five distinct x and five distinct y: the
// centre plus or minus r and q r along each axis. kStep holds those multiples of r; sample k
// (0-based, storage order) is at (x0 + kStep[kXi[k]] r, y0 + kStep[kYi[k]] r).
constexpr double kQ = 0.7071067811865475;
constexpr double kStep[5] = {-1.0, -kQ, 0.0, kQ, 1.0};
constexpr int kXi[9] = {1, 2, 3, 0, 2, 4, 1, 2, 3};
constexpr int kYi[9] = {3, 4, 3, 2, 2, 2, 1, 0, 1};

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

// True when some sample of the circle of radius r around (x0, y0) lies beyond the grid's extent
// (the box of lower-left corners), where every getter gives nodata: the same sums and comparisons
// as sample_nine, on the axis points, whose offsets are the largest.
bool sample_outside(const GRID_HEADER& g, double x0, double y0, double r) {
  return x0 + kStep[0] * r < g.xmin || x0 + kStep[4] * r > g.xmax || y0 + kStep[0] * r < g.ymin ||
         y0 + kStep[4] * r > g.ymax;
}

// The radius tried after radius cs j while samples are missing: cs (trunc(cs j / cs) - 1), whose
// multiple of cs is returned. It is j - 1, or j - 2 where the rounded product divides back to just
// below j.
inline double next_multiple(double cs, double j) {
  return std::trunc((cs * j) / cs) - 1.0;
}

// Where the shrinking of a radius that leaves the grid may start. Every radius cs j whose samples
// leave the extent only shrinks further, so the loop's result depends only on the first radius of
// its sequence that keeps all nine samples on the extent (or drops below two cells). Returns the
// multiple j of cs at which to go on: the given `j` when it is near, else the smallest j above
// that radius through which every sequence from above passes (its successor's next step is
// exactly it), so the radii tried from there on are the ones the loop would try, whatever the
// starting radius. The cost no longer grows with the radius.
double shrink_start(const GRID_HEADER& g, double x0, double y0, double cs, double j) {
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

}  // namespace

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
  g.status = -1;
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
  g.status = 0;
  return true;
}

SurfaceFitPass::SurfaceFitPass(R4GRID_TYPE& g, float radius, unsigned wanted)
    : g_(g), radius_(radius), r_(radius), wanted_(wanted) {
  const double cs = g.cellsize;
  // The fast form needs the cells in memory and a circle to sample; else every cell takes fitSurface.
  if (g.onDisk || !g.exists() || !(r_ > 0.0) || !std::isfinite(r_) || !(cs > 0.0)) return;
  const size_t nc = static_cast<size_t>(g.ncols);
  place_columns(r_, byPosition_, columnInside_);
  // The same positions column by column, for the one-cell fit.
  columns_.resize(nc * 5);
  for (size_t c = 0; c < nc; ++c)
    for (size_t i = 0; i < 5; ++i) {
      const size_t at = i * nc + c;
      columns_[c * 5 + i] = {byPosition_.offset[at], byPosition_.fraction[at], byPosition_.edge[at] != 0,
                             byPosition_.corner[at] != 0};
    }
  edgeColumns_.assign(nc, EdgeAxis());
  fast_ = true;
}

void SurfaceFitPass::place_columns(double r, surface_detail::ColumnSamples& table,
                                   std::vector<unsigned char>& inside) const {
  const R4GRID_TYPE& g = g_;
  const double inverse = 1.0 / g.cellsize;
  const size_t nc = static_cast<size_t>(g.ncols);
  // Every entry is written below (a table placed again keeps its storage).
  inside.resize(nc);
  table.offset.resize(nc * 5);
  table.fraction.resize(nc * 5);
  table.edge.resize(nc * 5);
  table.corner.resize(nc * 5);
  table.run.resize(nc * 5);
  // The sample coordinates of a cell depend on its column (x) or its row (y) alone: each is placed
  // once, with the sums and the column and row rule of sample_nine, and kept with what the bilinear
  // rule of the interpolating getter needs of it.
  constexpr double kTiny = 2.2250738585072014e-307;
  for (int c = 1; c <= g.ncols; ++c) {
    double x0 = 0.0, y0 = 0.0;
    g.GetXY(c, 1, x0, y0);
    inside[static_cast<size_t>(c - 1)] = 1;
    for (int i = 0; i < 5; ++i) {
      AxisPosition p;
      const size_t at = static_cast<size_t>(i) * nc + static_cast<size_t>(c - 1);
      if (!column_in_extent(g, inverse, x0 + kStep[i] * r, p)) {
        // Off the extent: offset 0, on an edge (the fields of a sample not placed).
        inside[static_cast<size_t>(c - 1)] = 0;
        table.offset[at] = 0;
        table.fraction[at] = 0.0;
        table.edge[at] = 1;
        table.corner[at] = 0;
        continue;
      }
      table.offset[at] = p.cell - 1;
      table.fraction[at] = p.fraction;
      table.edge[at] = (p.cell == 1 || p.cell == g.ncols) ? 1 : 0;
      table.corner[at] = std::fabs(p.offset) < kTiny ? 1 : 0;
    }
  }
  for (size_t i = 0; i < 5; ++i) {
    // The last three columns of each position start no run of four.
    for (size_t c = nc >= 3 ? nc - 3 : 0; c < nc; ++c) table.run[i * nc + c] = 0;
    for (size_t c = 0; c + 3 < nc; ++c) {
      const size_t at = i * nc + c;
      std::uint16_t run = 1;
      for (size_t l = 0; l < 4; ++l) {
        if (!inside[c + l] || table.offset[at + l] != table.offset[at] + static_cast<std::int64_t>(l))
          run = 0;
        if (table.edge[at + l]) run |= static_cast<std::uint16_t>(0x110u << l);
        if (table.corner[at + l]) run |= static_cast<std::uint16_t>(0x100u << l);
      }
      table.run[at] = run;
    }
  }
}

void SurfaceFitPass::place_row(int row) {
  row_ = row;
  rowInside_ = true;
  const R4GRID_TYPE& g = g_;
  double x0 = 0.0, y0 = 0.0;
  g.GetXY(1, row, x0, y0);
  constexpr double kTiny = 2.2250738585072014e-307;
  const double inverse = 1.0 / g.cellsize;
  for (int j = 0; j < 5; ++j) {
    AxisPosition p;
    if (!row_in_extent(g, inverse, y0 + kStep[j] * r_, p)) {
      rowInside_ = false;
      return;
    }
    rowSamples_[j] = {static_cast<std::int64_t>(p.cell - 1) * g.ncols, p.fraction,
                      p.cell == 1 || p.cell == g.nrows, std::fabs(p.offset) < kTiny};
  }
}

namespace {

constexpr int kLanes = surface_detail::kFitLanes;

// Bcontour of kLanes cells at once. ring[k][l] is outer sample k (clockwise from north, ring[8]
// repeating ring[0]) of cell l, as rise over r from the centre.
//
// A cell's Bcontour is the float nearest the double kSin * S, S the sum (in sector order) of its
// falling sectors' terms u / sqrt(u^2 + v^2), u = h / kCos, v = w / kSin: three divisions and a
// square root a sector. In real arithmetic the term is t = h kSin / sqrt(h^2 kSin^2 + w^2 kCos^2),
// which the one-cell arithmetic computes within 5.01 units of roundoff (2^-53) of t; the sum of up
// to eight non-negative terms adds at most 7 units. The lanes compute t more cheaply, within E
// units (below), sum in any order (7 more), and so lie within 19 + E units of the one-cell sum.
// Every step from S to the float (a product and two roundings) is monotonic, so when the two ends
// of S (1 -+ margin) give the same float, the one-cell S gives that float too: the margin, 2^-44
// (512 units), is over fifteen times the largest distance. Where the ends differ (about one cell
// in a million), or the sum is not a positive finite number, the cell takes the one-cell
// arithmetic itself. The bounds need no underflow or overflow, and finite samples give none: a
// float sample difference over a float radius is 0 or between 2^-277 and 2^278 in magnitude, the
// half sum or difference of two such values 0 or above 2^-331, so every square, product and sum
// here is a normal double. A sample at infinity makes the sum NaN or leaves the sector out, as in
// the one-cell arithmetic. Whether a sector falls (h > 0) is decided on the one-cell h.
template <int N = kLanes>
[[gnu::noinline, gnu::cold]] float bcon_of_lane(const double (&ring)[9][N], int l) {
  double one[8];
  for (int k = 0; k < 8; ++k) one[k] = ring[k][l];
  return surface_detail::bcon_of_ring(one);
}

// Settles each lane's Bcontour from its approximate sum (and whether any sector fell), or takes
// the one-cell arithmetic where the margin does not settle it.
template <int N = kLanes>
inline void settle_bcon(const double (&ring)[9][N], const double (&sum)[N], const int (&counted)[N],
                        double margin, SurfaceFit* fit) {
  using surface_detail::kSin22;
  float bcon[N];
  int settled[N];
  for (int l = 0; l < N; ++l) {
    const double low = sum[l] - sum[l] * margin;
    const double high = sum[l] + sum[l] * margin;
    const float a = static_cast<float>(kSin22 * low);
    const float b = static_cast<float>(kSin22 * high);
    bcon[l] = counted[l] > 0 ? a : 1.0f;
    settled[l] = counted[l] == 0 || (a == b && sum[l] > 0.0);
  }
  for (int l = 0; l < N; ++l) fit[l].bcon = settled[l] ? bcon[l] : bcon_of_lane<N>(ring, l);
}

// The outer samples (storage order, NW ... SE) clockwise from north: N, NE, E, SE, S, SW, W, NW,
// and N again, so that sector k lies between ring samples k and k + 1.
constexpr int kRing[9] = {1, 2, 5, 8, 7, 6, 3, 0, 1};

// Bcontour lanes by one division and one square root a sector (E = 5.01 units, as above).
struct DividedBcon {
  static void run(const double (&ring)[9][kLanes], double margin, SurfaceFit* fit) {
    using surface_detail::kCos22;
    using surface_detail::kSin22;
    constexpr double kSin2 = kSin22 * kSin22;
    constexpr double kCos2 = kCos22 * kCos22;
    // Every sector's term is taken, packed, and those where the ground does not fall dropped.
    constexpr int kTerms = 8 * kLanes;
    double h[kTerms], w[kTerms], t[kTerms];
    for (int k = 0; k < 8; ++k)
      for (int l = 0; l < kLanes; ++l) {
        h[k * kLanes + l] = -(ring[k][l] + ring[k + 1][l]) / 2.0;
        w[k * kLanes + l] = (ring[k + 1][l] - ring[k][l]) / 2.0;
      }
    for (int m = 0; m < kTerms; ++m)
      t[m] = (h[m] * kSin22) / std::sqrt(h[m] * h[m] * kSin2 + w[m] * w[m] * kCos2);
    double sum[kLanes] = {};
    int counted[kLanes] = {};
    for (int k = 0; k < 8; ++k)
      for (int l = 0; l < kLanes; ++l) {
        const int m = k * kLanes + l;
        sum[l] += h[m] > 0.0 ? t[m] : 0.0;
        counted[l] |= h[m] > 0.0 ? 1 : 0;
      }
    settle_bcon(ring, sum, counted, margin, fit);
  }
};

// surface_detail::fit_samples over kLanes cells at once, lane by lane the same operations in the
// same order (so each lane's outputs are those fit_samples gives it; Bcontour as bcon_lanes
// explains), written as loops over the lanes that the compiler turns into packed arithmetic.
// Z[k][l] is sample k of lane l. No fused multiply-add (-ffp-contract=off) in any build.
template <typename Bcon>
inline void lanes_body(const double (&Z)[9][kLanes], double r, unsigned wanted, SurfaceFit* fit,
                       double margin) {
  double z[9][kLanes];
  for (int k = 0; k < 9; ++k)
    for (int l = 0; l < kLanes; ++l) z[k][l] = (Z[k][l] - Z[4][l]) / r;
  double G[kLanes], H[kLanes], P[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    G[l] = (z[5][l] - z[3][l]) / 2.0;
    H[l] = (z[1][l] - z[7][l]) / 2.0;
    P[l] = G[l] * G[l] + H[l] * H[l];
  }
  if (wanted & (kSurfacePlan | kSurfaceProfile)) {
    double plan[kLanes], profile[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      const double D = (z[3][l] + z[5][l]) / 2.0;
      const double E = (z[1][l] + z[7][l]) / 2.0;
      const double F = ((z[2][l] - z[0][l]) - z[8][l] + z[6][l]) / 2.0;
      const double g = G[l], h = H[l];
      // Both quotients are taken and the flat ones (P = 0) dropped, so the loop has no branch.
      const double pl = 2.0 * (D * h * h + E * g * g - F * g * h) / P[l];
      const double pr = -2.0 * (D * g * g + E * h * h + F * g * h) / P[l];
      plan[l] = P[l] > 0.0 ? pl : 0.0;
      profile[l] = P[l] > 0.0 ? pr : 0.0;
    }
    for (int l = 0; l < kLanes; ++l) {
      if (wanted & kSurfacePlan) fit[l].plan = static_cast<float>(plan[l]);
      if (wanted & kSurfaceProfile) fit[l].profile = static_cast<float>(profile[l]);
    }
  }
  if (wanted & (kSurfaceSlope | kSurfaceGradient)) {
    double d1[kLanes], d2[kLanes], slope[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      d1[l] = (z[8][l] - z[0][l]) / 2.0;
      d2[l] = (z[2][l] - z[6][l]) / 2.0;
      slope[l] = (std::sqrt(P[l]) + std::sqrt(d1[l] * d1[l] + d2[l] * d2[l])) / 2.0;
    }
    for (int l = 0; l < kLanes; ++l) {
      fit[l].G = G[l];
      fit[l].H = H[l];
      fit[l].d1 = d1[l];
      fit[l].d2 = d2[l];
      if (wanted & kSurfaceSlope) fit[l].slope = static_cast<float>(slope[l]);
    }
  }
  if (wanted & kSurfaceBcon) {
    double ring[9][kLanes];
    for (int k = 0; k < 9; ++k)
      for (int l = 0; l < kLanes; ++l) ring[k][l] = z[kRing[k]][l];
    Bcon::run(ring, margin, fit);
  }
}

[[gnu::flatten]] void fit_lanes_plain(const double (&Z)[9][kLanes], double r, unsigned wanted,
                                      SurfaceFit* fit, double margin) {
  lanes_body<DividedBcon>(Z, r, wanted, fit, margin);
}

#if defined(__x86_64__)
// The same body packed four doubles to a register (the same IEEE operations, no fused
// multiply-add).
[[gnu::target("avx2"), gnu::flatten]] void fit_lanes_avx2(const double (&Z)[9][kLanes], double r,
                                                          unsigned wanted, SurfaceFit* fit, double margin) {
  lanes_body<DividedBcon>(Z, r, wanted, fit, margin);
}
// Bcontour lanes eight sectors to a register (two sectors of the four cells), without a division
// or square root. The term is homogeneous in (h, w), so it is taken on the sector's sum s = a + b
// and difference d = b - a (-2h and 2w, exactly): t = -s / sqrt(s^2 + c d^2), c = (kCos / kSin)^2
// (the double nearest, within 1.5 units), so D = s^2 + c d^2 lies within 3 units. 1/sqrt(D) comes
// from the 14-bit reciprocal square root estimate and two Newton steps y' = y (3/2 - (D/2) y^2) of
// five rounded operations: within 2^-14, then 1.5 2^-28 + 4 units, then 4.5 units of 1/sqrt of the
// computed D; with D's 1.5 units and the product s y, E = 6.5 units. The lanes sum s y and negate.
// Sectors that do not fall (s < 0 is the one-cell h > 0) are masked out of the sums.
// Lanes 0-3 from `low` and 4-7 from `high`.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d join8(const double* low, const double* high) {
  return __builtin_shufflevector(_mm256_loadu_pd(low), _mm256_loadu_pd(high), 0, 1, 2, 3, 4, 5, 6, 7);
}

// Adds to `acc` the terms of the sectors between ring samples `a` and `b` that fall (marked in
// `fell`), eight lanes at once; on sloping ground none of them often falls, and nothing is computed.
[[gnu::target("avx512f"), gnu::always_inline]] inline void add_falling_terms(__m512d a, __m512d b,
                                                                             __m512d& acc, __mmask8& fell) {
  constexpr double kRatio =
      (surface_detail::kCos22 * surface_detail::kCos22) / (surface_detail::kSin22 * surface_detail::kSin22);
  const __m512d s = _mm512_add_pd(a, b);
  const __mmask8 falls = _mm512_cmp_pd_mask(s, _mm512_setzero_pd(), _CMP_LT_OQ);
  if (falls == 0) return;
  const __m512d d = _mm512_sub_pd(b, a);
  const __m512d D =
      _mm512_add_pd(_mm512_mul_pd(s, s), _mm512_mul_pd(_mm512_set1_pd(kRatio), _mm512_mul_pd(d, d)));
  const __m512d halfD = _mm512_mul_pd(_mm512_set1_pd(0.5), D);
  __m512d y = _mm512_maskz_rsqrt14_pd(falls, D);
  for (int step = 0; step < 2; ++step)
    y = _mm512_mul_pd(y, _mm512_sub_pd(_mm512_set1_pd(1.5), _mm512_mul_pd(halfD, _mm512_mul_pd(y, y))));
  acc = _mm512_mask_sub_pd(acc, falls, acc, _mm512_mul_pd(s, y));
  fell = static_cast<__mmask8>(fell | falls);
}

struct EstimatedBcon {
  [[gnu::target("avx512f"), gnu::noinline]] static void run(const double (&ring)[9][kLanes], double margin,
                                                            SurfaceFit* fit) {
    __m512d acc = _mm512_setzero_pd();
    __mmask8 fell = 0;
    // Two sectors of the four cells to a register, loaded a sector row at a time, as the caller
    // stored them (a wider load of two stores waits for both to reach memory).
    for (int k = 0; k < 8; k += 2)
      add_falling_terms(join8(ring[k], ring[k + 1]), join8(ring[k + 1], ring[k + 2]), acc, fell);
    double halves[2 * kLanes];
    _mm512_storeu_pd(halves, acc);
    double sum[kLanes];
    for (int l = 0; l < kLanes; ++l) sum[l] = halves[l] + halves[l + kLanes];
    int counted[kLanes];
    for (int l = 0; l < kLanes; ++l) counted[l] = ((fell >> l) | (fell >> (l + kLanes))) & 1;
    settle_bcon(ring, sum, counted, margin, fit);
  }
};

// The AVX2 body with the Bcontour lanes above (a call of their own: the rest of the body runs no
// faster in AVX-512 code).
[[gnu::target("avx2"), gnu::flatten]] void fit_lanes_avx512(const double (&Z)[9][kLanes], double r,
                                                            unsigned wanted, SurfaceFit* fit, double margin) {
  lanes_body<EstimatedBcon>(Z, r, wanted, fit, margin);
}

// Bcontour of two neighbouring groups of four lanes (samples as lanes_body takes them), one sector
// of all eight cells to a register: EstimatedBcon's terms, summed sector after sector (the order
// the bound leaves free), settled as there.
[[gnu::target("avx512f"), gnu::noinline]] void bcon8_avx512(const double (&low)[9][kLanes],
                                                            const double (&high)[9][kLanes], double r,
                                                            double margin, SurfaceFit* fit) {
  constexpr int kEight = 2 * kLanes;
  const __m512d radius = _mm512_set1_pd(r);
  const __m512d centre = join8(low[4], high[4]);
  alignas(64) double ring[9][kEight];
  for (int k = 0; k < 8; ++k)
    _mm512_store_pd(ring[k],
                    _mm512_div_pd(_mm512_sub_pd(join8(low[kRing[k]], high[kRing[k]]), centre), radius));
  _mm512_store_pd(ring[8], _mm512_load_pd(ring[0]));
  __m512d acc = _mm512_setzero_pd();
  __mmask8 fell = 0;
  for (int k = 0; k < 8; ++k)
    add_falling_terms(_mm512_load_pd(ring[k]), _mm512_load_pd(ring[k + 1]), acc, fell);
  double sum[kEight];
  _mm512_storeu_pd(sum, acc);
  int counted[kEight];
  for (int l = 0; l < kEight; ++l) counted[l] = (fell >> l) & 1;
  settle_bcon<kEight>(ring, sum, counted, margin, fit);
}
#endif

// The nine samples of kLanes neighbouring cells (columns col0 + l of the row placed by `ry`):
// sample k at column position kGatherColumn[k] and row position kGatherRow[k] (NW, N, NE, W,
// centre, E, SW, S, SE), each the value sample_at gives.
constexpr int kGatherColumn[9] = {1, 2, 3, 0, 2, 4, 1, 2, 3};
constexpr int kGatherRow[9] = {3, 4, 3, 2, 2, 2, 1, 0, 1};

struct GatherInput {
  const float* cells;
  std::int64_t ncols;
  float nodata;
  const surface_detail::ColumnSamples* columns;
  const surface_detail::AxisSample* rows;
  std::int64_t col0;  // 0-based column of lane 0
};

// Both gathers return the lanes whose nine samples are all present (above nodata), bit l for lane l.
unsigned gather_plain(const GatherInput& in, double (&Z)[9][kLanes]) {
  const size_t nc = static_cast<size_t>(in.ncols);
  const double n = in.nodata;
  unsigned complete = (1u << kLanes) - 1u;
  for (int k = 0; k < 9; ++k)
    for (int l = 0; l < kLanes; ++l) {
      const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0 + l);
      const surface_detail::AxisSample c{in.columns->offset[at], in.columns->fraction[at],
                                         in.columns->edge[at] != 0, in.columns->corner[at] != 0};
      Z[k][l] = surface_detail::sample_at(in.cells, in.ncols, in.nodata, c, in.rows[kGatherRow[k]]);
      if (!(Z[k][l] > n)) complete &= ~(1u << l);
    }
  return complete;
}

#if defined(__x86_64__)
// gather_plain four lanes to a register: the bilinear sum in the same IEEE double operations in
// the same order (no fused multiply-add), the nodata and edge rules as selections. Lanes whose
// value is their own cell's (edge or corner) read only that cell.
// sample_at's value in four lanes whose point is not on an edge or corner cell: the bilinear sum
// of the cell (P), its eastern (E), northern (N) and north-eastern (NE) neighbours, or, where one
// of them is nodata, the cell's own value when present, else nodata.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 bilinear4(__m128 P, __m128 E, __m128 N, __m128 NE,
                                                                    __m128 nodata, const double* fractionX,
                                                                    double fractionY) {
  const __m256d one = _mm256_set1_pd(1.0);
  // std::min(a, b) is (b < a) ? b : a, which is minps with the operands the other way round.
  const __m128 least = _mm_min_ps(_mm_min_ps(NE, N), _mm_min_ps(E, P));
  const __m128 missing = _mm_cmpge_ps(nodata, least);
  const __m128 present = _mm_blendv_ps(nodata, P, _mm_cmpgt_ps(P, nodata));
  const __m256d fx = _mm256_loadu_pd(fractionX);
  const __m256d fy = _mm256_set1_pd(fractionY);
  const __m256d gx = _mm256_sub_pd(one, fx);
  const __m256d gy = _mm256_sub_pd(one, fy);
  __m256d v = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(P), gx), gy);
  v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(E), fx), gy));
  v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(N), gx), fy));
  v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(NE), fx), fy));
  return _mm_blendv_ps(_mm256_cvtpd_ps(v), present, missing);
}

// Stores four samples and and-s into `present` where they are present (above `nodataWide`).
[[gnu::target("avx2"), gnu::always_inline]] inline void keep_sample(double* z, __m256d& present,
                                                                    __m256d nodataWide, __m256d value) {
  _mm256_storeu_pd(z, value);
  present = _mm256_and_pd(present, _mm256_cmp_pd(value, nodataWide, _CMP_GT_OQ));
}

[[gnu::target("avx2")]] unsigned gather_avx2(const GatherInput& in, double (&Z)[9][kLanes]) {
  static_assert(kLanes == 4);
  const size_t nc = static_cast<size_t>(in.ncols);
  const __m128 nodata = _mm_set1_ps(in.nodata);
  // A sample is present where its double is above the nodata value (false for NaN), as
  // `Z > nodata` in double; the lanes' results are and-ed over the nine samples.
  const __m256d nodataWide = _mm256_set1_pd(static_cast<double>(in.nodata));
  __m256d present = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
#pragma GCC unroll 9
  for (int k = 0; k < 9; ++k) {
    const surface_detail::AxisSample& r = in.rows[kGatherRow[k]];
    const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0);
    // Samples in four neighbouring cells load as rows of four: the cells themselves where each
    // takes its own cell's value, the cells and their neighbours where none does.
    const unsigned run = in.columns->run[at];
    const unsigned wholeBits = r.edge ? 0xFu : (r.corner ? (run >> 8) & 0xFu : (run >> 4) & 0xFu);
    if ((run & 1u) != 0 && (wholeBits == 0xFu || wholeBits == 0u)) {
      const float* cell = in.cells + r.offset + in.columns->offset[at];
      const __m128 P = _mm_loadu_ps(cell);
      if (wholeBits == 0xFu) {
        keep_sample(Z[k], present, nodataWide, _mm256_cvtps_pd(P));
        continue;
      }
      const __m128 E = _mm_loadu_ps(cell + 1);
      const __m128 N = _mm_loadu_ps(cell - in.ncols);
      const __m128 NE = _mm_loadu_ps(cell - in.ncols + 1);
      keep_sample(Z[k], present, nodataWide,
                  _mm256_cvtps_pd(bilinear4(P, E, N, NE, nodata, &in.columns->fraction[at], r.fraction)));
      continue;
    }
    const std::int64_t* offset = &in.columns->offset[at];
    const unsigned char* edge = &in.columns->edge[at];
    const unsigned char* corner = &in.columns->corner[at];
    const float* row = in.cells + r.offset;
    const std::int64_t up = in.ncols;
    bool whole[kLanes];
    float p[kLanes], e[kLanes], n[kLanes], ne[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      whole[l] = (corner[l] != 0 && r.corner) || edge[l] != 0 || r.edge;
      const std::int64_t i = offset[l];
      const std::int64_t east = whole[l] ? 0 : 1;
      const std::int64_t north = whole[l] ? 0 : up;
      p[l] = row[i];
      e[l] = row[i + east];
      n[l] = row[i - north];
      ne[l] = row[i - north + east];
    }
    const __m128 P = _mm_setr_ps(p[0], p[1], p[2], p[3]);
    const __m128 E = _mm_setr_ps(e[0], e[1], e[2], e[3]);
    const __m128 N = _mm_setr_ps(n[0], n[1], n[2], n[3]);
    const __m128 NE = _mm_setr_ps(ne[0], ne[1], ne[2], ne[3]);
    const __m128i wholeMask = _mm_setr_epi32(-static_cast<int>(whole[0]), -static_cast<int>(whole[1]),
                                             -static_cast<int>(whole[2]), -static_cast<int>(whole[3]));
    __m128 value = bilinear4(P, E, N, NE, nodata, &in.columns->fraction[at], r.fraction);
    value = _mm_blendv_ps(value, P, _mm_castsi128_ps(wholeMask));
    keep_sample(Z[k], present, nodataWide, _mm256_cvtps_pd(value));
  }
  return static_cast<unsigned>(_mm256_movemask_pd(present));
}
#endif

#if defined(__x86_64__)
// The gather of two neighbouring groups of four lanes at once, eight lanes to a register, where
// every sample of the eight lies in eight neighbouring cells and either takes each cell's own
// value (edge or corner) in all eight or in none (the cells of the grid's inner part); false,
// with nothing stored, elsewhere. The values are gather_avx2's: the same selections and the same
// IEEE double operations in the same order (no fused multiply-add; the conversions and the
// extraction in their zero-masked forms with every lane kept). Lanes 0-3 land in `low`,
// 4-7 in `high`; bit l of `complete` is set where the nine samples of lane l are all present.
[[gnu::target("avx512f,avx512vl")]] bool gather8_avx512(const GatherInput& in, double (&low)[9][kLanes],
                                                        double (&high)[9][kLanes], unsigned& complete) {
  static_assert(kLanes == 4);
  const size_t nc = static_cast<size_t>(in.ncols);
  const surface_detail::ColumnSamples& columns = *in.columns;
  const float* first[9];
  bool whole[9];
#pragma GCC unroll 9
  for (int k = 0; k < 9; ++k) {
    const surface_detail::AxisSample& r = in.rows[kGatherRow[k]];
    const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0);
    const unsigned run0 = columns.run[at];
    const unsigned run1 = columns.run[at + kLanes];
    if ((run0 & run1 & 1u) == 0 || columns.offset[at + kLanes] != columns.offset[at] + kLanes) return false;
    const unsigned shift = r.corner ? 8u : 4u;
    const unsigned bits = r.edge ? 0xFFu : ((run0 >> shift) & 0xFu) | (((run1 >> shift) & 0xFu) << 4);
    if (bits != 0xFFu && bits != 0u) return false;
    whole[k] = bits == 0xFFu;
    first[k] = in.cells + r.offset + columns.offset[at];
  }
  const __m256 nodata = _mm256_set1_ps(in.nodata);
  const __m512d nodataWide = _mm512_set1_pd(static_cast<double>(in.nodata));
  const __m512d one = _mm512_set1_pd(1.0);
  __mmask8 present = 0xFF;
#pragma GCC unroll 9
  for (int k = 0; k < 9; ++k) {
    const float* cell = first[k];
    const __m256 P = _mm256_loadu_ps(cell);
    __m512d z;
    if (whole[k]) {
      z = _mm512_maskz_cvtps_pd(0xFF, P);
    } else {
      const __m256 E = _mm256_loadu_ps(cell + 1);
      const __m256 N = _mm256_loadu_ps(cell - in.ncols);
      const __m256 NE = _mm256_loadu_ps(cell - in.ncols + 1);
      // std::min(a, b) is (b < a) ? b : a, which is minps with the operands the other way round.
      const __m256 least = _mm256_min_ps(_mm256_min_ps(NE, N), _mm256_min_ps(E, P));
      const __m256 missing = _mm256_cmp_ps(nodata, least, _CMP_GE_OQ);
      const __m256 own = _mm256_blendv_ps(nodata, P, _mm256_cmp_ps(P, nodata, _CMP_GT_OQ));
      const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0);
      const __m512d fx = _mm512_loadu_pd(&columns.fraction[at]);
      const __m512d fy = _mm512_set1_pd(in.rows[kGatherRow[k]].fraction);
      const __m512d gx = _mm512_sub_pd(one, fx);
      const __m512d gy = _mm512_sub_pd(one, fy);
      __m512d v = _mm512_mul_pd(_mm512_mul_pd(_mm512_maskz_cvtps_pd(0xFF, P), gx), gy);
      v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(_mm512_maskz_cvtps_pd(0xFF, E), fx), gy));
      v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(_mm512_maskz_cvtps_pd(0xFF, N), gx), fy));
      v = _mm512_add_pd(v, _mm512_mul_pd(_mm512_mul_pd(_mm512_maskz_cvtps_pd(0xFF, NE), fx), fy));
      z = _mm512_maskz_cvtps_pd(0xFF, _mm256_blendv_ps(_mm512_maskz_cvtpd_ps(0xFF, v), own, missing));
    }
    _mm256_storeu_pd(low[k], _mm512_maskz_extractf64x4_pd(0xF, z, 0));
    _mm256_storeu_pd(high[k], _mm512_maskz_extractf64x4_pd(0xF, z, 1));
    present = static_cast<__mmask8>(present & _mm512_cmp_pd_mask(z, nodataWide, _CMP_GT_OQ));
  }
  complete = present;
  return true;
}
#endif

using GatherFn = unsigned (*)(const GatherInput&, double (&)[9][kLanes]);

// The gather for this processor: the packed form where it runs AVX2 (both give the same values).
GatherFn chosen_gather() {
#if defined(__x86_64__)
  static const GatherFn fn = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? gather_avx2 : gather_plain;
  }();
  return fn;
#else
  return gather_plain;
#endif
}

using LanesFn = void (*)(const double (&)[9][kLanes], double, unsigned, SurfaceFit*, double);

bool available(surface_detail::LaneBuild build) {
  using surface_detail::LaneBuild;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (build == LaneBuild::Avx512) return __builtin_cpu_supports("avx512f");
  if (build == LaneBuild::Avx2) return __builtin_cpu_supports("avx2");
#endif
  return build == LaneBuild::Plain;
}

LanesFn lanes_of(surface_detail::LaneBuild build) {
  using surface_detail::LaneBuild;
#if defined(__x86_64__)
  if (build == LaneBuild::Avx512) return fit_lanes_avx512;
  if (build == LaneBuild::Avx2) return fit_lanes_avx2;
#endif
  return fit_lanes_plain;
}

// The build for this processor, chosen at the first call: the widest it runs where Bcontour is
// asked for; the AVX-512 build differs from the AVX2 one only there.
LanesFn chosen_lanes(unsigned wanted) {
  using surface_detail::LaneBuild;
  static const LanesFn vector =
      available(LaneBuild::Avx2) ? lanes_of(LaneBuild::Avx2) : lanes_of(LaneBuild::Plain);
  static const LanesFn wide = available(LaneBuild::Avx512) ? lanes_of(LaneBuild::Avx512) : vector;
  return (wanted & kSurfaceBcon) ? wide : vector;
}

}  // namespace

bool surface_detail::lane_build_available(LaneBuild build) {
  return available(build);
}

void surface_detail::fit_lanes(LaneBuild build, const double (&Z)[9][kFitLanes], double r, unsigned wanted,
                               SurfaceFit* fit, double margin) {
  if (available(build)) lanes_of(build)(Z, r, wanted, fit, margin);
}

unsigned SurfaceFitPass::fit4(int col, int row, SurfaceFit fits[kLanes]) {
  // Lanes the fast form cannot take are fitted one by one afterwards, in order.
  unsigned fast = 0;
  double Z[9][kLanes];
  if (fast_ && row_inside(row)) {
    const float nodata = g_.nodata;
    const float* cells = g_.cells.data();
    const std::int64_t nc = g_.ncols;
    const surface_detail::AxisSample* ry = rowSamples_;
    const float* centre = cells + flat_index(g_, col, row);
    const unsigned complete =
        chosen_gather()({cells, nc, nodata, &byPosition_, ry, static_cast<std::int64_t>(col - 1)}, Z);
    for (int l = 0; l < kLanes; ++l) {
      const int c = col + l;
      if (!columnInside_[static_cast<size_t>(c - 1)] || centre[l] == nodata) {
        for (int k = 0; k < 9; ++k) Z[k][l] = 0.0;
        continue;
      }
      if (complete & (1u << l)) fast |= 1u << l;
    }
    if (fast != 0) chosen_lanes(wanted_)(Z, r_, wanted_, fits, surface_detail::kBconMargin);
  }
  return fit_the_rest(col, row, kLanes, fast, fits);
}

unsigned SurfaceFitPass::fit_the_rest(int col, int row, int lanes, unsigned fast, SurfaceFit fits[]) {
  unsigned fitted = fast;
  for (int l = 0; l < lanes; ++l) {
    if (fast & (1u << l)) continue;
    fits[l] = SurfaceFit();
    if (fit_other(col + l, row, fits[l])) fitted |= 1u << l;
  }
  // The status of the last cell, as one call a cell in order leaves it.
  if (fast & (1u << (lanes - 1))) g_.status = 0;
  return fitted;
}

unsigned SurfaceFitPass::fit8(int col, int row, SurfaceFit fits[2 * kLanes]) {
#if defined(__x86_64__)
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }();
  if (wide && fast_ && row_inside(row)) {
    unsigned fast = 0;
    if (fit8_lanes(col, row, byPosition_, rowSamples_, columnInside_, r_, false, fits, fast))
      return fit_the_rest(col, row, 2 * kLanes, fast, fits);
  }
  unsigned fitted = 0;
  if (wide && fast_ && !row_inside(row) && fit8_near_edge(col, row, fits, fitted)) return fitted;
#endif
  const unsigned first = fit4(col, row, fits);
  return first | (fit4(col + kLanes, row, fits + kLanes) << kLanes);
}

#if defined(__x86_64__)
bool SurfaceFitPass::fit8_near_edge(int col, int row, SurfaceFit fits[2 * kLanes], unsigned& fitted) {
  // Eight cells of a row whose circles leave the grid's extent through its top or bottom alone
  // shrink to one radius; they are fitted together where it is the same for all eight, from the
  // positions of every column at that radius (placed once for the row), as fit_near_edge fits them
  // one by one.
  for (int l = 0; l < 2 * kLanes; ++l)
    if (!columnInside_[static_cast<size_t>(col + l - 1)]) return false;
  double r = 0.0;
  if (!edge_radius(col, row, r)) return false;
  for (int l = 1; l < 2 * kLanes; ++l) {
    double other = 0.0;
    if (!edge_radius(col + l, row, other) || !(other == r)) return false;
  }
  const EdgeAxis& rowAxis = edge_row(row, r);
  if (!rowAxis.inside) return false;
  if (edgeTableRow_ != row) {
    if (!(edgeTableRadius_ == r)) place_columns(r, edgeByPosition_, edgeInside_);
    edgeTableRow_ = row;
    edgeTableRadius_ = r;
  } else if (!(edgeTableRadius_ == r)) {
    return false;  // one table a row: a second radius in the row is left to the cells one by one
  }
  unsigned fast = 0;
  if (!fit8_lanes(col, row, edgeByPosition_, rowAxis.samples, edgeInside_, r, true, fits, fast)) return false;
  fitted = fit_the_rest(col, row, 2 * kLanes, fast, fits);
  return true;
}

bool SurfaceFitPass::fit8_lanes(int col, int row, const surface_detail::ColumnSamples& columns,
                                const surface_detail::AxisSample* rows,
                                const std::vector<unsigned char>& inside, double r, bool reset,
                                SurfaceFit fits[2 * kLanes], unsigned& fast) {
  const float nodata = g_.nodata;
  const float* cells = g_.cells.data();
  const float* centre = cells + flat_index(g_, col, row);
  double low[9][kLanes], high[9][kLanes];
  unsigned complete = 0;
  if (!gather8_avx512({cells, g_.ncols, nodata, &columns, rows, static_cast<std::int64_t>(col - 1)}, low,
                      high, complete))
    return false;
  fast = 0;
  for (int l = 0; l < 2 * kLanes; ++l) {
    if (!inside[static_cast<size_t>(col + l - 1)] || centre[l] == nodata) {
      double(&Z)[9][kLanes] = l < kLanes ? low : high;
      for (int k = 0; k < 9; ++k) Z[k][l % kLanes] = 0.0;
      continue;
    }
    if (complete & (1u << l)) fast |= 1u << l;
    if (reset) fits[l] = SurfaceFit();
  }
  // Bcontour takes the eight lanes at once; the other outputs go four at a time.
  const unsigned rest = wanted_ & ~kSurfaceBcon;
  if (rest != 0) {
    const auto lanes = chosen_lanes(rest);
    if ((fast & 0xFu) != 0) lanes(low, r, rest, fits, surface_detail::kBconMargin);
    if ((fast & 0xF0u) != 0) lanes(high, r, rest, fits + kLanes, surface_detail::kBconMargin);
  }
  if ((wanted_ & kSurfaceBcon) != 0 && fast != 0)
    bcon8_avx512(low, high, r, surface_detail::kBconMargin, fits);
  return true;
}
#endif

bool SurfaceFitPass::edge_radius(int col, int row, double& r) const {
  // The radii fitSurface tries while its circle leaves the extent, where it only shrinks them.
  const R4GRID_TYPE& g = g_;
  const double cs = g.cellsize;
  double x0 = 0.0, y0 = 0.0;
  g.GetXY(col, row, x0, y0);
  r = r_;
  bool shrunk = false;
  while (r >= 2.0 * cs && sample_outside(g, x0, y0, r)) r = shrink_step(g, x0, y0, cs, r, shrunk);
  // Radii below two cells (samples completed by reflection) and circles the pass's own radius
  // already fits take fitSurface.
  return shrunk && r >= 2.0 * cs;
}

const SurfaceFitPass::EdgeAxis& SurfaceFitPass::edge_row(int row, double r) {
  if (edgeRow_ != row) {
    edgeRow_ = row;
    edgeRows_.clear();
  }
  for (const EdgeAxis& a : edgeRows_)
    if (a.radius == r) return a;
  double x0 = 0.0, y0 = 0.0;
  g_.GetXY(1, row, x0, y0);
  EdgeAxis a;
  a.radius = r;
  a.inside = place_axis(y0, r, 1.0 / g_.cellsize, false, a.samples);
  edgeRows_.push_back(a);
  return edgeRows_.back();
}

bool SurfaceFitPass::fit_near_edge(int col, int row, SurfaceFit& fit) {
  const R4GRID_TYPE& g = g_;
  double r = 0.0;
  if (!edge_radius(col, row, r)) return fit_by_fit_surface(col, row, fit);
  // The sample positions at that radius: those of the column kept for the radius last used there,
  // those of the row for each radius met in the row.
  EdgeAxis& column = edgeColumns_[static_cast<size_t>(col - 1)];
  if (!(column.radius == r)) {
    double x0 = 0.0, y0 = 0.0;
    g.GetXY(col, row, x0, y0);
    column.radius = r;
    column.inside = place_axis(x0, r, 1.0 / g.cellsize, true, column.samples);
  }
  const EdgeAxis* rowAxis = &edge_row(row, r);
  if (!column.inside || !rowAxis->inside) return fit_by_fit_surface(col, row, fit);
  // The nine samples as sample_nine takes them from these positions; any missing one (a nodata
  // cell near by) sends the cell to fitSurface, which goes on shrinking.
  const float nodata = g.nodata;
  const double n = nodata;
  double Z[9];
  bool complete = true;
  for (int k = 0; k < 9; ++k) {
    Z[k] = surface_detail::sample_at(g.cells.data(), g.ncols, nodata, column.samples[kXi[k]],
                                     rowAxis->samples[kYi[k]]);
    complete &= Z[k] > n;
  }
  if (!complete) return fit_by_fit_surface(col, row, fit);
  surface_detail::fit_samples(Z, r, wanted_, fit);
  g_.status = 0;
  return true;
}

bool SurfaceFitPass::place_axis(double origin, double r, double inverse, bool columns,
                                surface_detail::AxisSample (&samples)[5]) const {
  const R4GRID_TYPE& g = g_;
  constexpr double kTiny = 2.2250738585072014e-307;
  for (int i = 0; i < 5; ++i) {
    AxisPosition p;
    const double at = origin + kStep[i] * r;
    if (columns) {
      if (!column_in_extent(g, inverse, at, p)) return false;
      samples[i] = {p.cell - 1, p.fraction, p.cell == 1 || p.cell == g.ncols, std::fabs(p.offset) < kTiny};
    } else {
      if (!row_in_extent(g, inverse, at, p)) return false;
      samples[i] = {static_cast<std::int64_t>(p.cell - 1) * g.ncols, p.fraction,
                    p.cell == 1 || p.cell == g.nrows, std::fabs(p.offset) < kTiny};
    }
  }
  return true;
}

bool SurfaceFitPass::fit_by_fit_surface(int col, int row, SurfaceFit& fit) {
  return fitSurface(g_, radius_, std::nullopt, std::nullopt, col, row, fit);
}

void surfaceMetricsZTC(R4GRID_TYPE& g, float radius, std::optional<double> x, std::optional<double> y,
                       std::optional<int> col, std::optional<int> row, float* slope, float* plan,
                       float* profile, float* bcon) {
  SurfaceFit fit;
  fitSurface(g, radius, x, y, col, row, fit);  // an unfitted surface keeps the -9999.0 outputs
  if (slope) *slope = fit.slope;
  if (plan) *plan = fit.plan;
  if (profile) *profile = fit.profile;
  if (bcon) *bcon = fit.bcon;
}

}  // namespace kestrand
