// Node-network files written and read back, base-node files read into linked lists, and node
// smoothing, on the synthetic networks of bench_networks.h (10^5 and 10^6 nodes). Each reports
// nodes per second. Files go to a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_networks.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_data_file.h"
#include "channel/nodes/node_network_file.h"
#include "channel/nodes/node_smoothing.h"
#include "dem/base_node_file.h"
#include "platform/console.h"

namespace {

using namespace kestrand;
using kestrand::bench::network;

// A scratch folder for the bench's files.
// Console lines (duplicate cells, large offsets) go nowhere while the bench runs.
const std::string& bench_dir() {
  static std::ofstream sink("/dev/null");
  console().set_output(&sink);
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "kestrand_node_files_bench").string();
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::filesystem::remove_all((std::filesystem::temp_directory_path() / "kestrand_node_files_bench"));
    });
    return d;
  }();
  return dir;
}

void BM_WriteNodeNet(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  const std::string name = bench_dir() + "/NodeNet_w.dat";
  for (auto _ : state) {
    WriteNodeNet(list, name);
    if (list.status != 0) state.SkipWithError("WriteNodeNet failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_WriteNodeNet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadNodeNet(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  const std::string name = bench_dir() + "/NodeNet_r.dat";
  WriteNodeNet(list, name);
  for (auto _ : state) {
    CHANNELNODELIST_TYPE back;
    back.Initialize(list.nnodes);
    ReadNodeNet(back, name, false);
    if (back.status != 0) state.SkipWithError("ReadNodeNet failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_ReadNodeNet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Smooth(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  for (auto _ : state) {
    Smooth(list);
    if (list.status != 0) state.SkipWithError("Smooth failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_Smooth)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A base-node file of the network's nodes (positions on the 10 m lattice, D8 codes towards the
// downstream node), read into a fresh list.
void BM_ReadData(benchmark::State& state) {
  CHANNELNODELIST_TYPE& list = network(state.range(0));
  double xmax = 0.0, ymax = 0.0;
  std::vector<BaseNodeRecord> records(static_cast<size_t>(list.nnodes));
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    int d8 = 5;  // an outlet drains west, off its network
    if (nd.down > 0) d8 = list.node[nd.down].dem_x < nd.dem_x ? 5 : 7;
    records[static_cast<size_t>(i - 1)] = {nd.dem_x, nd.dem_y, d8, 100.0f, nd.area};
    xmax = std::max(xmax, nd.dem_x);
    ymax = std::max(ymax, nd.dem_y);
  }
  const std::int32_t ncols = static_cast<std::int32_t>(xmax / 10.0) + 2;
  const std::int32_t nrows = static_cast<std::int32_t>(ymax / 10.0) + 2;
  const BaseNodeFrame frame{0.0, 10.0 * (ncols - 1), ncols, 0.0, 10.0 * (nrows - 1), nrows};
  const std::string name = bench_dir() + "/basenode_b.dat";
  if (!write_base_node_file(name, frame, records.data(), list.nnodes)) state.SkipWithError("write failed");
  for (auto _ : state) {
    CHANNELNODELIST_TYPE back;
    back.Initialize(list.nnodes);
    ReadData(back, name);
    if (back.status != 0) state.SkipWithError("ReadData failed");
  }
  state.SetItemsProcessed(state.iterations() * list.nnodes);
}
BENCHMARK(BM_ReadData)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
