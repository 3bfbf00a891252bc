// OFE consolidation (`consolidate`): reduces a wing's runs (top of the wing first) to at most the
// maximum number of overland-flow elements, first by merging small runs into their neighbours under
// a rising area threshold (sweeps at W, W, 2W, ... 49W), then, when more runs remain, by choosing the
// cut of the runs into exactly that many contiguous groups that leaves the least cell weight outside
// each group's dominant cover-and-soil pair. Areas and W in cells. The one failure, a table that
// cannot be allocated, is added to the caller's error list (not printed); the runs are then those
// the merging left.
#pragma once

#include <cstdint>
#include <vector>

#include "inputfile/error_list.h"
#include "ulvenar/wing_records.h"

namespace kestrand::ulvenar {

// Routine text of the allocation report.
inline constexpr const char* kConsolidateRoutine = "SUBROUTINE consolidate in MODULE DrainageWing_Class";

// `runs` is replaced by the consolidated runs; `cells` are the wing's cells whose runs they are
// (the runs' counts add up to its N), `effWidth` is W (the larger of the wing's width and 1) and
// `maxOFE` the maximum number of OFEs m (1 or more). The delineation calls it when it has more runs
// than m, or at least two runs of which the smallest area is below W; it may be called on any runs.
void consolidate(std::vector<WINGRUNTYPE>& runs, const WingCellsView& cells, float effWidth,
                 std::int32_t maxOFE, ErrorList& err);

}  // namespace kestrand::ulvenar
