#include "channel/nodes/node_list_construction.h"

#include <cassert>
#include <new>

#include "channel/attributes/get_attributes.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/node_data_file.h"
#include "channel/nodes/node_network_file.h"
#include "channel/nodes/node_smoothing.h"
#include "channel/nodes/parameter_files.h"
#include "dem/base_node_file.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "CreateChannelNodeList in ChannelNode_Module";

void fail(int code, const std::string& message, const std::string* fileName = nullptr) {
  ErrorReport r{.routine = kRoutine};
  if (fileName) r.fileName = *fileName;
  if (!message.empty()) r.message = message;
  report_now(code, r);
}

// Drops the nodes that pruning removed (`keep`[j] = 0) and renumbers the links of the others
// through `keep`, so that the list holds exactly the nodes written to the node-network file. The
// kept nodes are numbered in node order, so a kept node's new number never exceeds its old one and
// the nodes move down within the one array: no second array of nodes is ever held.
void compact(CHANNELNODELIST_TYPE& list, const NodeIndexMap& keep, std::int64_t kept) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t k = keep.map(j);
    if (k <= 0) continue;
    assert(k <= j);
    CHANNELNODE_TYPE& nd = list.node[k];
    if (k != j) nd = std::move(list.node[j]);
    for (std::int64_t& u : nd.up) u = keep.map(u);
    nd.down = keep.map(nd.down);
  }
  list.node.truncate(kept);
  list.nnodes = kept;
}

// The most nodes a node-network file (or, with `baseNode`, a base-node file) can hold, from its size
// (and a base-node file's record length); 0 when it cannot be read.
std::int64_t node_file_capacity(const std::string& fileName, bool baseNode) {
  BinaryFile file;
  if (!file.open_existing(fileName)) return 0;
  const std::int64_t size = file.size();
  if (!baseNode) return node_net_capacity(size);
  unsigned char counts[kBaseNodeCountBytes];
  if (!file.read_at(0, counts, sizeof counts)) return 0;
  return base_node_capacity(decode_base_node_counts(counts).recordLength, size);
}

// Names: the path, data ID and DEM file of the list, from the options or else the DEM, and the
// valley parameter file and units. False after a report when path or data ID stay blank.
bool set_names(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& o) {
  if (o.path) list.path = std::string(trim_right(*o.path));
  if (o.dataID) list.data_id = std::string(trim_right(*o.dataID));
  if (o.dem != nullptr) {
    if (is_blank(list.path)) list.path = std::string(trim_right(o.dem->path));
    if (is_blank(list.data_id)) list.data_id = std::string(trim_right(o.dem->DEMID));
    list.dem_file = !is_blank(o.dem->DEMfile)
                        ? std::string(trim_right(o.dem->DEMfile))
                        : std::string(trim(list.path)) + "elev_" + std::string(trim(list.data_id));
  } else if (!is_blank(list.path) && !is_blank(list.data_id) && is_blank(list.dem_file)) {
    list.dem_file = std::string(trim(list.path)) + "elev_" + std::string(trim(list.data_id));
  }
  if (is_blank(list.path) || is_blank(list.data_id)) {
    fail(1000, "Path and DataID have not been specified");
    return false;
  }
  if (o.valleyParameterFile && !is_blank(*o.valleyParameterFile))
    list.valleyParameterFile = std::string(trim_right(*o.valleyParameterFile));
  if (o.dem != nullptr) list.units = o.dem->units;
  return true;
}

