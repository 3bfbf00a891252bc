// The facet rule over lanes, written once on Highway and compiled for every target of the
// processor family (this file is included once a target by foreach_target.h): one cell's eight
// facets at once, and sixteen cells of a row at once. Each takes the plain form's real32
// differences, squares, roots and quotients in its order (no fused multiply-add), its branches as
// selections, and so gives its angles bit for bit on every target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dem/facet_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <cstdint>

#include "dem/facet_lanes.h"
#include "dem/lane_arctangent.h"
#include "platform/simd_targets.h"

HWY_BEFORE_NAMESPACE();
namespace kestrand::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using facet_detail::kBandHigh;
using facet_detail::kBandLow;
using facet_detail::kFacets;
using facet_detail::kHalfPi;
using facet_detail::kQuarterPi;
using facet_detail::kSqrt2;
using Block = std::array<std::array<float, 3>, 3>;

// The lanes of a mask as bits, lane k as bit k.
template <class D>
unsigned mask_bits(D d, hn::Mask<D> m) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, m, bytes);
  unsigned bits = 0;
  for (size_t k = 0; k < (hn::Lanes(d) + 7) / 8; ++k) bits |= static_cast<unsigned>(bytes[k]) << (8 * k);
  return bits;
}

// The mask whose lane k is bit k of `bits`.
template <class D>
hn::Mask<D> mask_of_bits(D d, unsigned bits) {
  std::uint8_t bytes[8] = {};
  for (size_t k = 0; k < (hn::Lanes(d) + 7) / 8; ++k) bytes[k] = static_cast<std::uint8_t>(bits >> (8 * k));
  return hn::LoadMaskBits(d, bytes);
}

// Whether a facet's steepest direction lies beyond it, by the ratio where it is clear (in
// double, as beyond_facet takes it): `under` the lanes where s2 < s1 kBandLow, `over` those where
// s2 > s1 kBandHigh.
template <class D>
void ratio_band(D d, hn::Vec<D> s1, hn::Vec<D> s2, unsigned& under, unsigned& over) {
#if HWY_TARGET == HWY_SCALAR
  // One lane: its double at once.
  const hn::Rebind<double, D> dd;
  const auto low = hn::Set(dd, kBandLow);
  const auto high = hn::Set(dd, kBandHigh);
  const auto x = hn::PromoteTo(dd, s1);
  const auto y = hn::PromoteTo(dd, s2);
  (void)d;
  under = mask_bits(dd, hn::Lt(y, hn::Mul(x, low)));
  over = mask_bits(dd, hn::Gt(y, hn::Mul(x, high)));
#else
  // The doubles of each half of the lanes in turn.
  const hn::Half<D> dh;
  const hn::Rebind<double, decltype(dh)> dd;
  const auto low = hn::Set(dd, kBandLow);
  const auto high = hn::Set(dd, kBandHigh);
  const size_t half = hn::Lanes(d) / 2;
  const auto x0 = hn::PromoteTo(dd, hn::LowerHalf(dh, s1));
  const auto x1 = hn::PromoteTo(dd, hn::UpperHalf(dh, s1));
  const auto y0 = hn::PromoteTo(dd, hn::LowerHalf(dh, s2));
  const auto y1 = hn::PromoteTo(dd, hn::UpperHalf(dh, s2));
  under = mask_bits(dd, hn::Lt(y0, hn::Mul(x0, low))) | (mask_bits(dd, hn::Lt(y1, hn::Mul(x1, low))) << half);
  over =
      mask_bits(dd, hn::Gt(y0, hn::Mul(x0, high))) | (mask_bits(dd, hn::Gt(y1, hn::Mul(x1, high))) << half);
#endif
}

