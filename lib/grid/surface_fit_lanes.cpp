// The surface fit's arithmetic over lanes: fit_samples four cells at a time in a plain form the
// compiler packs, the same body built for AVX2, and Bcontour by reciprocal square root estimates
// in AVX-512, four or eight cells at a time; each settles a cell's Bcontour within a margin or
// takes the one-cell arithmetic. The build is chosen for the processor once.
#include "grid/surface_fit_lanes.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrand {

using surface_detail::LanesFn;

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

#endif

}  // namespace

#if defined(__x86_64__)
// Bcontour of two neighbouring groups of four lanes (samples as lanes_body takes them), one sector
// of all eight cells to a register: EstimatedBcon's terms, summed sector after sector (the order
// the bound leaves free), settled as there.
[[gnu::target("avx512f"), gnu::noinline]] void surface_detail::bcon8_avx512(const double (&low)[9][kLanes],
                                                                            const double (&high)[9][kLanes],
                                                                            double r, double margin,
                                                                            SurfaceFit* fit) {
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

namespace {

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

}  // namespace

bool surface_detail::lane_build_available(LaneBuild build) {
  return available(build);
}

void surface_detail::fit_lanes(LaneBuild build, const double (&Z)[9][kFitLanes], double r, unsigned wanted,
                               SurfaceFit* fit, double margin) {
  if (available(build)) lanes_of(build)(Z, r, wanted, fit, margin);
}
LanesFn surface_detail::chosen_lanes(unsigned wanted) {
  using surface_detail::LaneBuild;
  static const LanesFn vector =
      available(LaneBuild::Avx2) ? lanes_of(LaneBuild::Avx2) : lanes_of(LaneBuild::Plain);
  static const LanesFn wide = available(LaneBuild::Avx512) ? lanes_of(LaneBuild::Avx512) : vector;
  return (wanted & kSurfaceBcon) ? wide : vector;
}

}  // namespace kestrand