// The number of nodes: given with the frame (the size form, which sets the list's frame), or read
// from the node-network file or else the base-node file of the list's ID, whose name goes to
// `dataFile`. False after a report.
bool node_count(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& o, std::string& dataFile,
                std::int64_t& count) {
  const bool sizeForm = o.nodeCount && o.xmin && o.ymin && o.cellsize && o.ncols && o.nrows;
  if (sizeForm) {
    list.nrows = *o.nrows;
    list.ncols = *o.ncols;
    list.cellsize = *o.cellsize;
    list.xmin = *o.xmin;
    list.ymin = *o.ymin;
    list.cell_km2 = static_cast<float>(list.cellsize * list.cellsize / 1000000.0);
    if (*o.nodeCount == 0) {
      console().free_line("ERROR in CreateChannelNodeList; No input data file or node-list size specified");
      return false;
    }
    count = *o.nodeCount;
    return true;
  }
  const std::string id(trim(list.data_id));
  const std::string base = std::string(trim(list.path)) + std::string(kBaseNodeReadPrefix) + id + ".dat";
  dataFile = channel_node_list_file(list.path, list.data_id);
  if (dataFile.empty()) {
    fail(1000, "Cannot find data file with ID " + id);
    return false;
  }
  bool opened = false;
  if (!read_node_file_count(dataFile, count, &opened)) {
    fail(opened ? 3 : 1, "", &dataFile);
    return false;
  }
  if (count <= 0) {
    fail(1000,
         count == 0 ? "Datafile indicates zero nodes" : "Datafile indicates " + free_int(count) + " nodes",
         &dataFile);
    return false;
  }
  // A count the file cannot hold (a damaged or cut file, or one from elsewhere) is refused before
  // the list is sized with it.
  const std::int64_t most = node_file_capacity(dataFile, dataFile == base);
  if (count > most) {
    fail(1000, "Datafile indicates " + free_int(count) + " nodes; the file holds at most " + free_int(most),
         &dataFile);
    return false;
  }
  return true;
}

// The base-node route up to pruning: the nodes read, their flow paths smoothed (a node smoothed
// off the DEM returns to the centre of its cell), the channels delineated and their Strahler
// orders found. False after a report.
bool read_base_nodes(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& o,
                     const std::string& dataFile) {
  console().free_line("Reading Basenode file");
  ReadData(list, dataFile);
  if (list.status != 0) {
    fail(1000, "ReadData failed");
    return false;
  }
  if (o.xmin && *o.xmin > 0.0) list.xmin = *o.xmin;
  if (o.ymin && *o.ymin > 0.0) list.ymin = *o.ymin;

  console().free_line("Smoothing flow paths");
  Smooth(list);
  if (list.status != 0) {
    fail(1000, "Function Smooth failed");
    return false;
  }
  // A node smoothed beyond the cells of the DEM's outer columns and rows goes back to its cell's
  // centre: its smoothed cell position (without the half cell GetNodeX adds) against the first and
  // last cell positions of the DEM, which is its position against the outer cells' centres.
  if (o.dem != nullptr) {
    const DEM_TYPE& d = *o.dem;
    for (CHANNELNODE_TYPE& nd : list.node) {
      const double x = nd.dem_x + nd.dx;
      const double y = nd.dem_y + nd.dy;
      if (x < d.xmin || x > d.xmax || y < d.ymin || y > d.ymax) nd.dx = nd.dy = 0.0;
    }
  }

  console().free_line("Delineating channels");
  GetChannels(list, nullptr, true, true, true, false);
  if (list.status != 0) {
    fail(1000, "GetChannels failed");
    return false;
  }
  float minimum = 30.0f;
  if (o.minChannelLength && *o.minChannelLength > 0.0f)
    minimum = *o.minChannelLength;
  else if (o.dem != nullptr)
    minimum = static_cast<float>(3.0 * o.dem->cellsize);
  CalcStrahlerOrder(list, minimum);
  if (list.status != 0) {
    fail(1000, "CalcStrahlerOrder failed");
    return false;
  }
  return true;
}

