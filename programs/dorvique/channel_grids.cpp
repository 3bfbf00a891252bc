// Dorvique's channel-node mask and drainage-wing grids.
#include "dorvique/channel_grids.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "channel/inflow/wings.h"
#include "channel/network/reach_network_reader.h"
#include "channel/nodes/node_list_construction.h"
#include "grid/cell_ops.h"
#include "grid/grid_access.h"
#include "grid/raster_writer.h"
#include "inputfile/utilities.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::dorvique {

namespace {

// The data path and DEM ID joined with a prefix between them, as the default names are formed.
std::string in_data_directory(const DEM_TYPE& dem, const char* prefix) {
  // No separator is inserted, so the path must end with its own: "data/" with "reach_" and ID "A1"
  // gives "data/reach_A1".
  return std::string(trim_right(dem.path)) + prefix + std::string(trim_right(dem.DEMID));
}

}  // namespace

void EnsureNodeList(DEM_TYPE& dem, DorviqueChannels& channels, ErrorList& errors) {
  if (channels.has_nodes()) return;
  // An allocated array without nodes would make the builder refuse to start.
  if (channels.list.node.allocated()) channels.list.FreeNodeArray();
  CreateChannelNodeList(channels.list, {.dem = &dem});
  if (channels.list.status != 0) stop_run(errors, "createChannelNodeList failed");
}

void ChannelNodeMaskPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
                          DorviqueChannels& channels, ErrorList& errors) {
  console().free_line("Generating channel-node mask");
  EnsureNodeList(dem, channels, errors);

  // The background must differ from the mask value, or the node cells could not be told apart: 0
  // lies on 1, while 5 lies on 0.
  const float background = settings.maskValue == 0 ? 1.0f : 0.0f;
  CreateGrid(grids.mask, {.templateHeader = &dem, .initialValue = background});
  if (grids.mask.status != 0) stop_run(errors, "createGrid failed for channel-node mask");

  const CHANNELNODELIST_TYPE& list = channels.list;
  const std::int64_t n = list.GetNNodes();
  // Nodes that share a cell write the same value again, so their order does not matter.
  for (std::int64_t i = 1; i <= n; ++i)
    SetI4Cell(grids.mask, list.GetNodeCol(i), list.GetNodeRow(i), settings.maskValue);
}

void RelabelWingsByReach(I4GRID_TYPE& wing, const CHANNELNODELIST_TYPE& list,
                         const CHANNELNETWORK_TYPE& network) {
  const std::int64_t nnodes = list.GetNNodes();
  // The label of each node, read when its first cell is met (so a failing read is reported once per
  // node, not once per cell); kUnread until then.
  constexpr std::int64_t kUnread = std::numeric_limits<std::int64_t>::min();
  // Slot 0 is unused, so a node number indexes its label directly. The unread marker lies outside
  // the 32-bit range and cannot collide with a reach ID.
  std::vector<std::int64_t> label(static_cast<size_t>(nnodes > 0 ? nnodes + 1 : 1), kUnread);
  auto label_of = [&](std::int64_t v) -> std::int32_t {
    // The sign marks the bank and is dropped here: -7 and 7 both look up node 7. Negating as
    // unsigned is defined for every input.
    const std::uint64_t magnitude =
        v < 0 ? 0u - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // The node count is tested first because a negative count cast to unsigned would become huge
    // and let every cell through to the array.
    if (nnodes < 1 || magnitude > static_cast<std::uint64_t>(nnodes)) return 0;
    std::int64_t& l = label[static_cast<size_t>(magnitude)];
    if (l == kUnread) {
      const std::int32_t r = list.GetNodeReach(static_cast<std::int64_t>(magnitude));
      if (r >= 1) {
        // When the read fails, this value is cached like a real ID, so the node's other cells do
        // not try the read again.
        std::int32_t id = -9999;
        network.ReadI4Value(network.IDfield, r, id);
        l = id;
      } else {
        l = 0;
      }
    }
    return static_cast<std::int32_t>(l);  // a reach ID or 0
  };

  use_cell_access(wing);
  const int ncols = wing.ncols;
  const int nrows = wing.nrows;
  if (!wing.onDisk) {
    for (std::int32_t& v : wing.cells)
      if (v != 0) v = label_of(v);
    return;
  }
  // The flat index moves on with every cell, zero or not, to stay in step with column and row.
  // Zero cells are skipped, which saves a write to the scratch file.
  std::int64_t index = 0;
  for (int row = 1; row <= nrows; ++row) {
    for (int col = 1; col <= ncols; ++col, ++index) {
      const std::int32_t v = fetch(wing, col, row, index);
      if (v != 0) store(wing, col, row, index, label_of(v));
    }
  }
}

