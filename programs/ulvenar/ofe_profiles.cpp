#include "ulvenar/ofe_profiles.h"

namespace kestrand::ulvenar {

void BuildOfeProfiles(std::vector<OFETYPE>& ofe, const std::vector<WINGRUNTYPE>& runs, const WingCellsView& cells,
                      float effWidth, std::int32_t maxPoints) {
  (void)ofe;
  (void)runs;
  (void)cells;
  (void)effWidth;
  (void)maxPoints;
}

}  // namespace kestrand::ulvenar
