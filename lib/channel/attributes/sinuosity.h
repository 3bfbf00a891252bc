// Channel sinuosity of the nodes (`CalcSinuosity`): the channel path length through a window centred
// on each node divided by the straight distance between the window's ends, at least 1. The window is
// a fixed length in metres or a number of channel widths. Nodes are 1-based; distances between
// smoothed positions, in single precision. `status` -1 on failure, 0 on success; reports printed.
#pragma once

#include <optional>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Fills the sinuosity column ("SINUOSITY", "Sinuosity" or "sinuosity") of every node on a channel
// (channel ID above 0; channels are numbered first when node 1 has none) and ties the nodes'
// `sinuosity` to it. `length` is the window in metres with `fixedLength` true, else a number of
// channel widths (the window is then at least 20 and 10 node lengths). `fixedLength`, when given, is
// remembered for later calls without it (channel widths at the start of a run). Sets the list's
// `sinuosityMethod` (2 fixed, 1 widths) and `sinuosityLength`. The first live node must have a width.
void CalcSinuosity(CHANNELNODELIST_TYPE& list, float length, std::optional<bool> fixedLength = std::nullopt);

}  // namespace kestrand
