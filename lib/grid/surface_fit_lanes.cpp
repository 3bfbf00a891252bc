// The surface fit's arithmetic over lanes, written once on Highway and compiled for every target
// of the processor family (this file is included once a target by foreach_target.h):
// fit_samples over four cells at once, and Bcontour over eight. Every lane takes fit_samples'
// IEEE double operations in its order (no fused multiply-add), so each output is the one-cell
// fit's bit for bit; Bcontour is settled within a margin of a cheaper sum, or by the one-cell
// arithmetic where the margin does not settle it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "grid/surface_fit_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <cstdint>

#include "grid/surface_fit_lanes.h"
#include "platform/simd_targets.h"

// What every target shares, once.
#ifndef KESTRAND_SURFACE_FIT_LANES_ONCE
#define KESTRAND_SURFACE_FIT_LANES_ONCE
namespace kestrand::surface_detail {

// Bcontour of kLanes cells at once. ring[k][l] is outer sample k (clockwise from north, ring[8]
// repeating ring[0]) of cell l, as rise over r from the centre.
//
// A cell's Bcontour is the float nearest the double kSin * S, S the sum (in sector order) of its
// falling sectors' terms u / sqrt(u^2 + v^2), u = h / kCos, v = w / kSin: three divisions and a
// square root a sector. In real arithmetic the term is t = h kSin / sqrt(h^2 kSin^2 + w^2 kCos^2),
// which the one-cell arithmetic computes within 5.01 units of roundoff (2^-53) of t; the sum of up
// to eight non-negative terms adds at most 7 units. The lanes compute t in that form, with one
// division and one square root (within E = 5.01 units), sum in sector order (7 more), and so lie
// within 19 + E units of the one-cell sum.
// Every step from S to the float (a product and two roundings) is monotonic, so when the two ends
// of S (1 -+ margin) give the same float, the one-cell S gives that float too: the margin, 2^-44
// (512 units), is over fifteen times the largest distance. Where the ends differ (about one cell
// in a million), or the sum is not a positive finite number, the cell takes the one-cell
// arithmetic itself. The bounds need no underflow or overflow, and finite samples give none: a
// float sample difference over a float radius is 0 or between 2^-277 and 2^278 in magnitude, the
// half sum or difference of two such values 0 or above 2^-331, so every square, product and sum
// here is a normal double. A sample at infinity makes the sum NaN or leaves the sector out, as in
// the one-cell arithmetic. Whether a sector falls (h > 0) is decided on the one-cell h.
template <int N>
[[gnu::noinline, gnu::cold]] float bcon_of_lane(const double (&ring)[9][N], int l) {
  double one[8];
  for (int k = 0; k < 8; ++k) one[k] = ring[k][l];
  return bcon_of_ring(one);
}

// Settles each lane's Bcontour from its approximate sum (and whether any sector fell), or takes
// the one-cell arithmetic where the margin does not settle it.
template <int N>
inline void settle_bcon(const double (&ring)[9][N], const double (&sum)[N], const int (&counted)[N],
                        double margin, SurfaceFit* fit) {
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

}  // namespace kestrand::surface_detail
#endif  // KESTRAND_SURFACE_FIT_LANES_ONCE

HWY_BEFORE_NAMESPACE();
namespace kestrand::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using surface_detail::kCos22;
using surface_detail::kFitLanes;
using surface_detail::kRing;
using surface_detail::kSin22;

// Adds to each lane's sum the terms of its falling sectors (h > 0, h = -(a + b) / 2 as the
// one-cell arithmetic takes it), t = (h kSin) / sqrt(h^2 kSin^2 + w^2 kCos^2), w = (b - a) / 2,
// sector after sector; `fell` marks the lanes where one fell. A sector that falls for no lane
// (often, on sloping ground) costs no division.
template <class D>
void add_falling_terms(D d, const double* const* ring, size_t o, hn::Vec<D>& sum, hn::Mask<D>& fell) {
  constexpr double kSin2 = kSin22 * kSin22;
  constexpr double kCos2 = kCos22 * kCos22;
  const auto two = hn::Set(d, 2.0);
  const auto zero = hn::Zero(d);
  for (int k = 0; k < 8; ++k) {
    const auto a = hn::LoadU(d, ring[k] + o);
    const auto b = hn::LoadU(d, ring[k + 1] + o);
    const auto h = hn::Div(hn::Neg(hn::Add(a, b)), two);
    const auto falls = hn::Gt(h, zero);
    if (hn::AllFalse(d, falls)) continue;
    const auto w = hn::Div(hn::Sub(b, a), two);
    const auto root = hn::Sqrt(
        hn::Add(hn::Mul(hn::Mul(h, h), hn::Set(d, kSin2)), hn::Mul(hn::Mul(w, w), hn::Set(d, kCos2))));
    const auto t = hn::Div(hn::Mul(h, hn::Set(d, kSin22)), root);
    sum = hn::Add(sum, hn::IfThenElseZero(falls, t));
    fell = hn::Or(fell, falls);
  }
}

// Bcontour of kCells lanes: ring[k][l] is ring sample k of lane l (ring[8] repeating ring[0]), as
// rise over r from the centre.
template <int kCells>
void bcon_of_lanes(const double (&ring)[9][kCells], double margin, SurfaceFit* fit) {
  const hn::CappedTag<double, kCells> d;
  const double* rows[9];
  for (int k = 0; k < 9; ++k) rows[k] = ring[k];
  double sum[kCells];
  int counted[kCells];
  for (size_t o = 0; o < static_cast<size_t>(kCells); o += hn::Lanes(d)) {
    auto total = hn::Zero(d);
    auto fell = hn::Lt(total, total);
    add_falling_terms(d, rows, o, total, fell);
    hn::StoreU(total, d, sum + o);
    std::uint8_t bits[8] = {};
    hn::StoreMaskBits(d, fell, bits);
    for (size_t l = 0; l < hn::Lanes(d); ++l) counted[o + l] = (bits[l / 8] >> (l % 8)) & 1;
  }
  surface_detail::settle_bcon<kCells>(ring, sum, counted, margin, fit);
}

// fit_samples over kFitLanes cells at once, lane by lane the same operations in the same order
// (so each lane's outputs are those fit_samples gives it; Bcontour as bcon_of_lanes takes it).
// Z[k][l] is sample k of lane l.
void fit_lanes4(const double (&Z)[9][kFitLanes], double r, unsigned wanted, SurfaceFit* fit, double margin) {
  const hn::CappedTag<double, kFitLanes> d;
  const auto radius = hn::Set(d, r);
  const auto two = hn::Set(d, 2.0);
  const auto zero = hn::Zero(d);
  alignas(32) double G[kFitLanes], H[kFitLanes], plan[kFitLanes], profile[kFitLanes], d1[kFitLanes],
      d2[kFitLanes], slope[kFitLanes];
  alignas(32) double ring[9][kFitLanes];
  for (size_t o = 0; o < static_cast<size_t>(kFitLanes); o += hn::Lanes(d)) {
    const auto centre = hn::LoadU(d, Z[4] + o);
    const auto sample = [&](int k) { return hn::Div(hn::Sub(hn::LoadU(d, Z[k] + o), centre), radius); };
    const auto z0 = sample(0), z1 = sample(1), z2 = sample(2), z3 = sample(3);
    const auto z5 = sample(5), z6 = sample(6), z7 = sample(7), z8 = sample(8);
    const auto g = hn::Div(hn::Sub(z5, z3), two);
    const auto h = hn::Div(hn::Sub(z1, z7), two);
    const auto P = hn::Add(hn::Mul(g, g), hn::Mul(h, h));
    hn::StoreU(g, d, G + o);
    hn::StoreU(h, d, H + o);
    if (wanted & (kSurfacePlan | kSurfaceProfile)) {
      const auto D = hn::Div(hn::Add(z3, z5), two);
      const auto E = hn::Div(hn::Add(z1, z7), two);
      const auto F = hn::Div(hn::Add(hn::Sub(hn::Sub(z2, z0), z8), z6), two);
      const auto fgh = hn::Mul(hn::Mul(F, g), h);
      // Both quotients are taken and the flat ones (P = 0) dropped, so the lanes have no branch.
      const auto pl = hn::Div(
          hn::Mul(two, hn::Sub(hn::Add(hn::Mul(hn::Mul(D, h), h), hn::Mul(hn::Mul(E, g), g)), fgh)), P);
      const auto pr =
          hn::Div(hn::Mul(hn::Set(d, -2.0),
                          hn::Add(hn::Add(hn::Mul(hn::Mul(D, g), g), hn::Mul(hn::Mul(E, h), h)), fgh)),
                  P);
      const auto flat = hn::Not(hn::Gt(P, zero));
      hn::StoreU(hn::IfThenZeroElse(flat, pl), d, plan + o);
      hn::StoreU(hn::IfThenZeroElse(flat, pr), d, profile + o);
    }
    if (wanted & (kSurfaceSlope | kSurfaceGradient)) {
      const auto e1 = hn::Div(hn::Sub(z8, z0), two);
      const auto e2 = hn::Div(hn::Sub(z2, z6), two);
      hn::StoreU(e1, d, d1 + o);
      hn::StoreU(e2, d, d2 + o);
      hn::StoreU(hn::Div(hn::Add(hn::Sqrt(P), hn::Sqrt(hn::Add(hn::Mul(e1, e1), hn::Mul(e2, e2)))), two), d,
                 slope + o);
    }
    if (wanted & kSurfaceBcon) {
      // The outer samples clockwise from north, and north again.
      hn::StoreU(z1, d, ring[0] + o);
      hn::StoreU(z2, d, ring[1] + o);
      hn::StoreU(z5, d, ring[2] + o);
      hn::StoreU(z8, d, ring[3] + o);
      hn::StoreU(z7, d, ring[4] + o);
      hn::StoreU(z6, d, ring[5] + o);
      hn::StoreU(z3, d, ring[6] + o);
      hn::StoreU(z0, d, ring[7] + o);
      hn::StoreU(z1, d, ring[8] + o);
    }
  }
  for (int l = 0; l < kFitLanes; ++l) {
    if (wanted & kSurfacePlan) fit[l].plan = static_cast<float>(plan[l]);
    if (wanted & kSurfaceProfile) fit[l].profile = static_cast<float>(profile[l]);
    if (wanted & (kSurfaceSlope | kSurfaceGradient)) {
      fit[l].G = G[l];
      fit[l].H = H[l];
      fit[l].d1 = d1[l];
      fit[l].d2 = d2[l];
      if (wanted & kSurfaceSlope) fit[l].slope = static_cast<float>(slope[l]);
    }
  }
  if (wanted & kSurfaceBcon) bcon_of_lanes<kFitLanes>(ring, margin, fit);
}

// Bcontour of two neighbouring groups of four lanes (samples as fit_lanes4 takes them, lanes 0-3
// in `low` and 4-7 in `high`), one sector of all eight cells at once.
void bcon_lanes8(const double (&low)[9][kFitLanes], const double (&high)[9][kFitLanes], double r,
                 double margin, SurfaceFit* fit) {
  constexpr int kEight = 2 * kFitLanes;
  const hn::CappedTag<double, kFitLanes> d;
  const auto radius = hn::Set(d, r);
  alignas(64) double ring[9][kEight];
  for (size_t o = 0; o < static_cast<size_t>(kFitLanes); o += hn::Lanes(d)) {
    const auto lowCentre = hn::LoadU(d, low[4] + o);
    const auto highCentre = hn::LoadU(d, high[4] + o);
    for (int k = 0; k < 8; ++k) {
      hn::StoreU(hn::Div(hn::Sub(hn::LoadU(d, low[kRing[k]] + o), lowCentre), radius), d, ring[k] + o);
      hn::StoreU(hn::Div(hn::Sub(hn::LoadU(d, high[kRing[k]] + o), highCentre), radius), d,
                 ring[k] + kFitLanes + o);
    }
  }
  for (int l = 0; l < kEight; ++l) ring[8][l] = ring[0][l];
  bcon_of_lanes<kEight>(ring, margin, fit);
}

}  // namespace kestrand::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kestrand {

HWY_EXPORT(fit_lanes4);
HWY_EXPORT(bcon_lanes8);

void surface_detail::fit_lanes(const double (&Z)[9][kFitLanes], double r, unsigned wanted, SurfaceFit* fit,
                               double margin) {
  apply_simd_environment();
  HWY_DYNAMIC_DISPATCH(fit_lanes4)(Z, r, wanted, fit, margin);
}

void surface_detail::bcon_lanes8(const double (&low)[9][kFitLanes], const double (&high)[9][kFitLanes],
                                 double r, double margin, SurfaceFit* fit) {
  apply_simd_environment();
  HWY_DYNAMIC_DISPATCH(bcon_lanes8)(low, high, r, margin, fit);
}

}  // namespace kestrand
#endif  // HWY_ONCE
