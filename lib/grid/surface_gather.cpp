// The surface fit's gather over lanes, written once on Highway and compiled for every target of
// the processor family (this file is included once a target by foreach_target.h): the nine
// samples of four, or eight, neighbouring cells of a row, loaded a row of cells at once where the
// samples lie in neighbouring cells. Every lane's sample is the value sample_at gives it: the
// same selections, and the bilinear sum in the same IEEE double operations in the same order (no
// fused multiply-add).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "grid/surface_gather.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

#include "grid/surface_gather.h"
#include "platform/simd_targets.h"

HWY_BEFORE_NAMESPACE();
namespace kestrand::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using surface_detail::GatherInput;
using surface_detail::kFitLanes;
using surface_detail::kGatherColumn;
using surface_detail::kGatherRow;

// std::min(a, b), which is (b < a) ? b : a, lane by lane (NaN operands as it takes them).
template <class D>
HWY_INLINE hn::Vec<D> least_of(hn::Vec<D> a, hn::Vec<D> b) {
  return hn::IfThenElse(hn::Lt(b, a), b, a);
}

// sample_at's values of kCells neighbouring cells from `cell` on (the cells' floats widened to
// double, exactly): with `whole` each cell's own value; else the bilinear sum of the cell (P), its
// eastern (E), northern (N) and north-eastern (NE) neighbours, narrowed to float, or, where one of
// them is nodata, the cell's own value when present, else nodata. `fx` the lanes' fractions into
// their cells across, `fy` the row's. Lanes 0-3 land in low[0..3], 4-7 in high[0..3]; returns the
// lanes whose value is present (above nodata), bit l for lane l.
template <int kCells>
HWY_INLINE unsigned sample_cells(const float* cell, std::int64_t ncols, float nodata, bool whole,
                                 const double* fx, double fy, double* low, double* high) {
  const hn::CappedTag<double, kCells> d;
  const hn::Rebind<float, decltype(d)> df;
  const size_t n = hn::Lanes(d);
  const auto none = hn::Set(d, static_cast<double>(nodata));
  const auto one = hn::Set(d, 1.0);
  const auto y = hn::Set(d, fy);
  const auto gy = hn::Sub(one, y);
  unsigned present = 0;
  for (size_t o = 0; o < static_cast<size_t>(kCells); o += n) {
    const auto P = hn::PromoteTo(d, hn::LoadU(df, cell + o));
    auto value = P;
    if (!whole) {
      const auto E = hn::PromoteTo(d, hn::LoadU(df, cell + o + 1));
      const auto N = hn::PromoteTo(d, hn::LoadU(df, cell + o - ncols));
      const auto NE = hn::PromoteTo(d, hn::LoadU(df, cell + o - ncols + 1));
      const auto missing =
          hn::Ge(none, least_of<decltype(d)>(least_of<decltype(d)>(P, E), least_of<decltype(d)>(N, NE)));
      const auto own = hn::IfThenElse(hn::Gt(P, none), P, none);
      const auto x = hn::LoadU(d, fx + o);
      const auto gx = hn::Sub(one, x);
      auto v = hn::Mul(hn::Mul(P, gx), gy);
      v = hn::Add(v, hn::Mul(hn::Mul(E, x), gy));
      v = hn::Add(v, hn::Mul(hn::Mul(N, gx), y));
      v = hn::Add(v, hn::Mul(hn::Mul(NE, x), y));
      value = hn::IfThenElse(missing, own, hn::PromoteTo(d, hn::DemoteTo(df, v)));
    }
    if constexpr (kCells <= kFitLanes) {
      // At most four lanes: one group (the tag caps a vector at kCells lanes).
      hn::StoreU(value, d, low + o);
    } else if (o + n <= static_cast<size_t>(kFitLanes)) {
      hn::StoreU(value, d, low + o);
    } else if (o >= static_cast<size_t>(kFitLanes)) {
      hn::StoreU(value, d, high + (o - kFitLanes));
    } else {
      // A vector wider than a group of four (eight doubles): its halves to the two groups.
      double both[2 * kFitLanes];
      hn::StoreU(value, d, both);
      std::memcpy(low, both, sizeof(double) * kFitLanes);
      std::memcpy(high, both + kFitLanes, sizeof(double) * kFitLanes);
    }
    std::uint8_t bits[8] = {};
    hn::StoreMaskBits(d, hn::Gt(value, none), bits);
    for (size_t l = 0; l < n; l += 8) present |= static_cast<unsigned>(bits[l / 8]) << (o + l);
  }
  return present;
}