// Call this only once the wing grid has been relabelled and written. Freeing the nodes makes
// has_nodes() false, which is what leads the next EnsureNodeList to build the list again.
void ReleaseWingObjects(DorviqueGrids& grids, DorviqueChannels& channels) {
  if (grids.wings.sized) DestroyGrid(grids.wings);
  channels.list.FreeNodeArray();
  CHANNELNETWORK_TYPE& net = channels.network;
  net.DestroyLineVector();
  net.reach.release();
  net.ReleaseFields();
}

// Both branches leave positive node numbers or reach labels in the same grid, so writing and
// releasing are shared. The order is fixed: nodes, then the network if reaches are wanted, then
// wings, labels, file and release.
void WingRequest(DEM_TYPE& dem, DorviqueSettings& settings, GRIDREQUEST_TYPE& request, DorviqueGrids& grids,
                 DorviqueChannels& channels, ErrorList& errors, Console& console) {
  console.free_line("Getting drainage wings");
  EnsureNodeList(dem, channels, errors);
  CHANNELNODELIST_TYPE& list = channels.list;

  if (!request.byReach) {
    Wings(list, dem, grids.wings);
    if (list.status != 0 || grids.wings.status != 0) stop_run(errors, "wings failed");
    // Cells of the left bank hold minus the node number.
    AbsValI4(grids.wings);
  } else {
    if (is_blank(settings.reachShapefile)) {
      // The default name is kept in the settings, so later requests find it filled in and skip
      // this block. Only the default is checked for existence here; a name given in the input goes
      // straight to the network reader.
      settings.reachShapefile = in_data_directory(dem, "reach_");
      if (!ShapefileExists(settings.reachShapefile))
        stop_run(errors, "Cannot find reach shapefile " + settings.reachShapefile);
    }
    CHANNELNETWORK_TYPE& network = channels.network;
    GetChannelNetwork(network, settings.reachShapefile, dem, std::nullopt, &list);
    if (network.status != 0) stop_run(errors, "getChannelNetwork failed");
    // Relabelling reads this field for the reach IDs, so a missing one stops the run before the
    // wings are computed.
    if (network.IDfield < 1) stop_run(errors, "Reach shapefile ID field not identified");
    // The contributing-area grid that routed the reaches has no later reader here (a later request
    // that routes reaches reads it again).
    R4GRID_TYPE& routed = channel_network_module_state().accumGrid;
    if (routed.sized) DestroyGrid(routed);
    Wings(list, dem, grids.wings, nullptr, nullptr, true);
    if (list.status != 0 || grids.wings.status != 0) stop_run(errors, "wings failed");
    // No AbsValI4 is needed in this branch, because the relabelling looks up nodes by magnitude.
    RelabelWingsByReach(grids.wings, list, network);
  }

  if (is_blank(request.outputFile)) request.outputFile = in_data_directory(dem, "Wings_");
  const std::string name(trim_right(request.outputFile));
  const GridStamps stamps{dem.createdBy, dem.version, dem.compiledOn, dem.createdOn};
  WritefltI8(grids.wings, name, &stamps);
  // The writer reports failure through the grid's status, so it must be read before the grid is
  // released below.
  if (grids.wings.status != 0) stop_run(errors, "writeFlt failed for " + name);
  console.free_line("Created Drainage Wing file " + name);

  ReleaseWingObjects(grids, channels);
}

}  // namespace kestrand::dorvique
