// Reading the reach network (`GetChannelNetwork`, the constructor of `CHANNELNETWORK_TYPE`): the
// reach shapefile clipped to the DEM, the reach ID and attribute fields found by name, every
// reach's downstream reach from a down-ID field, else from the down-ID file (shapefile +
// "_downID.csv", written when the links were routed), else by routing on end vertices; and, given a
// node list, the nodes tied to the reaches through the reach-to-node file (reachNodeFile + ".dat",
// written when the nodes were matched afresh). Reach and node numbers are 1-based. The network's
// `status` is -1 on entry and 0 on success; reports are printed at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"

namespace kestrand {

// `shapefile`: the base name without extension (trailing blanks ignored). `dem`: its header is read
// here when it has none. `idField`: the reach ID field's name (absent or blank: "ID", "REACH_ID",
// "REACH ID", "REACHID" are tried). `list`: the node list to tie to the reaches (changed: node
// reaches, flags, links and channels).
// Whenever the down links were taken from the nodes, the upstream lists are rebuilt from them, so
// that every upstream list agrees with the down links.
void GetChannelNetwork(CHANNELNETWORK_TYPE& net, std::string_view shapefile, DEM_TYPE& dem,
                       std::optional<std::string> idField = std::nullopt,
                       CHANNELNODELIST_TYPE* list = nullptr);

}  // namespace kestrand
