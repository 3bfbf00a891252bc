// Node-record harness: the first byte chooses the node-attribute files (the header and the ".dat"
// data file as parts, registered through SetAttributeList and every stored column read back with
// ReadAttribute) or the reach-to-node ".dat" file (read through ReadDataFile onto a network of three
// reaches held in memory). The node list is a chain of 6 nodes; files live in the harness's folder.
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_nodes.h"
#include "channel/nodes/node_attribute_files.h"
#include "datatable/table_open.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

namespace {

constexpr std::int64_t kNodes = 6;

// Node 1 the outlet, node i + 1 above node i, 10 m apart, on the harness's path with data ID "f".
void make_chain(CHANNELNODELIST_TYPE& list) {
  list.Initialize(kNodes);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 100, 10.0);
  for (std::int64_t i = 1; i <= kNodes; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.dem_x = 5.0;
    nd.dem_y = 10.0 * static_cast<double>(i);
    nd.area = static_cast<float>(kNodes - i + 1);
    nd.down = i == 1 ? 0 : i - 1;
    if (i < kNodes) {
      nd.up = {i + 1};
      nd.num_up = 1;
    }
  }
  list.path = work_folder() + "/";
  list.data_id = "f";
}

void attribute_files(std::string_view header, std::string_view records) {
  put_file("NodeAttributes_f.hdr", header);
  put_file("NodeAttributes_f.dat", records);
  CHANNELNODELIST_TYPE list;
  make_chain(list);
  std::vector<ATTRIBUTETYPE> requested;
  for (const char* name : {"WIDTH", "DEPTH", "GRADIENT", "MEAN ANNUAL FLOW", "MEAN ANNUAL PRECIP",
                           "SINUOSITY", "VALLEY WIDTH", "CHAN_DEN"})
    requested.push_back(new_list_entry(name, true));
  SetAttributeList(list, requested, false);
  if (list.status != 0) return;
  std::vector<std::string> names;
  for (const ATTRIBUTETYPE& a : list.att_list) names.push_back(a.name);
  for (const std::string& name : names) ReadAttribute(list, name);
}

// Reaches with IDs 10, 20 and 30 (20 and 30 join 10), one field "ID".
void reach_file(std::string_view records) {
  put_file("reach_f.dat", records);
  CHANNELNETWORK_TYPE net;
  ATTRIBUTETYPE id = field_entry("ID", "I4", 11, 0);
  NewDataTable(net, std::nullopt, std::vector<ATTRIBUTETYPE>{id}, 3);
  if (net.status != 0) return;
  net.initializeSegments();
  const double ys[3][2] = {{55.0, 85.0}, {85.0, 105.0}, {85.0, 105.0}};
  for (std::int64_t r = 1; r <= 3; ++r) {
    net.WriteI4Value(1, r, static_cast<std::int32_t>(10 * r));
    const double x = r == 3 ? 75.0 : 55.0;
    net.setSegmentXY(r, {55.0, x}, {ys[r - 1][0], ys[r - 1][1]});
  }
  net.IDfield = 1;
  net.initReaches();
  net.reach[2].downReach = 1;
  net.reach[3].downReach = 1;
  std::int64_t matched = 0;
  std::int64_t count = 0;
  net.ReadDataFile(work_file("reach_f.dat"), matched, count);
}

}  // namespace

int fuzz_node_records(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzScope scope;
  const bool reach = (data[0] & 1) != 0;
  try {
    if (reach) {
      reach_file(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
      const std::vector<std::string_view> parts = split_parts(data + 1, size - 1, 2);
      attribute_files(parts[0], parts.size() > 1 ? parts[1] : std::string_view());
    }
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
