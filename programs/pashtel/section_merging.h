// Section merging: in a traced link, sections shorter than the minimum segment length, or else with
// less than the minimum relief, are merged into their neighbours one at a time until none is left
// (or one section remains); where a merge removes a dip or a bump, the fitted elevations of the
// nodes in between follow a straight line or are clamped, and their labels take the merged trend.
// Only `fitElev` and `type` of the link's inner nodes change. Nothing here fails.
#pragma once

#include "pashtel/road_run.h"

namespace kestrand::pashtel {

// Merges the run's `sections` of the traced link (`indexNodes`, `linkX`, `linkY`).
void MergeSections(RoadRun& run);

}  // namespace kestrand::pashtel
