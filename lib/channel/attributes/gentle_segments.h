// Flags below the first gentle node of each channel (`FlagGentleSegments`, alias `FlagSteepSegments`):
// where a channel's length gathered in a mask from its source passes 1.8 L, flags run from the first
// gentle node at or below the start node (length first past L) down to the root, then below every
// flagged node. Node numbers 1-based; the mask is read at the nodes' stored columns and rows; channel
// numbers must be current (`GetChannels`). `status` -1 on entry, 0 at the end (-1 after a reported
// cycle in the links).
#pragma once

#include "channel/nodes/channel_node_list.h"
#include "grid/grid.h"

namespace kestrand {

// Clears every flag, then sets them as above. Linear in the number of nodes.
void FlagGentleSegments(CHANNELNODELIST_TYPE& list, const I4GRID_TYPE& mask, float length);

// The same routine under the name the landslide code uses.
inline void FlagSteepSegments(CHANNELNODELIST_TYPE& list, const I4GRID_TYPE& mask, float length) {
  FlagGentleSegments(list, mask, length);
}

}  // namespace kestrand
