// The node point table handed to other tools (`createNodePoints`): one point per node at the
// node's position (`GetNodeX`, `GetNodeY`), a `NodeNum` field and the node links as point
// links, plus the requested node attributes, filled through `GetData`. Node and record numbers are 1-based.
// Failures set the table's `status` (and, without a DEM for attributes, the list's) -1 with a
// report printed at once.
#pragma once

#include <optional>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// Fills `table` (cleared first) with one point per node: the node's position (`GetNodeX`, its cell's
// centre plus the smoothing offset) as x and y, offsets 0, the node number as point ID and in the `NodeNum`
// field (I8, 12 wide), the downstream node and the upstream nodes above 0 as point links. With
// `attributeList` the table takes its fields first and `GetData` fills them (a DEM is then required: "Need
// DEM as argument").
void createNodePoints(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table,
                      std::vector<ATTRIBUTETYPE>* attributeList = nullptr,
                      std::vector<RASTERTYPE>* rasterList = nullptr, DEM_TYPE* dem = nullptr,
                      std::optional<bool> useExisting = std::nullopt);

}  // namespace kestrand
