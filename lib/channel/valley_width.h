// `ValleyWidth`: a node's valley width (metres) at a level above its channel, read from the valley
// profiles that the valley-width operation leaves on the nodes. The level is named: a number of
// channel depths, or a height in metres (divided by the node's channel depth). Node numbers are
// 1-based. Results: the width, never less than the channel width; -1 when the list has no valley
// steps, -2 for a level outside them, -3 for a node without a profile, 0 after a printed report.
#pragma once

#include <cstdint>
#include <optional>

#include "channel/channel_node_list.h"

namespace kestrand {

// The level of a valley query; the number of channel depths wins when both are given.
struct ValleyLevel {
  std::optional<float> channelDepths = std::nullopt;
  std::optional<float> height = std::nullopt;  // metres above the channel
};

float ValleyWidth(const CHANNELNODELIST_TYPE& list, std::int64_t node, const ValleyLevel& level);

}  // namespace kestrand
