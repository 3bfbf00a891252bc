// Depression flooding of the DEM's elevation layer: `FlagClosedDepressions` marks every cell that
// drains to the outer boundary of the data, and `Flood` removes the remaining closed depressions by
// cutting a channel down from each outlet or filling the depression to the outlet's level. Both
// work in place on `elev` (in memory or in a scratch file in cell access), marking drained cells
// with minus their elevation. Columns and rows are 1-based, row 1 the northern row; lengths in the
// DEM's length unit. Failures: the DEM's `status` -1 and a report printed at once.
#pragma once

#include <cstdint>

namespace kestrand {

class DEM_TYPE;

// Paints (value -> -|value|) every cell from which a path that never rises leads to a positive
// cell on the outer boundary of the region of non-zero cells holding the first positive cell;
// cells left positive lie in closed depressions. A layer without a positive cell is left as it is.
// Peak memory: the paint queue, 8 bytes per cell of the largest front.
void FlagClosedDepressions(DEM_TYPE& dem);

// Removes the closed depressions of `elev` (nodata 0, valid elevations positive, as the DEM set-up
// leaves it): depressions whose outlet lies at most `cutDepth` above the pit-side cell are drained
// by a channel of at most `cutLength` cut downstream from the outlet, the others are raised to the
// outlet's level. Prints the header, the counts line (the cutting and filling counts of the whole
// run, the cells lowered and raised in this call) and a rule. Every data cell leaves painted.
// Peak memory: the paint queue (8 bytes per cell of the largest front), the channel lists
// (8 bytes per cell of `cutLength`), the kept outlet walk (at most about 150 bytes per step of the
// longest region boundary) and two bytes per cell marking the directions of the kept walk's steps
// and of the steps of the walk being planned at it.
void Flood(DEM_TYPE& dem, float cutLength, float cutDepth);

// The counts of one `Flood` call (cutting and filling as run totals), for callers and tests.
struct FloodCounts {
  std::int64_t cutting = 0;
  std::int64_t filling = 0;
  std::int64_t lowered = 0;
  std::int64_t raised = 0;
  // Steps the outlet searches walked (the whole boundary on a first search, the changed steps
  // after): the walking cost of the call.
  std::int64_t examined = 0;
};
// The counts the last `Flood` call printed.
FloodCounts last_flood_counts();

}  // namespace kestrand
