/*
 * Turns the traced cells of one channel bank into a hillslope profile. Cells are ordered from the
 * farthest down to the channel, runs of one fire class become polygons, and these are reduced to
 * at most MAXOFE OFEs, which then get spans, gradient segments and lengths. profile_bank drives
 * the work and calls build_profile first, which sizes slope.OFE and appends the sentinel distance
 * that the later steps read. ORDER holds 1-based cell numbers, so lookups into the bank arrays
 * subtract 1.
 */
#include "mirrabel/hillslope_profile.h"

#include <cmath>

#include "mirrabel/class_grids.h"
#include "mirrabel/gradient_segments.h"
#include "platform/sorting.h"

namespace kestrand::mirrabel {

// Reversing an ascending sort puts the farthest cell first, and cells at equal distance come out
// in reverse cell order. DIST {10, 30, 20} gives {2, 3, 1, 4}, where the final 4 is the sentinel.
std::vector<std::int32_t> profile_order(std::span<const float> DIST) {
  const std::size_t n = DIST.size();
  std::vector<std::int32_t> REVORDER(n);
  // The suite's stable index sort of 4-byte reals (the body of SortIndexR4): ties in cell order.
  SortIndex<float>(DIST, REVORDER);
  std::vector<std::int32_t> ORDER(n + 1);
  for (std::size_t k = 0; k < n; ++k) ORDER[k] = REVORDER[n - 1 - k];
  ORDER[n] = static_cast<std::int32_t>(n + 1);
  return ORDER;
}

// Area-weighted vector mean of aspects in radians, returned in degrees; summing sines and cosines
// keeps directions either side of north from averaging to south. XSUM = -1 and YSUM = 1 give alpha
// = 45 and the result 315.
float hillslope_aspect(std::span<const float> AREA, std::span<const float> ASP) {
  float XSUM = 0.0f, YSUM = 0.0f;
  for (std::size_t k = 0; k < AREA.size(); ++k) XSUM = XSUM + AREA[k] * std::sin(ASP[k]);
  for (std::size_t k = 0; k < AREA.size(); ++k) YSUM = YSUM + AREA[k] * std::cos(ASP[k]);
  // Both zero tests come before the division and the quadrant choice; when both sums are 0 the
  // result is 270.
  if (YSUM == 0.0f) return XSUM > 0.0f ? 90.0f : 270.0f;
  if (XSUM == 0.0f) return YSUM > 0.0f ? 0.0f : 180.0f;
  const float alpha = std::atan(std::fabs(XSUM / YSUM)) * RADIAN_TO_DEGREE;
  if (XSUM > 0.0f) return YSUM > 0.0f ? alpha : 180.0f - alpha;
  return YSUM < 0.0f ? 180.0f + alpha : 360.0f - alpha;
}

std::vector<FirePolygon> fire_polygons(std::span<const std::int32_t> ORDER, std::span<const float> AREA,
                                       std::span<const std::int32_t> FIRE) {
  std::vector<FirePolygon> polys;
  // Stops before ORDER's last entry, the sentinel, which has no area or class.
  for (std::size_t k = 0; k + 1 < ORDER.size(); ++k) {
    const auto c = static_cast<std::size_t>(ORDER[k] - 1);
    // Only neighbours in ORDER are joined, so classes 2, 2, 3, 2 make three polygons.
    if (polys.empty() || FIRE[c] != polys.back().PSEV) {
      polys.push_back({AREA[c], 0.0f, 1, FIRE[c]});
    } else {
      polys.back().PAREA = polys.back().PAREA + AREA[c];
      ++polys.back().PNCELL;
    }
  }
  return polys;
}

void choose_ofes(std::vector<FirePolygon>& polys, std::int32_t NSEVERITY, OfeSearch& s) {
  if (static_cast<std::int32_t>(polys.size()) <= MAXOFE) return;
  std::vector<std::int32_t> classes;
  std::vector<float> areas;
  for (const FirePolygon& p : polys) {
    classes.push_back(p.PSEV);
    areas.push_back(p.PAREA);
  }
  s.prepare(NSEVERITY, classes, areas);
  BRUTE(s, 1, 1, NSEVERITY);
  // The swap releases the search table's memory, which clear() would keep.
  std::vector<float>().swap(s.ACUM);
  // Neighbouring OFEs of one class are merged, the break between them removed.
  std::int32_t NPOLY = MAXOFE;
  for (std::int32_t I = 1; I < NPOLY;) {
    if (s.KEEPSEVERITY[static_cast<std::size_t>(I)] == s.KEEPSEVERITY[static_cast<std::size_t>(I + 1)]) {
      for (std::int32_t J = I; J <= NPOLY - 1; ++J) {
        s.KEEPPNT[static_cast<std::size_t>(J)] = s.KEEPPNT[static_cast<std::size_t>(J + 1)];
        s.KEEPSEVERITY[static_cast<std::size_t>(J)] = s.KEEPSEVERITY[static_cast<std::size_t>(J + 1)];
      }
      --NPOLY;
    } else {
      ++I;
    }
  }
  std::vector<FirePolygon> ofes;
  for (std::int32_t I = 1; I <= NPOLY; ++I) {
    FirePolygon o;
    for (std::int32_t k = s.KEEPPNT[static_cast<std::size_t>(I - 1)] + 1;
         k <= s.KEEPPNT[static_cast<std::size_t>(I)]; ++k) {
      o.PAREA = o.PAREA + polys[static_cast<std::size_t>(k - 1)].PAREA;
      o.PNCELL += polys[static_cast<std::size_t>(k - 1)].PNCELL;
    }
    // The class comes from the search, not from the polygons summed above.
    o.PSEV = s.KEEPSEVERITY[static_cast<std::size_t>(I)];
    ofes.push_back(o);
  }
  polys = std::move(ofes);
}

// A span runs from an OFE's first cell to the first cell of the next, or to the sentinel at
// distance 0 for the last. Distances 30, 20, 10, 0 with OFEs of 2 and 1 cells give spans 20 and
// 10.
void ofe_spans(std::vector<FirePolygon>& polys, std::span<const std::int32_t> ORDER,
               std::span<const float> DIST) {
  std::int32_t ICNT = 1;
  auto dist_at = [&](std::int32_t k) {
    return DIST[static_cast<std::size_t>(ORDER[static_cast<std::size_t>(k - 1)] - 1)];
  };
  for (FirePolygon& p : polys) {
    p.PSPAN = dist_at(ICNT) - dist_at(ICNT + p.PNCELL);
    ICNT += p.PNCELL;
  }
}

bool build_profile(MirrabelData& d, BankArrays& bank, std::int32_t THIS_ID, BankProfile& p) {
  HillslopeRecord& slope = d.SLOPE[THIS_ID];
  const std::int32_t n = slope.NCELL;
  if (n < 1) return false;
  const auto cells = static_cast<std::size_t>(n);
  const std::span<const float> DIST(bank.DIST.data(), cells), AREA(bank.AREA.data(), cells),
      ASP(bank.ASP.data(), cells);
  p.A = 0.0f;
  for (float a : AREA) p.A = p.A + a;
  p.ORDER = profile_order(DIST);
  // The resize may move the buffer, so the DIST span must not be used from here on.
  bank.DIST.resize(cells + 1);
  bank.DIST[cells] = 0.0f;  // the sentinel cell n + 1 at the channel
  p.MAXL = bank.DIST[static_cast<std::size_t>(p.ORDER[0] - 1)];
  p.PWIDTH = p.A / p.MAXL;
  if (p.PWIDTH < 1.0f) p.PWIDTH = 1.0f;
  slope.HASPECT = hillslope_aspect(AREA, ASP);
  p.FIREPOLY = fire_polygons(p.ORDER, AREA, std::span<const std::int32_t>(bank.FIRE.data(), cells));
  choose_ofes(p.FIREPOLY, d.matrix.NSEVERITY, d.search);
  ofe_spans(p.FIREPOLY, p.ORDER, bank.DIST);
  slope.OFE.assign(p.FIREPOLY.size(), OfeRecord());
  return true;
}

void profile_bank(MirrabelData& d, BankArrays& bank, std::int32_t THIS_ID) {
  BankProfile p;
  if (!build_profile(d, bank, THIS_ID, p)) return;
  HillslopeRecord& slope = d.SLOPE[THIS_ID];
  slope.NOFE = static_cast<std::int32_t>(p.FIREPOLY.size());
  std::vector<float> THETA, AREA;
  std::vector<SegmentEnds> ends;
  // Counts the cells taken by earlier OFEs; the OFEs must stay in ORDER's sequence for it to find
  // their cells.
  std::int32_t ICNT = 0;
  for (std::size_t IPOLY = 0; IPOLY < p.FIREPOLY.size(); ++IPOLY) {
    const FirePolygon& fp = p.FIREPOLY[IPOLY];
    OfeRecord& ofe = slope.OFE[IPOLY];
    THETA.clear();
    AREA.clear();
    for (std::int32_t K = 1; K <= fp.PNCELL; ++K) {
      const auto c = static_cast<std::size_t>(p.ORDER[static_cast<std::size_t>(ICNT + K - 1)] - 1);
      THETA.push_back(bank.GRAD[c]);
      AREA.push_back(bank.AREA[c]);
    }
    ends.push_back(segment_values(gradient_breaks(THETA, AREA, fp.PAREA, p.PWIDTH), THETA, AREA, ofe));
    ofe.OSPAN = fp.PSPAN;
    ofe.OAREA = fp.PAREA;
    ofe.OSEV = fp.PSEV;
    ICNT += fp.PNCELL;
  }
  // Unlike PWIDTH, this width has no lower limit of 1, so the OFE lengths add up to the farthest
  // distance, apart from rounding. Area 9000 over 90 gives width 100, and an OFE of area 3600 is
  // then 36 long.
  slope.HWIDTH = p.A / bank.DIST[static_cast<std::size_t>(p.ORDER[0] - 1)];
  slope.HLENGTH = 0.0f;
  slope.HSPAN = 0.0f;
  for (OfeRecord& ofe : slope.OFE) {
    ofe.OLENGTH = ofe.OAREA / slope.HWIDTH;
    slope.HLENGTH = slope.HLENGTH + ofe.OLENGTH;
    slope.HSPAN = slope.HSPAN + ofe.OSPAN;
  }
  slope.HAREA = p.A;
  class_grids(d, bank, p, THIS_ID);
  mark_class_grids(d, bank, p, THIS_ID, ends);
}

}  // namespace kestrand::mirrabel
