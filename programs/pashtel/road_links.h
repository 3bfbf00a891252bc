// Road links and their drainage direction: a link is the road between two link ends (nodes of type
// 6 stream crossing, 7 road change, 8 road end or junction). Each link is traced once per pass into
// `linkX` (distance from its start, metres), `linkY` (elevation above its start) and `indexNodes`,
// labelled (rising, falling, flat, crest, sag), cut into sections at crests, sags, drains and its
// end, and each section's drain end decided. Positions and numbers are 1-based. "Routing error" and
// "Cannot find neighbor" end the run.
#pragma once

#include <cstdint>
#include <functional>

#include "pashtel/road_run.h"

namespace kestrand::pashtel {

// "Flagging intersections": nodes still of type 0 with one segment or three or more become 8.
void FlagIntersections(RoadRun& run);

// Traces the link from `startNode` through its neighbour `firstStep` (left by neighbour slot
// `slot`, 1-based) to the next link end, marking the nodes it steps onto visited; fills the run's
// link arrays and returns the number of positions.
std::int32_t TraceLink(RoadRun& run, std::int64_t startNode, std::int64_t firstStep, std::int32_t slot);

// Labels the inner nodes of the traced link and makes neighbour entries negative where the road
// descends from a node toward that neighbour (the link's start and every crest).
void LabelLink(RoadRun& run);

// Cuts the traced link into `sections` at nodes of type above 2; returns their number.
std::int32_t LinkSections(RoadRun& run);

// The link positions of a section's drain end and of its other end.
struct DrainEnds {
  std::int64_t drainPos = 0;
  std::int64_t topPos = 0;
};
DrainEnds DrainDirection(const RoadRun& run, const LINKSECTION_TYPE& section);

// The gradient (rise over run, never negative) of a network section, `length` metres along the
// road with `rise` between its ends (the SLOPE written for it). The ends take the elevations of the DEM cells
// they lie in, so a piece shorter than a cell (a road cutting a cell corner) can carry the whole relief
// between two neighbouring cells: the run is at least one cell's (`cellsize`), or the length when
// longer, so no section is steeper than the cells it crosses. A stretch of no length is level.
double section_gradient(double rise, double length, double cellsize);

// Walks every link once: link ends in node order, their neighbour slots in order, into neighbours
// not yet visited and below type 6; `visit` is called after each trace. Resets `visited` first.
void walk_links(RoadRun& run, const std::function<void(std::int64_t startNode, std::int32_t slot)>& visit);

// "Delineating links: ": every node's fitted elevation set to its elevation, then every link
// traced, labelled, cut into sections and, with two or more sections, merged.
void DelineateLinks(RoadRun& run);

}  // namespace kestrand::pashtel
