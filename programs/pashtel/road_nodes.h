// The road-node table: every distinct segment end point (exact coordinates) becomes one node that
// lists the segments ending there; each node then learns the node at the other end of each of its
// segments, the road ID values of its segments, and whether two roads meet at it (type 7). Node
// and segment numbers are 1-based. Failures end the run; the "error p" and "Mismatch seg-node"
// console lines report an inconsistent table and the run goes on.
#pragma once

#include <cstdint>

#include "pashtel/road_run.h"

namespace kestrand::pashtel {

// "Creating nodelist": the nodes of `cellSegments` (a segment that repeats one between the same two
// nodes is skipped, its node1 and node2 left 0).
void BuildRoadNodes(RoadRun& run);

// "Routing Network: identifying neighbors".
void IdentifyNeighbors(RoadRun& run);

// "Assigning user-specified IDs" (only with road ID fields).
void AssignRoadIds(RoadRun& run);

// Every node type 0, then 7 at nodes of two or more segments whose roads (or road ID values) differ.
void MarkRoadChanges(RoadRun& run);

}  // namespace kestrand::pashtel
