// `GetChannelNodes`: a channel-node list that agrees with a reach network read from a reach
// shapefile. When the data directory holds the node-network file of the DEM ("NodeNet_" + DEM ID +
// ".dat") it is read and its nodes matched to the reaches; otherwise one node is made on every
// reach vertex (the junction vertex of a reach with a downstream reach belongs to that reach),
// linked down each reach and from reach to reach, with D8 code, elevation and contributing area
// from the DEM's layers; channels are assigned, the attribute list evaluated and the node-network
// file written, so that a later run reads it. Node and reach numbers are 1-based. The node list's
// `status` is 0 on success (the network's too) and -1 after a failure, reported at once under
// "GetChannelNodes in ChannelNetwork_Module module".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// The DEM's D8, elevation and area layers are loaded when absent (and stay loaded). The three file
// names go unchanged to `CreateChannelNodeList`.
void GetChannelNodes(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem, CHANNELNODELIST_TYPE& list,
                     std::string_view path, std::string_view demID, std::vector<ATTRIBUTETYPE>& attributeList,
                     std::optional<std::string> parameterFile = std::nullopt,
                     std::optional<std::string> instructionFile = std::nullopt,
                     std::optional<std::string> valleyParameterFile = std::nullopt);

}  // namespace kestrand
