// The real32 arctangent over lanes. The method is the classic one of the single-precision
// libraries: the argument's magnitude is reduced by one of four break points (atan(1/2), atan(1),
// atan(3/2), pi/2) through one quotient, an odd polynomial of degree 23 is summed in two halves of
// alternate terms in w = z^2, and the break point's angle is added back from a high and a low
// part. Taking the very same real32 operations in the very same order over sixteen lanes gives
// each lane the float the C library's atanf gives, which is not always the nearest float to the
// arctangent: this is what the lanes must match, not the true value. Whether they do on this
// platform is checked over every float by bench/dem/lane_arctangent_check.cpp, and at start-up on
// probe values where the nearest float and the library's differ.
#include "dem/lane_arctangent.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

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

#if defined(__x86_64__)
namespace {

// The steps of atan_by_steps over sixteen lanes: each lane's break point by masks, one quotient
// from the numerator and denominator its interval takes, every other branch a selection.
// Sixteen values from `in` to `out` (by memory: a vector argument changes the calling convention
// of a function built for a processor feature).
[[gnu::target("avx512f")]] void atan16(const float* in, float* out) {
  const __m512 x = _mm512_loadu_ps(in);
  const __m512i bits = _mm512_castps_si512(x);
  const __m512i ix = _mm512_and_si512(bits, _mm512_set1_epi32(0x7fffffff));
  const __m512i sign = _mm512_and_si512(bits, _mm512_set1_epi32(static_cast<int>(0x80000000u)));
  const __m512 a = _mm512_castsi512_ps(ix);
  const __mmask16 nan = _mm512_cmpgt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kInfinity)));
  const __mmask16 huge =
      static_cast<__mmask16>(~_mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kHuge))) & ~nan);
  const __mmask16 small = _mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kBelowFirst)));
  const __mmask16 tiny = _mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kTiny)));
  const __mmask16 first = static_cast<__mmask16>(
      ~small & _mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kBelowSecond))));
  const __mmask16 second =
      static_cast<__mmask16>(~_mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kBelowSecond))) &
                             _mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kBelowThird))));
  const __mmask16 third =
      static_cast<__mmask16>(~_mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kBelowThird))) &
                             _mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(static_cast<int>(kBelowFourth))));

  const __m512 one = _mm512_set1_ps(1.0f);
  const __m512 two = _mm512_set1_ps(2.0f);
  const __m512 threeHalves = _mm512_set1_ps(1.5f);
  // The fourth interval's -1 / x, then the others' numerators and denominators over it.
  __m512 num = _mm512_set1_ps(-1.0f);
  __m512 den = a;
  num = _mm512_mask_mov_ps(num, first, _mm512_sub_ps(_mm512_mul_ps(two, a), one));
  den = _mm512_mask_mov_ps(den, first, _mm512_add_ps(two, a));
  num = _mm512_mask_mov_ps(num, second, _mm512_sub_ps(a, one));
  den = _mm512_mask_mov_ps(den, second, _mm512_add_ps(a, one));
  num = _mm512_mask_mov_ps(num, third, _mm512_sub_ps(a, threeHalves));
  den = _mm512_mask_mov_ps(den, third, _mm512_add_ps(one, _mm512_mul_ps(threeHalves, a)));
  const __m512 t = _mm512_mask_mov_ps(_mm512_div_ps(num, den), small, x);

  const __m512 z = _mm512_mul_ps(t, t);
  const __m512 w = _mm512_mul_ps(z, z);
  __m512 odd = _mm512_add_ps(_mm512_set1_ps(kTerm[8]), _mm512_mul_ps(w, _mm512_set1_ps(kTerm[10])));
  odd = _mm512_add_ps(_mm512_set1_ps(kTerm[6]), _mm512_mul_ps(w, odd));
  odd = _mm512_add_ps(_mm512_set1_ps(kTerm[4]), _mm512_mul_ps(w, odd));
  odd = _mm512_add_ps(_mm512_set1_ps(kTerm[2]), _mm512_mul_ps(w, odd));
  odd = _mm512_mul_ps(z, _mm512_add_ps(_mm512_set1_ps(kTerm[0]), _mm512_mul_ps(w, odd)));
  __m512 even = _mm512_add_ps(_mm512_set1_ps(kTerm[7]), _mm512_mul_ps(w, _mm512_set1_ps(kTerm[9])));
  even = _mm512_add_ps(_mm512_set1_ps(kTerm[5]), _mm512_mul_ps(w, even));
  even = _mm512_add_ps(_mm512_set1_ps(kTerm[3]), _mm512_mul_ps(w, even));
  even = _mm512_mul_ps(w, _mm512_add_ps(_mm512_set1_ps(kTerm[1]), _mm512_mul_ps(w, even)));
  const __m512 sum = _mm512_add_ps(odd, even);
  const __m512 ts = _mm512_mul_ps(t, sum);

  // The break point's parts by interval (the fourth's everywhere first).
  __m512 high = _mm512_set1_ps(kHigh[3]);
  __m512 low = _mm512_set1_ps(kLow[3]);
  high = _mm512_mask_mov_ps(high, first, _mm512_set1_ps(kHigh[0]));
  low = _mm512_mask_mov_ps(low, first, _mm512_set1_ps(kLow[0]));
  high = _mm512_mask_mov_ps(high, second, _mm512_set1_ps(kHigh[1]));
  low = _mm512_mask_mov_ps(low, second, _mm512_set1_ps(kLow[1]));
  high = _mm512_mask_mov_ps(high, third, _mm512_set1_ps(kHigh[2]));
  low = _mm512_mask_mov_ps(low, third, _mm512_set1_ps(kLow[2]));
  const __m512 reduced = _mm512_sub_ps(high, _mm512_sub_ps(_mm512_sub_ps(ts, low), t));
  __m512 r = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(reduced), sign));
  r = _mm512_mask_mov_ps(r, small, _mm512_sub_ps(t, ts));
  r = _mm512_mask_mov_ps(r, tiny, x);
  const float half = kHigh[3] + kLow[3];
  r = _mm512_mask_mov_ps(
      r, huge, _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(_mm512_set1_ps(half)), sign)));
  _mm512_storeu_ps(out, _mm512_mask_mov_ps(r, nan, _mm512_add_ps(x, x)));
}

