// `GetAttributes`: evaluates an attribute list on the nodes of a list: each entry with both its
// computed and node-list flags is read from the node-attribute files when its column is stored
// (and no REPLACE argument asks otherwise), else computed by its calculator and, for file-backed
// columns, written back. Entries are taken in priority groups (precipitation, flow, width, depth,
// gradient, valley), then in list order. Node and column numbers are 1-based. The list's `status`
// is 0 when every entry was handled and -1 when the evaluation stopped at a failure (reported at
// once under "GetAttributes in ChannelNode_Module"); an unreadable DEM header ends the run.
#pragma once

#include <cstddef>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// Without `dem`, a DEM is prepared from the list's `demFile` for each calculation that needs one.
// `releaseValleyD8` lets the valley widths drop the D8 layer they make once their watersheds are
// traced (see `ValleyWidthOptions`), for a caller that keeps no use for the DEM's D8 layer.
void GetAttributes(CHANNELNODELIST_TYPE& list, std::vector<ATTRIBUTETYPE>& attributeList,
                   DEM_TYPE* dem = nullptr, bool releaseValleyD8 = false);

// The entries (0-based positions) in the order `GetAttributes` takes them: the last entry of each
// priority group, groups in their order, then every other entry with both flags in list order.
std::vector<size_t> attribute_processing_order(const std::vector<ATTRIBUTETYPE>& attributeList);

}  // namespace kestrand
