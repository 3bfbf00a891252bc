// The channel fixture kit of a synthetic V-valley: the valley's DEM (synthetic_dem.h) run through
// the kit with thresholds that start channels where the tests want them.
#pragma once

#include <string>

#include "tools/channel_kit/channel_kit.h"
#include "tools/channel_kit/synthetic_dem.h"

namespace kestrand::channel_kit {

// The kit of a synthetic V-valley: its DEM written as elev_<dataID> (no projection file), then the
// same chain with a slope exponent of 1 and an area-slope threshold (ncols x cellsize^2 x downSlope)
// that starts one channel on the floor some rows below the head (48 nodes of the 60 rows of the
// default shape) and none on the sides; a threshold a quarter of that puts channels on the sides.
// Beside the kit's files it writes the analytic floor widths (ChannelKit::floorWidthTable).
ChannelKit build_v_valley_kit(const std::string& folder, const VValley& valley,
                              const std::string& dataID = "vv");
// The options build_v_valley_kit runs the chain with.
ChannelKitOptions v_valley_kit_options(const VValley& valley, const std::string& dataID = "vv");

}  // namespace kestrand::channel_kit
