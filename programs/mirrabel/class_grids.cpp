#include "mirrabel/class_grids.h"

#include <algorithm>

namespace kestrand::mirrabel {

std::int32_t vegetation_class(std::span<const float> VEGCNT) {
  std::int32_t THIS_CLASS = 0;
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
      d.FIRECLASS.val(c, r) = fp.PSEV;
      // FUELGRID holds -1..NFUEL, VEGCNT(m) sits at [m + 1].
      d.VEGCNT[static_cast<std::size_t>(d.FUELGRID.val(c, r) + 1)] += d.TA.val(c, r);
    }
    const std::int32_t THIS_CLASS = vegetation_class(d.VEGCNT);
    slope.OFE[IPOLY].OVEG = THIS_CLASS;
    for (std::int32_t k = ICNT; k < ICNT + fp.PNCELL; ++k) {
      const auto cell = static_cast<std::size_t>(p.ORDER[static_cast<std::size_t>(k)] - 1);
      d.FIREVEG.val(bank.COL[cell], bank.ROW[cell]) = THIS_CLASS;
    }
    ICNT += fp.PNCELL;
  }
}

}  // namespace kestrand::mirrabel
