// `ReadData`: a base-node file (dem/base_node_file.h) turned into a linked node list. Every node
// record gives a node on a DEM cell; each node is linked to the node in the cell its D8 code points
// to, and upstream lists are ordered by contributing area. Node numbers follow the file's records
// (1-based); columns and rows are 1-based, row 1 the northern row. Failures leave the list's
// `status` -1 with a report printed at once ("ReadData in ChannelNode_Module").
#pragma once

#include <string_view>

#include "channel/nodes/channel_node_list.h"
#include "grid/grid_header.h"

namespace kestrand {

// Reads the base-node file `fileName` into `list`, which `Initialize` sized with the file's node
// count. With `header`, its columns, rows, lower-left position and cell size replace the file's
// frame. Elevations keep their sign (below zero: sea or lake floor); areas are stored without
// sign. Two records on one cell: the first keeps the cell (a console line names the cell and both
// nodes). A file cut inside its node records links the nodes read so far (the rest keep `down`
// -1). A node off the grid ends the reading at the next node ("GetColRow failed"). D8 codes
// outside 1..8 make their node an outlet.
// Peak memory: 32 to 64 bytes per node for the cell index (a hash table keyed by cell, not a
// DEM-sized grid) besides the nodes, and a read buffer of at most 64 Ki records.
void ReadData(CHANNELNODELIST_TYPE& list, std::string_view fileName, const GRID_HEADER* header = nullptr);

}  // namespace kestrand
