// `CreateChannelNodeList`: the node list of one DEM from the network builder's files, or an empty list
// of a given size. "NodeNet_" + data ID + ".dat" is read when it exists; else "BaseNode_" + data ID +
// ".dat" is read, smoothed, split into channels, ordered, pruned, renumbered without the pruned nodes
// and written as the node-network file, so later runs read the same nodes under the same numbers.
// Node numbers are 1-based. `status` 0 when built, -1 after a failure, whose report
// ("CreateChannelNodeList in ChannelNode_Module") follows the failing step's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// The optional arguments, named. The size form is taken when all six of nodeCount, xmin, ymin,
// cellsize, ncols and nrows are given; otherwise a given xmin or ymin above 0 replaces the file's.
struct ChannelNodeListOptions {
  std::optional<std::string> path = std::nullopt;       // data directory (kept on the list when not given)
  std::optional<std::string> dataID = std::nullopt;     // DEM identifier of the file names
  DEM_TYPE* dem = nullptr;                              // path, ID, elevation file, units and frame
  std::vector<ATTRIBUTETYPE>* attributeList = nullptr;  // evaluated after a file route
  std::optional<bool> attributeOption = std::nullopt;   // handed to SetAttributeList
  std::optional<std::string> parameterFile = std::nullopt;
  std::optional<std::string> instructionFile = std::nullopt;
  std::optional<std::string> valleyParameterFile = std::nullopt;
  std::optional<std::int64_t> nodeCount = std::nullopt;
  std::optional<double> xmin = std::nullopt;
  std::optional<double> ymin = std::nullopt;
  std::optional<double> cellsize = std::nullopt;
  std::optional<std::int32_t> ncols = std::nullopt;
  std::optional<std::int32_t> nrows = std::nullopt;
  std::optional<float> minChannelLength =
      std::nullopt;  // Strahler ordering; 3 DEM cells (30 without a DEM) when absent or <= 0
  // The valley widths drop the D8 layer they make on the DEM once their watersheds are traced (for
  // a caller that keeps no use for it; see `ValleyWidthOptions`).
  bool releaseValleyD8 = false;
};

void CreateChannelNodeList(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& options = {});

// The node file `CreateChannelNodeList` reads for data directory `path` and data ID `dataID`: the
// node-network file when it exists, else the base-node file when that exists, else "" (none). For
// messages that name the file a list could not be built from.
std::string channel_node_list_file(std::string_view path, std::string_view dataID);

}  // namespace kestrand
