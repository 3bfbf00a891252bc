// The node attributes that the attribute driver (`GetAttributes`) computes itself on the upstream
// tree of a node list: the maximum gradient downstream, downstream sums and length-weighted means
// of another column, the upstream channel length, barrier identifiers carried upstream from
// snapped barrier points, and lake and basin identifiers sampled from polygons or an integer grid.
// Node and column numbers are 1-based. Values stay on the nodes (never written to the node-attribute
// files). Each step returns false after its report (routine "GetAttributes in ChannelNode_Module",
// printed at once); the caller then ends its call with status -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"

namespace kestrand {

inline constexpr const char* kGetAttributesRoutine = "GetAttributes in ChannelNode_Module";

// "MAXDWNGRAD": every node holds the largest gradient on itself and the nodes down to its outlet.
bool max_downstream_gradient(CHANNELNODELIST_TYPE& list);
// "DOWNSTREAM SUM" / "DOWNSTREAM MEAN" (mean mode when `name` contains "MEAN"), with the entry's
// arguments ("FIELD TO SUM" or "INPUT FIELD", "SUMFROM" = MOUTH or OUTLET).
bool downstream_sum(CHANNELNODELIST_TYPE& list, std::string_view name,
                    const std::vector<std::string>& arguments);
// "UPCHANLEN": the channel length of the node and of every node above it, into column `name`.
bool upstream_channel_length(CHANNELNODELIST_TYPE& list, std::string_view name);
// "BARRIER": snaps the points of the entry's shapefile into barrier element `barrierNumber` and
// carries the first barrier met on the way down to every node.
bool barriers(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& arguments,
              std::int32_t barrierNumber);
// Lake ("LAKE", "LAKE MASK", "LAKE ID") or basin ("BASINID", ...) identifiers of the nodes, from a
// polygon shapefile rasterised on the DEM's frame or an integer grid.
bool lake_ids(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& arguments, const DEM_TYPE& dem);
bool basin_ids(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& arguments, const DEM_TYPE& dem);

// The MOUTH start rule of the downstream sums as one pass: every node once, with the value that
// visiting the mouths in ascending node order (each mouth, then the whole tree above its first
// upstream node, later visits overwriting) leaves. `in` and `out` are attribute columns.
// Memory: per node on the walk, the mouths whose visits reach it (a few on real networks).
bool downstream_sum_from_mouths(CHANNELNODELIST_TYPE& list, std::int32_t in, std::int32_t out, bool mean);

}  // namespace kestrand
