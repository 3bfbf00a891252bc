// OFE slope profiles (`BuildOfeProfiles`): gives every OFE of a wing a profile of two to `maxPoints`
// points, each the position along the OFE (fraction of its cell weight above the point) and the mean
// gradient of a window of cells around that position taken over the whole wing; each OFE after the
// first starts with the last gradient of the OFE above it. Single precision throughout, as the
// tables show it. Nothing fails or reports.
#pragma once

#include <cstdint>
#include <vector>

#include "ulvenar/wing_records.h"

namespace kestrand::ulvenar {

// `ofe` holds one OFE per run of `runs` (same order, top first); each one's `profile` is replaced.
// `cells` gives the weight and gradient of the wing's cells in wing order; `effWidth` is W, the
// larger of the wing's width and 1. The delineation passes `maxPoints` 3.
void BuildOfeProfiles(std::vector<OFETYPE>& ofe, const std::vector<WINGRUNTYPE>& runs,
                      const WingCellsView& cells, float effWidth, std::int32_t maxPoints);

}  // namespace kestrand::ulvenar
