#include "mirrabel/gradient_segments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "mirrabel/integer_sort.h"

namespace kestrand::mirrabel {

namespace {

// The largest finite value of v(first..last), -infinity when there is none.
float largest(const std::vector<float>& v, std::int32_t first, std::int32_t last) {
  float m = -std::numeric_limits<float>::infinity();
  for (std::int32_t k = first; k <= last; ++k)
    if (v[static_cast<std::size_t>(k)] > m) m = v[static_cast<std::size_t>(k)];
  return m;
}

}  // namespace

SegmentEnds gradient_breaks(std::span<const float> THETA, std::span<const float> AREA, float PAREA,
                            float PWIDTH) {
  SegmentEnds e;
  const auto N = static_cast<std::int32_t>(THETA.size());
  e.SPOINT[1] = N;
  const float LAMIN = 1.5f * PWIDTH;
  if (PAREA <= 1.5f * LAMIN) return e;
  // DN: LAMIN to the nearest whole number, halves away from zero. With fewer than 2 DN cells there is
  // no candidate and the OFE keeps one segment (also for a LAMIN that is not a number).
  if (!(LAMIN < static_cast<float>(N))) return e;
  const auto DN = static_cast<std::int32_t>(std::round(LAMIN));
  if (2 * DN > N) return e;

  // Work arrays over positions 0..N (entry 0 used by the running sums only). Memory: 7 per cell.
  const auto size = static_cast<std::size_t>(N) + 2;
  std::vector<float> SUMTHETA(size, 0.0f), SUMAREA(size, 0.0f), MEANUP(size, -1.0f), DMEAN(size, 0.0f);
  std::vector<std::int32_t> IDOWN(size, 0), IUP(size, 0);
  for (std::int32_t K = 1; K <= N; ++K) {
    const auto k = static_cast<std::size_t>(K);
    SUMTHETA[k] = SUMTHETA[k - 1] + THETA[k - 1] * AREA[k - 1];
    SUMAREA[k] = SUMAREA[k - 1] + AREA[k - 1];
  }
  for (std::int32_t I = DN; I <= N - DN; ++I) {
    const auto i = static_cast<std::size_t>(I);
    std::int32_t down = I - DN;
    float ADOWN = 0.0f;
    for (;;) {
      ADOWN = SUMAREA[i] - SUMAREA[static_cast<std::size_t>(down)];
      if (ADOWN >= LAMIN || down == 0) break;
      --down;
    }
    std::int32_t up = I + DN;
    float AUP = 0.0f;
    for (;;) {
      AUP = SUMAREA[static_cast<std::size_t>(up)] - SUMAREA[i];
      if (AUP >= LAMIN || up == N) break;
      ++up;
    }
    const float MEANDOWN = (SUMTHETA[i] - SUMTHETA[static_cast<std::size_t>(down)]) / ADOWN;
    MEANUP[i] = (SUMTHETA[static_cast<std::size_t>(up)] - SUMTHETA[i]) / AUP;
    DMEAN[i] = std::fabs(MEANUP[i] - MEANDOWN);
    IDOWN[i] = down == 0 ? 1 : down;
    IUP[i] = up;
  }

  // First pass: abrupt changes, the largest first.
  while (e.NPOINT < 20) {
    const float DMEANMAX = largest(DMEAN, 1, N);
    if (DMEANMAX < DMEANMIN) break;
    std::int32_t I = DN;
    while (I <= N - DN && DMEAN[static_cast<std::size_t>(I)] != DMEANMAX) ++I;
    if (I > N - DN) break;
    e.SPOINT[static_cast<std::size_t>(++e.NPOINT)] = I;
    for (std::int32_t K = IDOWN[static_cast<std::size_t>(I)]; K <= IUP[static_cast<std::size_t>(I)]; ++K) {
      DMEAN[static_cast<std::size_t>(K)] = -std::fabs(DMEAN[static_cast<std::size_t>(K)]);
      MEANUP[static_cast<std::size_t>(K)] = -std::fabs(MEANUP[static_cast<std::size_t>(K)]);
    }
  }

  // Second pass: gradual changes within runs of unbarred candidates; IDOWN, IUP and DMEAN now hold
  // each run's position of its smallest and of its largest mean and its range.
  while (e.NPOINT < 20) {
    float MEANMAX = -1.0f, MEANMIN = kLargestFloat;
    std::int32_t NSEG = 0;
    for (std::int32_t I = DN; I <= N - DN + 1; ++I) {
      const float m = MEANUP[static_cast<std::size_t>(I)];
      if (m >= 0.0f) {
        if (MEANMAX == -1.0f) {
          ++NSEG;
          IDOWN[static_cast<std::size_t>(NSEG)] = I;
        }
        if (m > MEANMAX) {
          IUP[static_cast<std::size_t>(NSEG)] = I;
          MEANMAX = m;
        }
        if (m < MEANMIN) {
          IDOWN[static_cast<std::size_t>(NSEG)] = I;
          MEANMIN = m;
        }
      } else {
        if (MEANMAX > -1.0f) DMEAN[static_cast<std::size_t>(NSEG)] = MEANMAX - MEANMIN;
        MEANMAX = -1.0f;
        MEANMIN = kLargestFloat;
      }
    }
    if (NSEG == 0) break;
    const float DMEANMAX = largest(DMEAN, 1, NSEG);
    if (DMEANMAX < DMEANMIN) break;
    std::int32_t THIS_SEG = 1;
    while (THIS_SEG <= NSEG && DMEAN[static_cast<std::size_t>(THIS_SEG)] != DMEANMAX) ++THIS_SEG;
    if (THIS_SEG > NSEG) break;
    const std::int32_t low = IDOWN[static_cast<std::size_t>(THIS_SEG)],
                       high = IUP[static_cast<std::size_t>(THIS_SEG)];
    const float HIT = (MEANUP[static_cast<std::size_t>(high)] + MEANUP[static_cast<std::size_t>(low)]) * 0.5f;
    const std::int32_t step = high >= low ? 1 : -1;
    std::int32_t I = low;
    while (MEANUP[static_cast<std::size_t>(I)] < HIT && I != high) I += step;
    e.SPOINT[static_cast<std::size_t>(++e.NPOINT)] = I;
    for (std::int32_t K = std::max(I - DN, 1); K <= std::min(I + DN, N); ++K)
      MEANUP[static_cast<std::size_t>(K)] = -std::fabs(MEANUP[static_cast<std::size_t>(K)]);
  }
  return e;
}

SegmentEnds segment_values(const SegmentEnds& ends, std::span<const float> THETA, std::span<const float> AREA,
                           OfeRecord& ofe) {
  SegmentEnds e = ends;
  const std::int32_t NPOINT = e.NPOINT;
  if (NPOINT >= 2) SORTI(std::span<std::int32_t>(e.SPOINT).subspan(1, static_cast<std::size_t>(NPOINT)));
  ofe.NSEGS = NPOINT;
  ofe.SLOPE.assign(static_cast<std::size_t>(NPOINT), 0.0f);
  ofe.ASEG.assign(static_cast<std::size_t>(NPOINT), 0.0f);
  ofe.LSUM.assign(static_cast<std::size_t>(NPOINT) + 1, 0.0f);
  for (std::int32_t I = 1; I <= NPOINT; ++I) {
    float THETASUM = 0.0f, AREASUM = 0.0f;
    for (std::int32_t J = e.SPOINT[static_cast<std::size_t>(I - 1)] + 1;
         J <= e.SPOINT[static_cast<std::size_t>(I)]; ++J) {
      THETASUM = THETASUM + THETA[static_cast<std::size_t>(J - 1)] * AREA[static_cast<std::size_t>(J - 1)];
      AREASUM = AREASUM + AREA[static_cast<std::size_t>(J - 1)];
    }
    const auto i = static_cast<std::size_t>(I);
    ofe.SLOPE[i - 1] = THETASUM / AREASUM;
    ofe.ASEG[i - 1] = AREASUM;
    ofe.LSUM[i] = ofe.LSUM[i - 1] + AREASUM;
  }
  const float total = ofe.LSUM[static_cast<std::size_t>(NPOINT)];
  for (float& v : ofe.LSUM) v = v / total;
  return e;
}

}  // namespace kestrand::mirrabel
