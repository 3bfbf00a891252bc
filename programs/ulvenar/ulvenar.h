// Ulvenar, the drainage-wing program: one run reads a keyword input file that names a DEM, its
// reach shapefile and cover and soil rasters, walks every reach in segments of about a target
// width, delineates the drainage wing on the right and on the left of each segment, and writes the
// wings and their overland-flow elements as two CSV tables and six check rasters. `run` returns 0
// after a normal end; a run that stops on an error throws RunStopped (exit status 1).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "inputfile/error_list.h"
#include "platform/console.h"

namespace kestrand::ulvenar {

inline constexpr const char* kBannerTitle = "DrainageWing Ulvenar, October 15, 2013";
inline constexpr const char* kClosingTitle = "DrainageWing Ulvenar, Version September 10, 2013";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

// The number of segments of a reach of `reachLength` metres at `targetWidth`: the nearest whole
// number to their quotient (halves away from zero), at least 1; 1 for a width of 0 or less.
std::int32_t segment_count(float reachLength, float targetWidth);

// Walks reach `reach` (1-based) of `net` from its downstream end node up its first upstream nodes
// and hands each segment, downstream first, to `segment` as (lower node, upper node). A walk that
// cannot go on stops the run with its message ("Initial downNode not found", "Upnode not found",
// "Exceeded reachlength", ...).
void walk_reach(const CHANNELNETWORK_TYPE& net, std::int64_t reach, const CHANNELNODELIST_TYPE& nodeList,
                float targetWidth, ErrorList& errors,
                const std::function<void(std::int64_t down, std::int64_t up)>& segment);

}  // namespace kestrand::ulvenar