// The facet rule of one cell, its facets as lanes (lane i - 1 holds facet i): the falls by the
// plain form's operations, its branches selections, the winner the first facet holding the
// greatest fall (the plain form's strict comparison in facet order keeps the first). Falls that
// are not a number (infinite heights) are left to the plain form.
bool facet_angle_of_cell(float e0, const Block& b, bool& undefined, float& angle, FacetInsideAngle* defer) {
  alignas(32) float cv[8];
  alignas(32) float dv[8];
  int cardinalZero = 0;
  int diagonalZero = 0;
  for (int i = 1; i <= 8; ++i) {
    const facet_detail::Facet& f = kFacets[i];
    cv[i - 1] = b[static_cast<size_t>(f.cr + 1)][static_cast<size_t>(f.cc + 1)];
    dv[i - 1] = b[static_cast<size_t>(f.dr + 1)][static_cast<size_t>(f.dc + 1)];
    if (cv[i - 1] == 0.0f) {
      cardinalZero = i;
    } else if (dv[i - 1] == 0.0f) {
      diagonalZero = i;
    }
  }
  undefined = false;
  // The last facet with a zero cardinal, else the last with a zero diagonal, decides.
  if (cardinalZero != 0) {
    angle = static_cast<float>(kFacets[cardinalZero].ac) * kHalfPi;
    return true;
  }
  if (diagonalZero != 0) {
    angle = static_cast<float>(kFacets[diagonalZero - 1].ac) * kHalfPi;
    return true;
  }

  const hn::CappedTag<float, 8> d;
  alignas(32) float s1[8], s2[8], diagonalFall[8], insideFall[8];
  unsigned c1 = 0, c2 = 0, c3 = 0, under = 0, over = 0;
  const auto height = hn::Set(d, e0);
  for (size_t o = 0; o < 8; o += hn::Lanes(d)) {
    const auto z1 = hn::Abs(hn::Load(d, cv + o));
    const auto z2 = hn::Abs(hn::Load(d, dv + o));
    const auto f1 = hn::Sub(height, z1);
    const auto f2 = hn::Sub(z1, z2);
    hn::Store(f1, d, s1 + o);
    hn::Store(f2, d, s2 + o);
    hn::Store(hn::Div(hn::Sub(height, z2), hn::Set(d, kSqrt2)), d, diagonalFall + o);
    hn::Store(hn::Sqrt(hn::Add(hn::Mul(f1, f1), hn::Mul(f2, f2))), d, insideFall + o);
    c1 |= mask_bits(d, hn::Gt(height, z1)) << o;
    c2 |= mask_bits(d, hn::Gt(z1, z2)) << o;
    c3 |= mask_bits(d, hn::Gt(height, z2)) << o;
    unsigned u = 0, v = 0;
    ratio_band(d, f1, f2, u, v);
    under |= u << o;
    over |= v << o;
  }
  // Beyond the facet, as beyond_facet decides it: by the ratio outside the band, by the atan2
  // inside it; then each facet's fall by the plain form's branches.
  const unsigned candidates = c1 & c2;
  unsigned beyond = candidates & over;
  for (unsigned doubt = candidates & ~(under | over); doubt != 0; doubt &= doubt - 1) {
    const int lane = __builtin_ctz(doubt);
    if (std::atan2(s2[lane], s1[lane]) > kQuarterPi) beyond |= 1u << lane;
  }
  const unsigned inside = candidates & ~beyond;
  float greatest = 0.0f;
  int lane = -1;
  for (int k = 0; k < 8; ++k) {
    const unsigned bit = 1u << k;
    float t = (c3 & bit) != 0 ? diagonalFall[k] : 0.0f;
    if ((c1 & bit) != 0) t = s1[k];
    if ((inside & bit) != 0) t = insideFall[k];
    if ((beyond & bit) != 0) t = diagonalFall[k];
    if (std::isnan(t)) return false;
    if (t > greatest) {
      greatest = t;
      lane = k;
    }
  }
  if (lane < 0) {
    undefined = true;
    angle = -1.0f;
    return true;
  }
  const int best = lane + 1;
  const unsigned bit = 1u << lane;
  float rb = 0.0f;
  if ((inside & bit) != 0) {
    if (defer != nullptr) {
      defer->base = static_cast<float>(kFacets[best].ac) * kHalfPi;
      defer->turn = static_cast<float>(kFacets[best].af);
      defer->s1 = s1[lane];
      defer->s2 = s2[lane];
      angle = 0.0f;
      return true;
    }
    rb = std::atan2(s2[lane], s1[lane]);
  } else if ((beyond & bit) != 0 || (c1 & bit) == 0) {
    rb = kQuarterPi;
  }
  angle = static_cast<float>(kFacets[best].ac) * kHalfPi + static_cast<float>(kFacets[best].af) * rb;
  return true;
}