// atan(y / x) over sixteen pairs, and which of them lie in the range the lanes answer.
[[gnu::target("avx512f")]] unsigned atan2_16(const float* y, const float* x, float* out) {
  const __m512 vy = _mm512_loadu_ps(y);
  const __m512 vx = _mm512_loadu_ps(x);
  const __m512 zero = _mm512_setzero_ps();
  const __m512 finite = _mm512_set1_ps(3.4028234664e+38f);
  const __mmask16 ok = static_cast<__mmask16>(
      _mm512_cmp_ps_mask(vy, zero, _CMP_GT_OQ) & _mm512_cmp_ps_mask(vy, finite, _CMP_LE_OQ) &
      _mm512_cmp_ps_mask(vx, finite, _CMP_LE_OQ) &
      _mm512_cmp_ps_mask(vy, _mm512_mul_ps(vx, _mm512_set1_ps(2.0f)), _CMP_LE_OQ));
  alignas(64) float q[kArctangentLanes];
  _mm512_store_ps(q, _mm512_div_ps(vy, vx));
  atan16(q, out);
  return ok;
}

bool avx512_present() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return yes;
}

// Whether the library's atanf answers every probe, and its atan2f a few quotients, as the lanes do.
bool library_matches() {
  float in[kArctangentLanes];
  float lanes[kArctangentLanes];
  constexpr int count = static_cast<int>(sizeof kProbes / sizeof kProbes[0]);
  for (int start = 0; start < count; start += kArctangentLanes) {
    for (int i = 0; i < kArctangentLanes; ++i) in[i] = std::bit_cast<float>(kProbes[(start + i) % count]);
    atan16(in, lanes);
    for (int i = 0; i < kArctangentLanes; ++i) {
      const float library = std::atan(in[i]);
      if (std::bit_cast<std::uint32_t>(library) != std::bit_cast<std::uint32_t>(lanes[i])) return false;
      if (std::bit_cast<std::uint32_t>(atan_by_steps(in[i])) != std::bit_cast<std::uint32_t>(lanes[i]))
        return false;
    }
  }
  // Quotients: each probe over 1, 3 and 0.7.
  for (const float x : {1.0f, 3.0f, 0.7f}) {
    for (const std::uint32_t p : kProbes) {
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
#endif

bool lane_arctangent_supported() {
#if defined(__x86_64__)
  return avx512_present();
#else
  return false;
#endif
}

bool lane_arctangent_in_use() {
#if defined(__x86_64__)
  static const bool yes = avx512_present() && library_matches();
  return yes;
#else
  return false;
#endif
}

void atan_lanes(const float in[kArctangentLanes], float out[kArctangentLanes]) {
#if defined(__x86_64__)
  if (avx512_present()) {
    atan16(in, out);
    return;
  }
#endif
  for (int i = 0; i < kArctangentLanes; ++i) out[i] = atan_by_steps(in[i]);
}

void atan2_of_positive_pairs(const float* y, const float* x, float* out, int n) {
  int i = 0;
#if defined(__x86_64__)
  if (lane_arctangent_in_use()) {
    for (; i + kArctangentLanes <= n; i += kArctangentLanes) {
      unsigned ok = atan2_16(y + i, x + i, out + i);
      for (unsigned other = ~ok & 0xffffu; other != 0; other &= other - 1) {
        const int k = i + __builtin_ctz(other);
        out[k] = std::atan2(y[k], x[k]);
      }
    }
  }
  if (i < n && lane_arctangent_in_use()) {
    // The last few pairs, padded with 1 / 1.
    float py[kArctangentLanes];
    float px[kArctangentLanes];
    float po[kArctangentLanes];
    for (int k = 0; k < kArctangentLanes; ++k) py[k] = px[k] = 1.0f;
    for (int k = i; k < n; ++k) {
      py[k - i] = y[k];
      px[k - i] = x[k];
    }
    atan2_of_positive_pairs(py, px, po, kArctangentLanes);
    for (int k = i; k < n; ++k) out[k] = po[k - i];
    return;
  }
#endif
  for (; i < n; ++i) out[i] = std::atan2(y[i], x[i]);
}

}  // namespace kestrand
