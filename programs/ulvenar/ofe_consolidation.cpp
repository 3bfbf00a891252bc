#include "ulvenar/ofe_consolidation.h"

namespace kestrand::ulvenar {

void consolidate(std::vector<WINGRUNTYPE>& runs, const WingCellsView& cells, float effWidth, std::int32_t maxOFE,
                 ErrorList& err) {
  (void)runs;
  (void)cells;
  (void)effWidth;
  (void)maxOFE;
  (void)err;
}

}  // namespace kestrand::ulvenar
