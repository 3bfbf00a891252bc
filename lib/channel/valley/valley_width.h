// Node valley and inflow profile queries: a node's valley width (`ValleyWidth`, metres) and
// valley-floor area (`FloodplainArea`, square metres) at a level above its channel, interpolated in
// the profiles that the valley-width operation (`CalcValWidth`) leaves on the nodes, and its
// cumulative inflow profile at a flow distance (`InterpolateInflowProfile`). The level is named: a
// number of channel depths, or a height in metres (divided by the node's channel depth). Node
// numbers are 1-based. Results: -1 when the list has no valley steps, -2 for a level outside them,
// -3 for a node without a profile, 0 after a report (printed at once).
#pragma once

#include <cstdint>
#include <optional>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// The level of a valley query; the number of channel depths wins when both are given.
struct ValleyLevel {
  std::optional<float> channelDepths = std::nullopt;
  std::optional<float> height = std::nullopt;  // metres above the channel
};

// The valley width at the level, never less than the node's channel width (`GetNodeWidth`).
float ValleyWidth(const CHANNELNODELIST_TYPE& list, std::int64_t node, const ValleyLevel& level);

// The valley-floor area at the level (no lower bound).
float FloodplainArea(const CHANNELNODELIST_TYPE& list, std::int64_t node, const ValleyLevel& level);

// The profile value at `level` (in channel depths, 0 <= level <= last step) by linear
// interpolation between the steps `steps` (ascending): the interval is the first one whose upper
// step lies above the level, or the last; a one-step list gives its single value. `profile` holds
// one value per step.
float interpolate_step_profile(const std::vector<float>& steps, const std::vector<float>& profile,
                               float level);

// The node's cumulative inflow profile (`inflow_cells`) and, when `second` is given, its second
// profile (`inflow_sums`) at flow distance x, by linear interpolation between the list's
// `n_inflow_classes` distance bands up to the node's largest flow distance. A node without inflow
// profiles gives -9999 in both.
void InterpolateInflowProfile(const CHANNELNODELIST_TYPE& list, std::int64_t node, float x, float& cumulative,
                              float* second = nullptr);

}  // namespace kestrand