// Pruning: nodes of order 0 leave the network; the others are numbered in node order, the list
// takes that numbering and is written as the node-network file of its ID (a failed write is a
// WARNING). False after a report when the numbering does not fit in memory.
bool prune_and_write_network(CHANNELNODELIST_TYPE& list) {
  const std::int64_t n = list.nnodes;
  std::optional<NodeIndexMap> nodeIndex;
  try {
    nodeIndex.emplace(n);
  } catch (const std::bad_alloc&) {
    fail(200, "nodeIndex array");
    return false;
  }
  std::int64_t kept = 0;
  for (std::int64_t j = 1; j <= n; ++j) {
    CHANNELNODE_TYPE& nd = list.node[j];
    if (nd.order <= 0) {
      nd.num_up = 0;
      nd.up.release();
      nd.down = -1;
      continue;
    }
    (*nodeIndex)[j] = ++kept;
    const std::int32_t before = nd.up_count();
    if (before == 0) continue;
    std::vector<std::int64_t> ups;
    for (std::int32_t i = 0; i < before; ++i) {
      const std::int64_t u = nd.up[static_cast<size_t>(i)];
      if (u >= 1 && u <= n && list.node[u].order > 0) ups.push_back(u);
    }
    if (static_cast<std::int32_t>(ups.size()) != before) {
      nd.up = ups;
      nd.num_up = static_cast<std::int32_t>(nd.up.size());
    }
  }
  // The in-memory list takes the numbering of the file it writes.
  compact(list, *nodeIndex, kept);
  NodeIndexMap identity(kept);
  for (std::int64_t k = 1; k <= kept; ++k) identity[k] = k;
  console().free_line("Writing NodeNet file");
  WriteNodeNet(
      list, identity,
      std::string(trim(list.path)) + std::string(kNodeNetPrefix) + std::string(trim(list.data_id)) + ".dat");
  if (list.status != 0)
    console().free_line("WARNING CreateChannelNodeList: failed to create NodeNet output file");
  return true;
}

// The node-network route: the nodes read, the corner taken from the options (in feet for a list
// in feet). False after a report.
bool read_node_network(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& o,
                       const std::string& dataFile) {
  console().free_line("Reading NodeNet file");
  ReadNodeNet(list, dataFile, true);
  if (list.status != 0) {
    fail(1000, "readNodeNet failed for " + dataFile);
    return false;
  }
  const double factor = list.units == 'f' ? 0.3048 : 1.0;
  if (o.xmin && *o.xmin > 0.0) list.xmin = *o.xmin * factor;
  if (o.ymin && *o.ymin > 0.0) list.ymin = *o.ymin * factor;
  return true;
}

// The requested attributes registered and read. False after a report.
bool load_attributes(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& o) {
  SetAttributeList(list, *o.attributeList, o.attributeOption);
  if (list.status != 0) {
    fail(1000, "SetAttributeList failed");
    return false;
  }
  GetAttributes(list, *o.attributeList, o.dem, o.releaseValleyD8);
  if (list.status != 0) {
    fail(1000, "GetAttributes failed");
    return false;
  }
  return true;
}

}  // namespace

std::string channel_node_list_file(std::string_view path, std::string_view dataID) {
  const std::string folder(trim(path));
  const std::string id(trim(dataID));
  const std::string net = folder + std::string(kNodeNetPrefix) + id + ".dat";
  if (file_exists(net)) return net;
  const std::string base = folder + std::string(kBaseNodeReadPrefix) + id + ".dat";
  if (file_exists(base)) return base;
  return std::string();
}

// The phases in order: names, the node count, the list sized and its parameter file set, then the
// base-node route (read, smoothed, delineated, pruned and written) or the node-network route
// (read), and the attributes.
void CreateChannelNodeList(CHANNELNODELIST_TYPE& list, const ChannelNodeListOptions& o) {
  list.status = -1;
  list.nnodes = -1;
  if (!set_names(list, o)) return;
  std::string dataFile;
  std::int64_t count = 0;
  if (!node_count(list, o, dataFile, count)) return;

  list.nnodes = count;
  list.Initialize(count);
  if (list.status != 0) {
    fail(1000, "Initialization failed");
    return;
  }
  if (o.parameterFile && o.instructionFile) SetParameterFile(list, *o.instructionFile, *o.parameterFile);

  const bool baseRoute = dataFile.find(kBaseNodeReadPrefix) != std::string::npos;
  const bool netRoute = !dataFile.empty() && !baseRoute;
  if (baseRoute) {
    if (!read_base_nodes(list, o, dataFile) || !prune_and_write_network(list)) return;
  } else if (netRoute) {
    if (!read_node_network(list, o, dataFile)) return;
  }

  list.sinuosityMethod = 0;
  list.sinuosityLength = 0.0f;
  if (o.attributeList != nullptr && !o.attributeList->empty() && (baseRoute || netRoute) &&
      !load_attributes(list, o))
    return;
  list.status = 0;
}

}  // namespace kestrand
