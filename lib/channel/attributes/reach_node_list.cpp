/*
 * Supplies the channel-node list that matches a reach network, either by loading a saved node file
 * or by building the nodes from reach vertices. The build makes two passes over the reaches. The
 * first numbers the nodes, fills them from the DEM layers and records each reach's start and end
 * node in the network; the second uses those records to join the reaches. Channels and attributes
 * are worked out on the linked list, and saving comes last, so the file holds the finished result.
 * A failing step ends the run with the list's status at -1.
 */
#include "channel/attributes/reach_node_list.h"

#include "channel/attributes/get_attributes.h"
#include "channel/network/reach_nodes.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/node_network_file.h"
#include "dem/d8.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kGetChannelNodesRoutine = "GetChannelNodes in ChannelNetwork_Module module";

// Returns void so that a caller can report, set the status and leave in one `return fail(...)`
// statement.
void fail(CHANNELNODELIST_TYPE& list, const std::string& message) {
  report_now(1000, {.routine = kGetChannelNodesRoutine, .message = message});
  list.status = -1;
}

// A layer that is sized but has zero columns also counts as absent and gets loaded.
bool layer_missing(const GRID_HEADER& g) {
  return !g.sized || g.ncols <= 0;
}

}  // namespace

void GetChannelNodes(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem, CHANNELNODELIST_TYPE& list,
                     std::string_view path, std::string_view demID, std::vector<ATTRIBUTETYPE>& attributeList,
                     std::optional<std::string> parameterFile, std::optional<std::string> instructionFile,
                     std::optional<std::string> valleyParameterFile) {
  list.status = -1;
  const std::string netFile =
      std::string(trim_right(path)) + std::string(kNodeNetPrefix) + std::string(trim_right(demID)) + ".dat";
  // The DEM's file name; a DEM without one keeps the name the list builder gives (path + "elev_" + ID).
  const std::string demFile = cut(trim_right(dem.DEMfile), 240);

  if (file_exists(netFile)) {
    console().free_line("Reading existing file " + netFile);
    CreateChannelNodeList(list, {.path = std::string(path),
                                 .dataID = std::string(demID),
                                 .dem = &dem,
                                 .attributeList = &attributeList,
                                 .attributeOption = true,
                                 .parameterFile = parameterFile,
                                 .instructionFile = instructionFile,
                                 .valleyParameterFile = valleyParameterFile});
    // A file that exists but cannot be read ends the call; there is no fall back to building the
    // nodes from the reaches.
    if (list.status != 0) return fail(list, "CreateChannelNodelist failed");
    MatchNodesToReaches(list, net, dem);
    if (list.status != 0 || net.status != 0) return fail(list, "matchNodesToReaches failed");
    if (!demFile.empty()) list.dem_file = demFile;
    return;
  }

  // This count fixes the list's size before any vertex is visited, so it has to agree with the
  // number of nodes the loop below makes.
  const std::int64_t n = net.NetworkNodeCount();
  CreateChannelNodeList(list, {.path = std::string(path),
                               .dataID = std::string(demID),
                               .parameterFile = parameterFile,
                               .instructionFile = instructionFile,
                               .valleyParameterFile = valleyParameterFile,
                               .nodeCount = n,
                               .xmin = dem.xmin,
                               .ymin = dem.ymin,
                               .cellsize = dem.cellsize,
                               .ncols = dem.ncols,
                               .nrows = dem.nrows});
  if (list.status != 0) return fail(list, "CreateChannelNodeList failed");
  list.status = -1;
  if (!demFile.empty()) list.dem_file = demFile;

  // A failed D8 load shows in the layer's own status, while elevation and area failures show in
  // the DEM's.
  if (layer_missing(dem.D8)) {
    GetD8(dem);
    if (dem.D8.status != 0) return fail(list, "DEM%GetD8 failed");
  }
  if (layer_missing(dem.elev)) {
    dem.GetElev();
    if (dem.status != 0) return fail(list, "GetElev failed");
  }
  if (layer_missing(dem.area)) {
    dem.GetArea();
    if (dem.status != 0) return fail(list, "GetArea failed");
  }

  // One node per vertex, reach by reach; the nodes of a reach carry consecutive numbers from its
  // start node (most downstream) to its end node.
  std::int64_t i = 0;
  std::vector<double> x, y;
  std::vector<std::int32_t> cols, rows;
  const std::int64_t reaches = net.RecordCount();
  for (std::int64_t j = 1; j <= reaches; ++j) {
    net.ReachVertices(j, x, y, &cols, &rows);
    // The shortest of the four arrays sets the limit, so one vertex index is valid in all of them.
    const size_t nv = std::min({x.size(), y.size(), cols.size(), rows.size()});
    if (nv == 0) continue;
    // Vertex 0 is skipped when a downstream reach owns it. With 5 vertices, a reach gives 4 nodes
    // if it has a downstream reach and 5 if it has none.
    const size_t first = net.DownReach(j) >= 1 ? 1 : 0;
    for (size_t v = first; v < nv; ++v) {
      const std::int32_t c = cols[v];
      const std::int32_t r = rows[v];
      const std::int32_t d8 = ExtractI4ValueColRow(dem.D8, c, r);
      const float a = ExtractR4ValueColRow(dem.area, c, r);
      if (a <= 0.0f) return fail(list, "DEM%area returned value <= 0");
      const float z = ExtractR4ValueColRow(dem.elev, c, r);
      if (++i > list.nnodes) continue;  // counted only: the count check below reports it
      list.SetNodeReach(i, j);
      list.SetNodePosition(i, x[v], y[v], c, r);
      list.SetNodeElevation(i, z);
      list.SetNodeArea(i, a);
      list.SetNodeD8(i, d8);
      // The first node of a reach gets its down link in the second pass, because the downstream
      // reach may not be numbered yet. Later nodes link to the number just before: if a reach
      // starts at node 11, node 12 drains to 11.
      if (v == first)
        net.SetLineStartNode(j, i);
      else
        list.SetDownNode(i, i - 1);
    }
    net.SetLineEndNode(j, i);
  }
  if (i != list.nnodes) {
    console().free_line("ERROR - GetChannelNodes: nodeCnt and nnodes do not match");
    console().free_line("nodeCnt = " + free_int(i));
    console().free_line("nnodes = " + free_int(n));
    list.status = -1;
    return;
  }

  // Each reach's start node drains to the node of its downstream reach on the cell of its vertex 1.
  for (std::int64_t j = 1; j <= reaches; ++j) {
    const std::int64_t s = net.LineStartNode(j);
    const std::int64_t g = net.DownReach(j);
    if (s < 1) continue;
    // Zero marks a reach with no downstream reach, so its start node ends the flow path.
    if (g == 0) {
      list.SetDownNode(s, 0);
      continue;
    }
    if (g < 1) continue;
    const std::int64_t e = net.LineEndNode(g);
    if (e <= 0) continue;
    net.ReachVertices(j, x, y, &cols, &rows);
    if (cols.empty() || rows.empty()) continue;
    const std::int64_t b = net.LineStartNode(g);
    // Searches the downstream reach from its end node towards its start. If it holds nodes 11 to
    // 20, node 20 is tried first, and the highest number on the cell wins. Without a match the
    // link stays as it was.
    for (std::int64_t m = e; m >= b && m >= 1; --m) {
      if (list.GetNodeCol(m) == cols[0] && list.GetNodeRow(m) == rows[0]) {
        list.SetDownNode(s, m);
        break;
      }
    }
  }
  // Has to follow both linking passes, since it orders the nodes that flow into each node.
  // `CalcSinuosity` climbs through the first upstream entry, so its path depends on this order.
  list.OrderUpstreamByArea();

  GetChannels(list, nullptr, true, true, true);
  if (list.status != 0) return fail(list, "GetChannels failed");
  SetAttributeList(list, attributeList);
  if (list.status != 0) return fail(list, "setAttributeList failed");
  GetAttributes(list, attributeList, &dem);
  if (list.status != 0) return fail(list, "GetAttributes failed");
  // Written only after every earlier step has succeeded, because a later call that finds this file
  // skips the build.
  WriteNodeNet(list, netFile);
  if (list.status != 0) return fail(list, "WriteNodeNet failed");
  console().free_line("Created file " + netFile);
  list.status = 0;
  net.status = 0;
}

}  // namespace kestrand
