// Channels of a node list: channel numbers and along-channel distances (`GetChannels`), the root
// node of every channel (`GetChannelRoots`) and Strahler orders (`CalcStrahlerOrder`). A channel
// runs from its root (an outlet, or a tributary's first node above a junction) up entry 1 of each
// `up` list to a source; channels are numbered 1, 2, ... by descending contributing area at their
// roots. Node numbers are 1-based; distances are between smoothed positions, in the DEM's units.
// Failures leave the list's `status` -1 and print their report at once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Numbers the channels of every network of the list and fills the distances asked for
// (`to_outlet`, `to_mouth`, `to_source`; any of them also recomputes `length`, each outlet's from
// 0, so reruns give equal lengths). An outlet left with `length` 0 is isolated: it is removed
// (`down` -1, `channel_id` -1) and the next outlet takes its number. In flagged-only mode nodes
// whose flag is false get `channel_id` -1 when the index pass reaches them. `roots`, when given,
// receives the channel roots by descending area.
void GetChannels(CHANNELNODELIST_TYPE& list, std::vector<std::int64_t>* roots = nullptr,
                 std::optional<bool> toOutlet = std::nullopt, std::optional<bool> toMouth = std::nullopt,
                 std::optional<bool> toSource = std::nullopt, std::optional<bool> flaggedOnly = std::nullopt);

// The root of every channel of more than one node, by descending `area`; equal areas put the higher
// node number first. `chanIndex`, when given, receives the ascending area order of the roots as
// positions (1-based) among the roots taken in node order.
void GetChannelRoots(CHANNELNODELIST_TYPE& list, std::vector<std::int64_t>& roots,
                     std::vector<std::int32_t>* chanIndex = nullptr);

// Sets the Strahler order of every node, once per list (nothing when node 1 already has an order
// of 0 or more). Networks whose outlet, and tributaries whose first node, lie less than `minimum`
// (0 when absent) below their farthest source get order 0, with every node above them; `to_source`
// must be filled first when `minimum` is above 0. Leaves `status` as it is, unless the links form a
// cycle (reported; `status` -1).
void CalcStrahlerOrder(CHANNELNODELIST_TYPE& list, std::optional<float> minimum = std::nullopt);

}  // namespace kestrand
