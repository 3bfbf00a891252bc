/*
 * Frees a wing's arrays while its record stays usable; a second call finds nothing left to free.
 */
#include "ulvenar/wing_records.h"

namespace kestrand::ulvenar {

void DestroyWing(DRAINAGEWINGTYPE& wing) {
  if (wing.ofeIndex.allocated()) wing.ofeIndex.release();
  if (wing.profileSlope.allocated()) wing.profileSlope.release();
  // Swapping with an empty vector returns the capacity, which `clear()` would keep.
  for (OFETYPE& o : wing.ofe)
    if (!o.profile.empty()) std::vector<OFEPOINT>().swap(o.profile);
  if (!wing.ofe.empty()) std::vector<OFETYPE>().swap(wing.ofe);
}

}  // namespace kestrand::ulvenar
