/*
 * Walks a bank's profile OFE by OFE, first to choose each OFE's vegetation class and then to mark
 * its cells in IDGRID. class_grids has to run before mark_class_grids, which stores the chosen
 * OVEG with every segment. Both keep ICNT as the count of profile cells in the OFEs already
 * passed, so p.ORDER must list the cells grouped in FIREPOLY order.
 */
#include "mirrabel/class_grids.h"

#include <algorithm>

namespace kestrand::mirrabel {

std::int32_t vegetation_class(std::span<const float> VEGCNT) {
  std::int32_t THIS_CLASS = 0;
  // Slot 1 is fuel model 0, so slot 0 never competes. Weights {5, 0.5, 2, 2} give class 1: slot 2
  // beats 0.5, and slot 3 only ties.
  float MAXCNT = VEGCNT[1];
  for (std::size_t I = 2; I < VEGCNT.size(); ++I) {
    if (VEGCNT[I] > 0.0f && VEGCNT[I] > MAXCNT) {
      MAXCNT = VEGCNT[I];
      THIS_CLASS = static_cast<std::int32_t>(I) - 1;
    }
  }
  return THIS_CLASS;
}

void class_grids(MirrabelData& d, const BankArrays& bank, const BankProfile& p, std::int32_t THIS_ID) {
  HillslopeRecord& slope = d.SLOPE[THIS_ID];
  std::int32_t ICNT = 0;
  for (std::size_t IPOLY = 0; IPOLY < p.FIREPOLY.size(); ++IPOLY) {
    const FirePolygon& fp = p.FIREPOLY[IPOLY];
    std::fill(d.VEGCNT.begin(), d.VEGCNT.end(), 0.0f);
    for (std::int32_t k = ICNT; k < ICNT + fp.PNCELL; ++k) {
      const auto cell = static_cast<std::size_t>(p.ORDER[static_cast<std::size_t>(k)] - 1);
      const std::int32_t c = bank.COL[cell], r = bank.ROW[cell];
      // FUELGRID holds -1..NFUEL, VEGCNT(m) sits at [m + 1].
      d.VEGCNT[static_cast<std::size_t>(d.FUELGRID.val(c, r) + 1)] += d.FRACTION.val(c, r);
    }
    slope.OFE[IPOLY].OVEG = vegetation_class(d.VEGCNT);
    ICNT += fp.PNCELL;
  }
}

void mark_class_grids(MirrabelData& d, const BankArrays& bank, const BankProfile& p, std::int32_t THIS_ID,
                      std::span<const SegmentEnds> ends) {
  const HillslopeRecord& slope = d.SLOPE[THIS_ID];
  std::int32_t ICNT = 0;
  for (std::size_t IPOLY = 0; IPOLY < p.FIREPOLY.size(); ++IPOLY) {
    const FirePolygon& fp = p.FIREPOLY[IPOLY];
    const OfeRecord& ofe = slope.OFE[IPOLY];
    const SegmentEnds& e = ends[IPOLY];
    // The segments, in order, cover the OFE's cells ICNT + 1 .. ICNT + PNCELL of the profile.
    for (std::int32_t I = 1; I <= e.NPOINT; ++I) {
      const std::int32_t segment =
          d.IDGRID.add(THIS_ID, {ofe.SLOPE[static_cast<std::size_t>(I - 1)], fp.PSEV, ofe.OVEG});
      // SPOINT values 0, 3, 7 give segment 1 the cells 1 to 3 and segment 2 the cells 4 to 7.
      // ORDER holds 1-based cell numbers, hence the second - 1 below.
      for (std::int32_t J = e.SPOINT[static_cast<std::size_t>(I - 1)] + 1;
           J <= e.SPOINT[static_cast<std::size_t>(I)]; ++J) {
        const auto cell = static_cast<std::size_t>(p.ORDER[static_cast<std::size_t>(ICNT + J - 1)] - 1);
        d.IDGRID.mark(bank.COL[cell], bank.ROW[cell], segment);
      }
    }
    ICNT += fp.PNCELL;
  }
}

}  // namespace kestrand::mirrabel
