// Pashtel's output shapefiles: the road nodes (on request), the drain points with the reach, flow
// length and flow-path slope to the channel and the road length draining to each, and the road
// network, one line per road section from its drain end with its length, slope, drain values and
// road ID values. Metres. Failures to build or write the road network end the run; a failed
// road-node or drain-point file is reported and the run goes on.
#pragma once

#include "pashtel/road_run.h"

namespace kestrand::pashtel {

void WriteRoadOutputs(RoadRun& run);

}  // namespace kestrand::pashtel