// The facet rule over sixteen cells of a row, one cell a lane, the facets taken in turn: each
// facet's falls are those of the plain form, its branches selections, a lane's winner replaced
// only by a strictly greater fall in facet order, and the last facet with a zero cardinal (else
// diagonal) remembered. The test beyond the facet is beyond_facet's; the winners' inside angles
// are the library's atan2 over the arctangent lanes (lane_arctangent.h).
bool facet_angles_of_row(const float* above, const float* row, const float* below, float nodata,
                         FacetRowLanes& out) {
  constexpr int kCells = 16;
  const hn::CappedTag<float, kCells> d;
  const size_t n = hn::Lanes(d);
  const float* rows[3] = {above, row, below};
  const auto zero = hn::Zero(d);
  // A nodata cell, or a negative one without a neighbour of lower magnitude (a flat's), sends the
  // sixteen back.
  unsigned pending = 0;
  for (size_t o = 0; o < kCells; o += n) {
    const auto z = hn::LoadU(d, row + o);
    if (!hn::AllFalse(d, hn::Eq(z, hn::Set(d, nodata)))) return false;
    const auto negative = hn::Lt(z, zero);
    const auto e0 = hn::Sub(zero, z);
    auto lower = hn::Lt(zero, zero);
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        lower = hn::Or(lower, hn::Lt(hn::Abs(hn::LoadU(d, rows[dr + 1] + dc + o)), e0));
      }
    if (!hn::AllFalse(d, hn::AndNot(lower, negative))) return false;
    pending |= mask_bits(d, negative) << o;
  }
  out.ordinary = pending;
  out.undone = 0;
  if (pending == 0) return true;

  // Each lane's winner: its base and turn, its inside falls, and how its angle is formed.
  alignas(64) float base[kCells], turn[kCells], bs1[kCells], bs2[kCells], cardinalAngle[kCells],
      diagonalAngle[kCells];
  unsigned winnerInside = 0, winnerQuarter = 0, notANumber = 0, won = 0, byCardinal = 0, byDiagonal = 0;
  const auto sqrt2 = hn::Set(d, kSqrt2);
  for (size_t o = 0; o < kCells; o += n) {
    const auto lanePending = mask_of_bits(d, pending >> o);
    const auto e0 = hn::Sub(zero, hn::LoadU(d, row + o));
    auto best = zero;  // the greatest fall so far
    auto winnerBase = zero, winnerTurn = zero, s1Best = hn::Set(d, 1.0f), s2Best = hn::Set(d, 1.0f);
    auto atCardinal = zero, atDiagonal = zero;
    auto cardinal = hn::Lt(zero, zero), diagonal = cardinal, inWin = cardinal, quarterWin = cardinal;
    auto nan = cardinal, any = cardinal;
    for (int i = 1; i <= 8; ++i) {
      const facet_detail::Facet& f = kFacets[i];
      const auto cv = hn::LoadU(d, rows[f.cr + 1] + f.cc + o);
      const auto dv = hn::LoadU(d, rows[f.dr + 1] + f.dc + o);
      const auto cz = hn::Eq(cv, zero);
      const auto dz = hn::AndNot(cz, hn::Eq(dv, zero));
      atCardinal = hn::IfThenElse(cz, hn::Set(d, static_cast<float>(f.ac) * kHalfPi), atCardinal);
      atDiagonal =
          hn::IfThenElse(dz, hn::Set(d, static_cast<float>(kFacets[i - 1].ac) * kHalfPi), atDiagonal);
      cardinal = hn::Or(cardinal, cz);
      diagonal = hn::Or(diagonal, dz);
      const auto active = hn::Not(hn::Or(cz, dz));
      const auto z1 = hn::Abs(cv);
      const auto z2 = hn::Abs(dv);
      const auto s1 = hn::Sub(e0, z1);
      const auto s2 = hn::Sub(z1, z2);
      const auto c1 = hn::Gt(e0, z1);
      const auto c2 = hn::Gt(z1, z2);
      const auto c3 = hn::Gt(e0, z2);
      const auto both = hn::And(hn::And(c1, c2), hn::And(active, lanePending));
      auto beyond = hn::Lt(zero, zero);
      if (!hn::AllFalse(d, both)) {
        unsigned under = 0, over = 0;
        ratio_band(d, s1, s2, under, over);
        const unsigned candidates = mask_bits(d, both);
        unsigned far = candidates & over;
        // The atan2 inside the band (rare on real ground), the library's as beyond_facet takes it.
        unsigned doubt = candidates & ~(under | over);
        if (doubt != 0) {
          alignas(64) float f1[kCells], f2[kCells];
          hn::Store(s1, d, f1);
          hn::Store(s2, d, f2);
          for (; doubt != 0; doubt &= doubt - 1) {
            const int k = __builtin_ctz(doubt);
            if (std::atan2(f2[k], f1[k]) > kQuarterPi) far |= 1u << k;
          }
        }
        beyond = mask_of_bits(d, far);
      }
      const auto inside = hn::AndNot(beyond, both);
      const auto diagonalFall = hn::Div(hn::Sub(e0, z2), sqrt2);
      const auto insideFall = hn::Sqrt(hn::Add(hn::Mul(s1, s1), hn::Mul(s2, s2)));
      auto t = hn::IfThenElseZero(c3, diagonalFall);
      t = hn::IfThenElse(c1, s1, t);
      t = hn::IfThenElse(inside, insideFall, t);
      t = hn::IfThenElse(beyond, diagonalFall, t);
      nan = hn::Or(nan, hn::And(active, hn::IsNaN(t)));
      const auto wins = hn::And(active, hn::Gt(t, best));
      best = hn::IfThenElse(wins, t, best);
      winnerBase = hn::IfThenElse(wins, hn::Set(d, static_cast<float>(f.ac) * kHalfPi), winnerBase);
      winnerTurn = hn::IfThenElse(wins, hn::Set(d, static_cast<float>(f.af)), winnerTurn);
      s1Best = hn::IfThenElse(hn::And(wins, inside), s1, s1Best);
      s2Best = hn::IfThenElse(hn::And(wins, inside), s2, s2Best);
      inWin = hn::Or(hn::AndNot(wins, inWin), hn::And(wins, inside));
      quarterWin = hn::Or(hn::AndNot(wins, quarterWin), hn::And(wins, hn::Or(beyond, hn::Not(c1))));
      any = hn::Or(any, wins);
    }
    hn::Store(winnerBase, d, base + o);
    hn::Store(winnerTurn, d, turn + o);
    hn::Store(hn::IfThenElse(inWin, s1Best, hn::Set(d, 1.0f)), d, bs1 + o);
    hn::Store(hn::IfThenElse(inWin, s2Best, hn::Set(d, 1.0f)), d, bs2 + o);
    hn::Store(atCardinal, d, cardinalAngle + o);
    hn::Store(atDiagonal, d, diagonalAngle + o);
    winnerInside |= mask_bits(d, inWin) << o;
    winnerQuarter |= mask_bits(d, quarterWin) << o;
    notANumber |= mask_bits(d, nan) << o;
    won |= mask_bits(d, any) << o;
    byCardinal |= mask_bits(d, cardinal) << o;
    byDiagonal |= mask_bits(d, diagonal) << o;
  }
  byDiagonal &= ~byCardinal;
  const unsigned byZero = byCardinal | byDiagonal;
  // Lanes whose falls are not a number and lanes with no descent go to the one-cell rule.
  out.undone = pending & ((notANumber & ~byZero) | (~byZero & ~won));

  // The winners' inside angles, and the angles ac * pi/2 + af * r by facet.
  alignas(64) float rb[kCells];
  atan2_of_positive_pairs(bs2, bs1, rb, kCells);
  for (size_t o = 0; o < kCells; o += n) {
    auto r = hn::IfThenElseZero(mask_of_bits(d, winnerQuarter >> o), hn::Set(d, kQuarterPi));
    r = hn::IfThenElse(mask_of_bits(d, winnerInside >> o), hn::Load(d, rb + o), r);
    auto angle = hn::Add(hn::Load(d, base + o), hn::Mul(hn::Load(d, turn + o), r));
    angle = hn::IfThenElse(mask_of_bits(d, byDiagonal >> o), hn::Load(d, diagonalAngle + o), angle);
    angle = hn::IfThenElse(mask_of_bits(d, byCardinal >> o), hn::Load(d, cardinalAngle + o), angle);
    hn::StoreU(angle, d, out.angle + o);
  }
  return true;
}

}  // namespace kestrand::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kestrand {

HWY_EXPORT(facet_angle_of_cell);
HWY_EXPORT(facet_angles_of_row);

bool facet_detail::facet_angle_of_cell(float e0, const std::array<std::array<float, 3>, 3>& b,
                                       bool& undefined, float& angle, FacetInsideAngle* defer) {
  apply_simd_environment();
  return HWY_DYNAMIC_DISPATCH(facet_angle_of_cell)(e0, b, undefined, angle, defer);
}

bool facet_detail::facet_angles_of_row(const float* above, const float* row, const float* below, float nodata,
                                       FacetRowLanes& out) {
  apply_simd_environment();
  return HWY_DYNAMIC_DISPATCH(facet_angles_of_row)(above, row, below, nodata, out);
}

}  // namespace kestrand
#endif  // HWY_ONCE
