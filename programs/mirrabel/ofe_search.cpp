/*
 * Finds break points by trying the possible divisions in turn: prepare builds running class areas
 * and must come first, BRUTE then sets the break points level by level, and the scoring at the
 * deepest level keeps the best division in the shared state. Running sums make the class area of a
 * run of polygons one subtraction. DIVIDE stands apart and subtracts its caller's running sums in
 * the same way.
 */
#include "mirrabel/ofe_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

void OfeSearch::prepare(std::int32_t nseverity, std::span<const std::int32_t> classes,
                        std::span<const float> areas) {
  NSEVERITY = nseverity;
  NPOLY = static_cast<std::int32_t>(classes.size());
  ACUM.assign(static_cast<std::size_t>(NSEVERITY + 1) * (static_cast<std::size_t>(NPOLY) + 1), 0.0f);
  for (std::int32_t K = 1; K <= NPOLY; ++K) {
    // Classes 1, 0, 1 with areas 4, 2, 3 give ACUM(1, 0..3) = 0, 4, 4, 7.
    for (std::int32_t J = 0; J <= NSEVERITY; ++J) acum(J, K) = acum(J, K - 1);
    std::int32_t J = classes[static_cast<std::size_t>(K - 1)];
    if (J < 0 || J > NSEVERITY) J = 0;
    acum(J, K) = acum(J, K) + areas[static_cast<std::size_t>(K - 1)];
  }
  BESTMISS = kLargestFloat;
  PNT.fill(0);
  PNT[MAXOFE] = NPOLY;
}

namespace {

// Scores the complete division in PNT.
void score(OfeSearch& s, std::int32_t NSEVERITY) {
  if (s.scored != nullptr) s.scored->push_back({s.PNT[1], s.PNT[2]});
  float MISS = 0.0f;
  for (std::int32_t THIS_OFE = 1; THIS_OFE <= MAXOFE; ++THIS_OFE) {
    float AMAX = 0.0f;
    float S = 0.0f;
    for (std::int32_t J = 0; J <= NSEVERITY; ++J) {
      const float ACLASS = s.acum(J, s.PNT[static_cast<std::size_t>(THIS_OFE)]) -
                           s.acum(J, s.PNT[static_cast<std::size_t>(THIS_OFE - 1)]);
      if (ACLASS > AMAX) {
        s.OFESEVERITY[static_cast<std::size_t>(THIS_OFE)] = J;
        AMAX = ACLASS;
      }
      S = S + ACLASS;
    }
    MISS = MISS + (S - AMAX);
    if (MISS > s.BESTMISS) return;
  }
  // Strictly less, so the first of equally good divisions stays.
  if (MISS < s.BESTMISS) {
    s.KEEPPNT = s.PNT;
    s.KEEPSEVERITY = s.OFESEVERITY;
    s.BESTMISS = MISS;
  }
}

}  // namespace

void BRUTE(OfeSearch& s, std::int32_t LEVEL, std::int32_t IFIRST, std::int32_t NSEVERITY) {
  // Leaves a polygon for each later OFE: with NPOLY 5 and MAXOFE 3, level 1 runs from 1 to 3 and
  // level 2 ends at 4. With fewer polygons than MAXOFE nothing is scored.
  const std::int32_t H = LEVEL + s.NPOLY - MAXOFE;
  for (std::int32_t I = IFIRST; I <= H; ++I) {
    s.PNT[static_cast<std::size_t>(LEVEL)] = I;
    if (LEVEL < MAXOFE - 1) {
      BRUTE(s, LEVEL + 1, I + 1, NSEVERITY);
    } else {
      score(s, NSEVERITY);
    }
  }
}

std::int32_t DIVIDE(std::int32_t NFIRST, std::int32_t NLAST, std::span<const float> SUMAREA,
                    std::span<const float> SUMTHETA, float MINAREA) {
  float DMEANMAX = 0.0f;
  std::int32_t ISPLIT = 0;
  // Limits a caller must keep; outside them there is nothing to split.
  if (NFIRST < 1 || NLAST >= static_cast<std::int32_t>(std::min(SUMAREA.size(), SUMTHETA.size()))) return 0;
  auto at = [](std::span<const float> v, std::int32_t i) { return v[static_cast<std::size_t>(i)]; };
  for (std::int32_t I = NFIRST; I <= NLAST - 1; ++I) {
    const float AREAUP = at(SUMAREA, NLAST) - at(SUMAREA, I);
    const float AREADOWN = at(SUMAREA, I) - at(SUMAREA, I - 1);
    // The negated comparisons also pass over a NaN area.
    if (!(AREAUP >= MINAREA) || !(AREADOWN >= MINAREA)) continue;
    const float MEANUP = (at(SUMTHETA, NLAST) - at(SUMTHETA, I)) / AREAUP;
    const float MEANDOWN = (at(SUMTHETA, I) - at(SUMTHETA, I - 1)) / AREADOWN;
    const float DMEAN = std::fabs(MEANUP - MEANDOWN);
    // Areas 1, 1, 1 with gradients 0.1, 0.1, 0.4 and MINAREA 1 give differences 0.15 and 0.3, so
    // ISPLIT is 2.
    if (DMEAN > DMEANMAX) {
      DMEANMAX = DMEAN;
      ISPLIT = I;
    }
  }
  return ISPLIT;
}

}  // namespace kestrand::mirrabel
