// Drain points: user drain points (culverts, existing drains) snapped to the nearest road node
// within the search radius (a sag or other drain place first), which becomes a drain (type 5); then
// every section's drain end numbered and, with a water-bar spacing table, sections longer than the
// spacing for their gradient broken by further drains. Leaves `drainCount` and `sectionCount`.
// Metres; node and drain numbers 1-based. An unreadable drain-point shapefile ends the run.
#pragma once

#include "pashtel/road_run.h"

namespace kestrand::pashtel {

// The spacing allowed for `gradient`: the first row whose gradient is greater; beyond the last row,
// the last row's spacing; an empty table allows any length.
float allowed_spacing(const std::vector<WaterBarRow>& table, float gradient);

// "Adding user-specified drain points" (only with a drain-point shapefile).
void AddDrainPoints(RoadRun& run);

// "Counting segments, breaking any that are too long".
void CountAndBreakSections(RoadRun& run);

}  // namespace kestrand::pashtel
