// The node list built from a base-node file (read, smoothed, ordered, pruned, renumbered and written
// as a node-network file), the node-network route that later runs take, and one node-attribute
// column written and read back, on 10^5 and 10^6 nodes; nodes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_networks.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/node_list_construction.h"
#include "dem/base_node_file.h"
#include "platform/console.h"

namespace {

using namespace kestrand;

std::string folder() {
  static const std::string dir = [] {
    static std::ofstream sink("/dev/null");
    console().set_output(&sink);
    const auto d = std::filesystem::temp_directory_path() / "kestrand_construction_bench";
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / "kestrand_construction_bench");
    });
    return d.string() + "/";
  }();
  return dir;
}

// A base-node file of the synthetic network of `n` nodes (bench_networks.h): cells on a 10 m
// lattice, D8 codes towards each downstream node. Returns its data ID.
std::string base_node_file(std::int64_t n) {
  const std::string id = "b" + std::to_string(n);
  CHANNELNODELIST_TYPE& list = kestrand::bench::network(n);
  std::vector<BaseNodeRecord> records(static_cast<size_t>(n));
  double xmax = 0.0, ymax = 0.0;
  for (std::int64_t i = 1; i <= n; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    int d8 = 5;
    if (nd.down > 0) d8 = list.node[nd.down].dem_x < nd.dem_x ? 5 : 7;
    records[static_cast<size_t>(i - 1)] = {nd.dem_x, nd.dem_y, d8, 100.0f, nd.area};
    xmax = std::max(xmax, nd.dem_x);
    ymax = std::max(ymax, nd.dem_y);
  }
  const std::int32_t ncols = static_cast<std::int32_t>(xmax / 10.0) + 2;
  const std::int32_t nrows = static_cast<std::int32_t>(ymax / 10.0) + 2;
  write_base_node_file(folder() + "basenode_" + id + ".dat",
                       {0.0, 10.0 * (ncols - 1), ncols, 0.0, 10.0 * (nrows - 1), nrows}, records.data(), n);
  return id;
}

void BM_CreateFromBaseNode(benchmark::State& state) {
  const std::string id = base_node_file(state.range(0));
  std::int64_t nodes = 0;
  for (auto _ : state) {
    std::filesystem::remove(folder() + "NodeNet_" + id + ".dat");
    CHANNELNODELIST_TYPE list;
    CreateChannelNodeList(list, {.path = folder(), .dataID = id});
    if (list.status != 0) state.SkipWithError("CreateChannelNodeList failed");
    nodes = list.nnodes;
  }
  state.counters["kept"] = static_cast<double>(nodes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateFromBaseNode)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CreateFromNodeNet(benchmark::State& state) {
  const std::string id = base_node_file(state.range(0));
  CHANNELNODELIST_TYPE first;
  CreateChannelNodeList(first, {.path = folder(), .dataID = id});
  for (auto _ : state) {
    CHANNELNODELIST_TYPE list;
    CreateChannelNodeList(list, {.path = folder(), .dataID = id});
    if (list.status != 0) state.SkipWithError("CreateChannelNodeList failed");
  }
  state.SetItemsProcessed(state.iterations() * first.nnodes);
}
BENCHMARK(BM_CreateFromNodeNet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One column added (written) and read back, on a fresh pair of attribute files each time.
void BM_AttributeColumn(benchmark::State& state) {
  const std::string id = base_node_file(state.range(0));
  CHANNELNODELIST_TYPE list;
  CreateChannelNodeList(list, {.path = folder(), .dataID = id});
  for (auto _ : state) {
    std::filesystem::remove(folder() + "NodeAttributes_" + id + ".hdr");
    std::vector<ATTRIBUTETYPE> req{new_list_entry("WIDTH", true)};
    list.att_list.clear();
    SetAttributeList(list, req);
    for (CHANNELNODE_TYPE& nd : list.node) nd.att_values[0] = nd.area;
    AddAttribute(list, "WIDTH");
    ReadAttribute(list, "WIDTH");
    if (list.status != 0) state.SkipWithError("attribute column failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_AttributeColumn)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