// The nine samples of four neighbouring cells: a sample whose four cells lie in neighbouring cells
// and take their own cell's value in all four or in none is loaded as rows of cells, any other
// one cell by cell through sample_at.
unsigned gather4(const GatherInput& in, double (&Z)[9][kFitLanes]) {
  const size_t nc = static_cast<size_t>(in.ncols);
  const surface_detail::ColumnSamples& columns = *in.columns;
  const double none = in.nodata;
  unsigned complete = (1u << kFitLanes) - 1u;
  for (int k = 0; k < 9; ++k) {
    const surface_detail::AxisSample& r = in.rows[kGatherRow[k]];
    const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0);
    const unsigned run = columns.run[at];
    const unsigned wholeBits = r.edge ? 0xFu : (r.corner ? (run >> 8) & 0xFu : (run >> 4) & 0xFu);
    if ((run & 1u) != 0 && (wholeBits == 0xFu || wholeBits == 0u)) {
      complete &=
          sample_cells<kFitLanes>(in.cells + r.offset + columns.offset[at], in.ncols, in.nodata,
                                  wholeBits == 0xFu, &columns.fraction[at], r.fraction, Z[k], nullptr);
      continue;
    }
    for (int l = 0; l < kFitLanes; ++l) {
      const surface_detail::AxisSample c{columns.offset[at + l], columns.fraction[at + l],
                                         columns.edge[at + l] != 0, columns.corner[at + l] != 0};
      Z[k][l] = surface_detail::sample_at(in.cells, in.ncols, in.nodata, c, r);
      if (!(Z[k][l] > none)) complete &= ~(1u << l);
    }
  }
  return complete;
}

// The nine samples of eight neighbouring cells where every sample of the eight lies in eight
// neighbouring cells and takes each cell's own value in all eight or in none (the cells of the
// grid's inner part); false, with nothing stored, elsewhere. Lanes 0-3 land in `low`, 4-7 in
// `high`.
bool gather8(const GatherInput& in, double (&low)[9][kFitLanes], double (&high)[9][kFitLanes],
             unsigned& complete) {
  constexpr int kEight = 2 * kFitLanes;
  const size_t nc = static_cast<size_t>(in.ncols);
  const surface_detail::ColumnSamples& columns = *in.columns;
  const float* first[9];
  bool whole[9];
  for (int k = 0; k < 9; ++k) {
    const surface_detail::AxisSample& r = in.rows[kGatherRow[k]];
    const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0);
    const unsigned run0 = columns.run[at];
    const unsigned run1 = columns.run[at + kFitLanes];
    if ((run0 & run1 & 1u) == 0 || columns.offset[at + kFitLanes] != columns.offset[at] + kFitLanes)
      return false;
    const unsigned shift = r.corner ? 8u : 4u;
    const unsigned bits = r.edge ? 0xFFu : ((run0 >> shift) & 0xFu) | (((run1 >> shift) & 0xFu) << 4);
    if (bits != 0xFFu && bits != 0u) return false;
    whole[k] = bits == 0xFFu;
    first[k] = in.cells + r.offset + columns.offset[at];
  }
  unsigned present = (1u << kEight) - 1u;
  for (int k = 0; k < 9; ++k) {
    const size_t at = static_cast<size_t>(kGatherColumn[k]) * nc + static_cast<size_t>(in.col0);
    present &= sample_cells<kEight>(first[k], in.ncols, in.nodata, whole[k], &columns.fraction[at],
                                    in.rows[kGatherRow[k]].fraction, low[k], high[k]);
  }
  complete = present;
  return true;
}

}  // namespace kestrand::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kestrand {

HWY_EXPORT(gather4);
HWY_EXPORT(gather8);

unsigned surface_detail::gather4(const GatherInput& in, double (&Z)[9][kFitLanes]) {
  apply_simd_environment();
  return HWY_DYNAMIC_DISPATCH(gather4)(in, Z);
}

bool surface_detail::gather8(const GatherInput& in, double (&low)[9][kFitLanes], double (&high)[9][kFitLanes],
                             unsigned& complete) {
  apply_simd_environment();
  return HWY_DYNAMIC_DISPATCH(gather8)(in, low, high, complete);
}

}  // namespace kestrand
#endif  // HWY_ONCE
