// `GetData`: the node-list operation that turns the nodes into table values, one value per record
// of a reach (line) table or of a node point table for every requested attribute of an attribute
// list, then the raster summaries of a raster list. One overload per table kind over one body; a
// network passes its line-table part. Record and field numbers are 1-based; entry m of the
// attribute list describes field m. The list's `status` is -1 from entry and 0 only when the call
// ends normally with "GetData done"; a failing rule is reported under "GetData in
// ChannelNode_Module" and stops the call (values written before it stay).
#pragma once

#include <optional>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

void GetData(CHANNELNODELIST_TYPE& list, LINEVECTORTYPE& table, std::vector<ATTRIBUTETYPE>& attributeList,
             DEM_TYPE& dem, std::vector<RASTERTYPE>* rasterList = nullptr,
             std::optional<bool> useExisting = std::nullopt);
void GetData(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table, std::vector<ATTRIBUTETYPE>& attributeList,
             DEM_TYPE& dem, std::vector<RASTERTYPE>* rasterList = nullptr,
             std::optional<bool> useExisting = std::nullopt);

}  // namespace kestrand
