// Road segments at DEM-cell edges: the road polylines cut at every cell edge they cross into
// pieces that each lie in one cell and have valid elevations at both ends (`ChopRoadSegments`),
// and the road-segment table written as the "roadX_" shapefile that the grid-sampling program
// reads (`BuildRoadSegmentTable`). Columns and rows are 1-based, row 1 northern; metres. Failures
// end the run.
#pragma once

#include <string_view>
#include <vector>

#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "inputfile/attribute_list.h"
#include "pashtel/road_graph.h"
#include "pashtel/road_run.h"

namespace kestrand::pashtel {

// Cuts the polylines of `roads` at the edges of the cells of `elev`'s frame. A piece is kept when
// the elevations at both its ends are at least the grid's smallest valid elevation; a piece of no
// length (where a line passes through a cell corner) is never kept, and the piece after it starts
// where the one before it ended. Segments are appended to `segments` in road, part and vertex
// order. Returns the number of kept segments.
std::int64_t cut_road_segments(const LINEVECTORTYPE& roads, R4GRID_TYPE& elev,
                               std::vector<ROADSEGMENT_TYPE>& segments);

// "Chopping road DEM-cell segments": the run's roads cut into `cellSegments`; none kept stops the
// run with "No DEM-cell-edge crossings delineated".
void ChopRoadSegments(RoadRun& run);

// "Building Road Segment shapefile": completes each segment's elevations, reach and length, builds
// `roadSeg` and its field list, and writes it when `segmentOutput` is named.
void BuildRoadSegmentTable(RoadRun& run);

// The reach of the channel node whose wing value is `wingValue` (-1 without one).
std::int64_t reach_of_wing(const RoadRun& run, std::int64_t wingValue);

}  // namespace kestrand::pashtel
