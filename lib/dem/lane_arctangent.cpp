// The real32 arctangent over lanes. The method is the classic one of the single-precision
// libraries: the argument's magnitude is reduced by one of four break points (atan(1/2), atan(1),
// atan(3/2), pi/2) through one quotient, an odd polynomial of degree 23 is summed in two halves of
// alternate terms in w = z^2, and the break point's angle is added back from a high and a low
// part. Taking the very same real32 operations in the very same order over sixteen lanes gives
// each lane the float the C library's atanf gives, which is not always the nearest float to the
// arctangent: this is what the lanes must match, not the true value. Whether they do on this
// platform is checked over every float by bench/dem/lane_arctangent_check.cpp, and at start-up on
// probe values where the nearest float and the library's differ.
//
// The lanes are written once on Highway and compiled for every target of the processor family
// (this file is included once a target by foreach_target.h); every target takes the same real32
// operations in the same order, no fused multiply-add, and so gives the same floats.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dem/lane_arctangent.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "dem/lane_arctangent.h"
#include "platform/simd_targets.h"

// The constants and the plain steps, once (not once a target).
#ifndef KESTRAND_LANE_ARCTANGENT_ONCE
#define KESTRAND_LANE_ARCTANGENT_ONCE
namespace kestrand {

namespace {

// The break points' angles, high and low parts: atan(1/2), atan(1), atan(3/2), atan(inf).
constexpr float kHigh[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
constexpr float kLow[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
// The polynomial's coefficients, term 3 onwards.
constexpr float kTerm[11] = {3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                             9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                             4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f};

// Break points by the magnitude's bits: 7/16, 11/16, 19/16, 39/16; below 2^-29 the argument is
// its own arctangent, from 2^25 on the answer is pi/2.
constexpr std::uint32_t kBelowFirst = 0x3ee00000u;
constexpr std::uint32_t kBelowSecond = 0x3f300000u;
constexpr std::uint32_t kBelowThird = 0x3f980000u;
constexpr std::uint32_t kBelowFourth = 0x401c0000u;
constexpr std::uint32_t kTiny = 0x31000000u;
constexpr std::uint32_t kHuge = 0x4c000000u;
constexpr std::uint32_t kInfinity = 0x7f800000u;

// Arguments where the library's answer is not the nearest float to the arctangent, the farthest
// from a rounding midpoint in (0, 1 + 2^-12], with the break points and their neighbours: a
// library of another method (a correctly rounded one, say) answers at least one differently.
constexpr std::uint32_t kProbes[] = {
    0x3f3133b9u, 0x3f31f27bu, 0x3f3113b3u, 0x3f31849du, 0x3f3283cfu, 0x3f31dec3u, 0x3f307c5bu,
    0x3f302503u, 0x3f36e565u, 0x3f32c495u, 0x3f30da7du, 0x3f2e9bb2u, 0x3f301627u, 0x3f30c821u,
    0x3f2cf54au, 0x3f3499f7u, 0x3edfffffu, 0x3ee00000u, 0x3f2fffffu, 0x3f300000u, 0x3f97ffffu,
    0x3f980000u, 0x401bffffu, 0x401c0000u, 0x30ffffffu, 0x31000000u, 0x4bffffffu, 0x4c000000u,
    0x3f800000u, 0x3f800800u, 0x00000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu};

}  // namespace

float atan_by_steps(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t ix = bits & 0x7fffffffu;
  const bool negative = (bits >> 31) != 0;
  if (ix > kInfinity) return x + x;
  if (ix >= kHuge) {
    const float half = kHigh[3] + kLow[3];
    return negative ? -half : half;
  }
  int id = -1;
  if (ix < kBelowFirst) {
    if (ix < kTiny) return x;
  } else {
    x = std::fabs(x);
    if (ix < kBelowSecond) {
      id = 0;
      x = (2.0f * x - 1.0f) / (2.0f + x);
    } else if (ix < kBelowThird) {
      id = 1;
      x = (x - 1.0f) / (x + 1.0f);
    } else if (ix < kBelowFourth) {
      id = 2;
      x = (x - 1.5f) / (1.0f + 1.5f * x);
    } else {
      id = 3;
      x = -1.0f / x;
    }
  }
  const float z = x * x;
  const float w = z * z;
  const float s1 =
      z * (kTerm[0] + w * (kTerm[2] + w * (kTerm[4] + w * (kTerm[6] + w * (kTerm[8] + w * kTerm[10])))));
  const float s2 = w * (kTerm[1] + w * (kTerm[3] + w * (kTerm[5] + w * (kTerm[7] + w * kTerm[9]))));
  if (id < 0) return x - x * (s1 + s2);
  const float a = kHigh[id] - ((x * (s1 + s2) - kLow[id]) - x);
  return negative ? -a : a;
}

}  // namespace kestrand
#endif  // KESTRAND_LANE_ARCTANGENT_ONCE

HWY_BEFORE_NAMESPACE();
namespace kestrand::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// At most sixteen lanes a vector: the kernels take blocks of kArctangentLanes values.
using FloatTag = hn::CappedTag<float, kArctangentLanes>;

// The steps of atan_by_steps over the lanes of one vector: each lane's break point by masks, one
// quotient from the numerator and denominator its interval takes, every other branch a selection.
hn::Vec<FloatTag> atan_steps(FloatTag d, hn::Vec<FloatTag> x) {
  const hn::RebindToSigned<FloatTag> di;
  const auto bits = hn::BitCast(di, x);
  const auto ix = hn::And(bits, hn::Set(di, 0x7fffffff));
  const auto sign = hn::And(bits, hn::Set(di, static_cast<std::int32_t>(0x80000000u)));
  const auto a = hn::BitCast(d, ix);
  const auto below = [&](std::uint32_t limit) {
    return hn::RebindMask(d, hn::Lt(ix, hn::Set(di, static_cast<std::int32_t>(limit))));
  };
  const auto nan = hn::RebindMask(d, hn::Gt(ix, hn::Set(di, static_cast<std::int32_t>(kInfinity))));
  const auto huge = hn::AndNot(nan, hn::Not(below(kHuge)));
  const auto small = below(kBelowFirst);
  const auto tiny = below(kTiny);
  const auto first = hn::AndNot(small, below(kBelowSecond));
  const auto second = hn::AndNot(below(kBelowSecond), below(kBelowThird));
  const auto third = hn::AndNot(below(kBelowThird), below(kBelowFourth));

  const auto one = hn::Set(d, 1.0f);
  const auto two = hn::Set(d, 2.0f);
  const auto threeHalves = hn::Set(d, 1.5f);
  // The fourth interval's -1 / x, then the others' numerators and denominators over it.
  auto num = hn::Set(d, -1.0f);
  auto den = a;
  num = hn::IfThenElse(first, hn::Sub(hn::Mul(two, a), one), num);
  den = hn::IfThenElse(first, hn::Add(two, a), den);
  num = hn::IfThenElse(second, hn::Sub(a, one), num);
  den = hn::IfThenElse(second, hn::Add(a, one), den);
  num = hn::IfThenElse(third, hn::Sub(a, threeHalves), num);
  den = hn::IfThenElse(third, hn::Add(one, hn::Mul(threeHalves, a)), den);
  const auto t = hn::IfThenElse(small, x, hn::Div(num, den));

  // The two halves of the polynomial, each term a product and a sum (never a fused one).
  const auto z = hn::Mul(t, t);
  const auto w = hn::Mul(z, z);
  const auto term = [&](int k) { return hn::Set(d, kTerm[k]); };
  auto odd = hn::Add(term(8), hn::Mul(w, term(10)));
  odd = hn::Add(term(6), hn::Mul(w, odd));
  odd = hn::Add(term(4), hn::Mul(w, odd));
  odd = hn::Add(term(2), hn::Mul(w, odd));
  odd = hn::Mul(z, hn::Add(term(0), hn::Mul(w, odd)));
  auto even = hn::Add(term(7), hn::Mul(w, term(9)));
  even = hn::Add(term(5), hn::Mul(w, even));
  even = hn::Add(term(3), hn::Mul(w, even));
  even = hn::Mul(w, hn::Add(term(1), hn::Mul(w, even)));
  const auto ts = hn::Mul(t, hn::Add(odd, even));

  // The break point's parts by interval (the fourth's everywhere first).
  auto high = hn::Set(d, kHigh[3]);
  auto low = hn::Set(d, kLow[3]);
  high = hn::IfThenElse(first, hn::Set(d, kHigh[0]), high);
  low = hn::IfThenElse(first, hn::Set(d, kLow[0]), low);
  high = hn::IfThenElse(second, hn::Set(d, kHigh[1]), high);
  low = hn::IfThenElse(second, hn::Set(d, kLow[1]), low);
  high = hn::IfThenElse(third, hn::Set(d, kHigh[2]), high);
  low = hn::IfThenElse(third, hn::Set(d, kLow[2]), low);
  const auto reduced = hn::Sub(high, hn::Sub(hn::Sub(ts, low), t));
  auto r = hn::BitCast(d, hn::Xor(hn::BitCast(di, reduced), sign));
  r = hn::IfThenElse(small, hn::Sub(t, ts), r);
  r = hn::IfThenElse(tiny, x, r);
  const auto half = hn::BitCast(di, hn::Set(d, kHigh[3] + kLow[3]));
  r = hn::IfThenElse(huge, hn::BitCast(d, hn::Or(half, sign)), r);
  return hn::IfThenElse(nan, hn::Add(x, x), r);
}

// Sixteen values from `in` to `out`.
void atan16(const float* in, float* out) {
  const FloatTag d;
  for (size_t i = 0; i < static_cast<size_t>(kArctangentLanes); i += hn::Lanes(d))
    hn::StoreU(atan_steps(d, hn::LoadU(d, in + i)), d, out + i);
}

// atan(y / x) over the pairs of whole blocks of sixteen (the quotient in real32), the library's
// atan2 for the pairs outside the range the lanes answer (finite 0 < y <= 2 x).
void atan2_blocks(const float* y, const float* x, float* out, int blocks) {
  const FloatTag d;
  const size_t n = hn::Lanes(d);
  const auto zero = hn::Zero(d);
  const auto finite = hn::Set(d, 3.4028234664e+38f);
  const auto two = hn::Set(d, 2.0f);
  for (size_t i = 0; i < static_cast<size_t>(blocks) * kArctangentLanes; i += n) {
    const auto vy = hn::LoadU(d, y + i);
    const auto vx = hn::LoadU(d, x + i);
    const auto ok = hn::And(hn::And(hn::Gt(vy, zero), hn::Le(vy, finite)),
                            hn::And(hn::Le(vx, finite), hn::Le(vy, hn::Mul(vx, two))));
    hn::StoreU(atan_steps(d, hn::Div(vy, vx)), d, out + i);
    if (hn::AllTrue(d, ok)) continue;
    for (size_t k = i; k < i + n; ++k)
      if (!(y[k] > 0.0f && y[k] <= 3.4028234664e+38f && x[k] <= 3.4028234664e+38f && y[k] <= x[k] * 2.0f))
        out[k] = std::atan2(y[k], x[k]);
  }
}

}  // namespace kestrand::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kestrand {

HWY_EXPORT(atan16);
HWY_EXPORT(atan2_blocks);

namespace {

// Whether the library's atanf answers every probe, and its atan2f a few quotients, as the steps
// do (which every target's lanes match bit for bit). The probes are read through a volatile so
// that the compiler cannot fold the library calls into its own correctly rounded constants,
// which are not the library's answers.
bool library_matches() {
  for (const std::uint32_t probe : kProbes) {
    const volatile std::uint32_t opaque = probe;
    const std::uint32_t p = opaque;
    const float in = std::bit_cast<float>(p);
    if (std::bit_cast<std::uint32_t>(std::atan(in)) != std::bit_cast<std::uint32_t>(atan_by_steps(in)))
      return false;
  }
  // Quotients: each probe over 1, 3 and 0.7.
  for (const float x : {1.0f, 3.0f, 0.7f}) {
    for (const std::uint32_t probe : kProbes) {
      const volatile std::uint32_t opaque = probe;
      const std::uint32_t p = opaque;
      const float y = std::bit_cast<float>(p) * x;
      if (!(y > 0.0f) || !(y <= 2.0f * x)) continue;
      const float library = std::atan2(y, x);
      if (std::bit_cast<std::uint32_t>(library) != std::bit_cast<std::uint32_t>(atan_by_steps(y / x)))
        return false;
    }
  }
  return true;
}

}  // namespace

bool lane_arctangent_in_use() {
  static const bool yes = library_matches();
  return yes;
}

void atan_lanes(const float in[kArctangentLanes], float out[kArctangentLanes]) {
  apply_simd_environment();
  HWY_DYNAMIC_DISPATCH(atan16)(in, out);
}

void atan2_of_positive_pairs(const float* y, const float* x, float* out, int n) {
  if (!lane_arctangent_in_use()) {
    for (int i = 0; i < n; ++i) out[i] = std::atan2(y[i], x[i]);
    return;
  }
  apply_simd_environment();
  const int blocks = n / kArctangentLanes;
  if (blocks > 0) HWY_DYNAMIC_DISPATCH(atan2_blocks)(y, x, out, blocks);
  const int i = blocks * kArctangentLanes;
  if (i == n) return;
  // The last few pairs, padded with 1 / 1.
  float py[kArctangentLanes];
  float px[kArctangentLanes];
  float po[kArctangentLanes];
  for (int k = 0; k < kArctangentLanes; ++k) py[k] = px[k] = 1.0f;
  for (int k = i; k < n; ++k) {
    py[k - i] = y[k];
    px[k - i] = x[k];
  }
  HWY_DYNAMIC_DISPATCH(atan2_blocks)(py, px, po, 1);
  for (int k = i; k < n; ++k) out[k] = po[k - i];
}

}  // namespace kestrand
#endif  // HWY_ONCE
