// The surface fit's gather over lanes: the nine samples of four neighbouring cells of a row in a
// plain form and in AVX2 (rows of four cells loaded at once where the samples lie in neighbouring
// cells), and of eight in AVX-512. Every form gives each sample the value sample_at gives it: the
// same selections and the same IEEE double operations in the same order, no fused multiply-add.
#include "grid/surface_gather.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kestrand {

using surface_detail::GatherFn;
using surface_detail::GatherInput;
using surface_detail::kGatherColumn;
using surface_detail::kGatherRow;

namespace {

constexpr int kLanes = surface_detail::kFitLanes;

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

}  // namespace

#if defined(__x86_64__)
// The gather of two neighbouring groups of four lanes at once, eight lanes to a register, where
// every sample of the eight lies in eight neighbouring cells and either takes each cell's own
// value (edge or corner) in all eight or in none (the cells of the grid's inner part); false,
// with nothing stored, elsewhere. The values are gather_avx2's: the same selections and the same
// IEEE double operations in the same order (no fused multiply-add; the conversions and the
// extraction in their zero-masked forms with every lane kept). Lanes 0-3 land in `low`,
// 4-7 in `high`; bit l of `complete` is set where the nine samples of lane l are all present.
[[gnu::target("avx512f,avx512vl")]] bool surface_detail::gather8_avx512(const GatherInput& in,
                                                                        double (&low)[9][kLanes],
                                                                        double (&high)[9][kLanes],
                                                                        unsigned& complete) {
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

GatherFn surface_detail::chosen_gather() {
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
}  // namespace kestrand
