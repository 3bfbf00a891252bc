// Smoothing of a channel's fitted elevations along its path before its valley is measured, a step
// of the valley-width run: "LINEAR" cuts through every rise that dams a low point with a straight
// line; "CHANNEL WIDTHS" replaces each node's elevation by the value at the node of a straight line
// fitted by least squares to the nodes of a window around it, the window's length a number of
// channel widths (at least 10 cells), in metres. The smoothed values go to the run's fitted
// elevations; the 3 x 3 cells around every path node are marked as channel cells. Path positions
// are 1-based in the text. Nothing fails but an allocation (reported, false).
#pragma once

#include <cstdint>
#include <vector>

#include "channel/valley/valley_run.h"

namespace kestrand {

// Working profile of a path: node numbers, working elevations and distances along the path from
// its first node (metres).
struct ChannelProfile {
  std::vector<std::int64_t> node;
  std::vector<float> ce;
  std::vector<float> alongDist;
};

// Linear incision on a profile (0-based vectors): `ce` becomes the working profile, `stored` the
// fitted elevations to store (the first node's working value may be lowered further than its
// stored one) and `changed` marks the positions whose stored value changes. A cut over a zero
// distance changes nothing.
void linear_incision(ChannelProfile& profile, std::vector<float>& stored, std::vector<std::uint8_t>& changed);

// Smooths the fitted elevations of the path nodes with the run's model and marks the channel
// cells; nothing with the model "NONE" or a path of fewer than 4 nodes. Nodes without a fitted
// elevation are left out of the profile.
bool smooth_channel_profile(ValleyWidthRun& run, const std::vector<std::int64_t>& path);

}  // namespace kestrand
