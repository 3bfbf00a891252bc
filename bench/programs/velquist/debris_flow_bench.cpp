// The debris-flow delivery's and the proportion grids' speed on a synthetic DEM of parallel
// V-valleys (side cells flowing to a floor that flows south, a channel node on every floor cell,
// the southern half flagged), every side cell a landslide source: source cells per second, with
// the process's peak memory. The default sides (512, 2048) run in well under a minute; a run of
// 10^8 cells is asked for by argument: --velquist_side=10000 (any side works).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "velquist/debris_flow_delivery.h"
#include "velquist/landslide_density.h"
#include "velquist/proportion.h"

namespace {

using namespace kestrand;

constexpr int kValleyWidth = 50;  // columns of one valley; the floor is its middle column
constexpr double kCell = 10.0;
constexpr float kEast = 1.5707964f, kWest = 4.712389f, kSouth = 3.1415927f;

bool floor_column(int c) {
  return (c - 1) % kValleyWidth == kValleyWidth / 2;
}

// The DEM layers the routing reads (recreated for every pass: the routine frees them).
void make_layers(DEM_TYPE& dem, int n) {
  CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.0f});
  CreateGrid(dem.plan, {.templateHeader = &dem, .initialValue = 0.0f});
  CreateGrid(dem.aspect, {.templateHeader = &dem, .initialValue = -1.0f});
  for (int r = 1; r <= n; ++r) {
    float* g = dem.grad.rowData(r);
    float* p = dem.plan.rowData(r);
    float* a = dem.aspect.rowData(r);
    for (int c = 1; c <= n; ++c) {
      const float u = bench::unit(7, c, r);
      const int k = (c - 1) % kValleyWidth;
      g[c - 1] = floor_column(c) ? 0.04f + 0.02f * u : 0.25f + 0.2f * u;
      p[c - 1] = (u - 0.5f) * 0.02f;
      if (r == n) continue;  // the southern row has no direction
      a[c - 1] = floor_column(c) ? kSouth : (k < kValleyWidth / 2 ? kEast : kWest);
    }
  }
}

struct Fixture {
  std::string dir;
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE nodes;
  R8GRID_TYPE density;
  std::int64_t sources = 0;

  explicit Fixture(int n) {
    namespace fs = std::filesystem;
    dir = (fs::temp_directory_path() / ("kestrand_debris_bench_" + std::to_string(n))).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    dem.SetHeader(n, n, 0.0, 0.0, kCell);
    dem.path = dir + "/";
    dem.DEMID = std::string(1, 'b');
    dem.lengthScale = kCell;
    CreateGrid(dem.elev, {.templateHeader = &dem, .initialValue = 100.0f});
    CreateGrid(density, {.templateHeader = &dem, .initialValue = 0.0f});
    for (int r = 1; r <= n; ++r) {
      double* d = density.rowData(r);
      for (int c = 1; c <= n; ++c) {
        if (floor_column(c)) continue;
        d[c - 1] = 0.5 + 4.5 * bench::unit(11, c, r);  // landslides per square kilometre
        ++sources;
      }
    }
    std::int64_t count = 0;
    for (int c = 1; c <= n; ++c) count += floor_column(c) ? n : 0;
    nodes.Initialize(count);
    nodes.ncols = n;
    nodes.nrows = n;
    nodes.cellsize = kCell;
    std::int64_t i = 0;
    for (int c = 1; c <= n; ++c) {
      if (!floor_column(c)) continue;
      for (int r = 1; r <= n; ++r) {
        CHANNELNODE_TYPE& node = nodes.node[static_cast<size_t>(++i)];
        node.col = c;
        node.row = r;
        node.dem_x = (c - 0.5) * kCell;
        node.dem_y = (n - r + 0.5) * kCell;
        node.length = static_cast<float>(kCell);
        node.flag = r > n / 2;
        node.down = 0;
      }
    }
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

void peak_memory(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// DebrisFlowDelivery alone (its D8 pass and node shapefile included).
void run_delivery(benchmark::State& state, int n) {
  bench::QuietConsole quiet;
  Fixture f(n);
  for (auto _ : state) {
    state.PauseTiming();
    make_layers(f.dem, n);
    std::vector<double> nodeProb;
    R8GRID_TYPE trav, deliv;
    state.ResumeTiming();
    velquist::DebrisFlowDelivery(f.dem, f.density, f.nodes, nodeProb, trav, deliv);
    if (f.dem.status != 0) state.SkipWithError("DebrisFlowDelivery failed");
    benchmark::DoNotOptimize(trav.cells.data());
    state.PauseTiming();
    DestroyGrid(trav);
    DestroyGrid(deliv);
    DestroyGrid(f.dem.aspect);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * f.sources);
  state.counters["sources"] = static_cast<double>(f.sources);
  peak_memory(state);
}

// Proportion on the grids one delivery leaves (10 m buffer), per source cell.
void run_proportion(benchmark::State& state, int n, float bufferWidth) {
  bench::QuietConsole quiet;
  Fixture f(n);
  make_layers(f.dem, n);
  std::vector<double> nodeProb;
  R8GRID_TYPE trav, deliv;
  velquist::DebrisFlowDelivery(f.dem, f.density, f.nodes, nodeProb, trav, deliv);
  for (auto _ : state) {
    state.PauseTiming();
    R8GRID_TYPE d, t, v;
    f.density.clone(d);
    trav.clone(t);
    deliv.clone(v);
    state.ResumeTiming();
    velquist::Proportion(d, t, v, bufferWidth);
    benchmark::DoNotOptimize(v.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * f.sources);
  peak_memory(state);
}

void register_side(int n) {
  benchmark::RegisterBenchmark(("BM_DebrisFlowDelivery/" + std::to_string(n)).c_str(),
                               [n](benchmark::State& s) { run_delivery(s, n); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark(("BM_Proportion/" + std::to_string(n)).c_str(),
                               [n](benchmark::State& s) { run_proportion(s, n, 10.0f); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark(("BM_Proportion100m/" + std::to_string(n)).c_str(),
                               [n](benchmark::State& s) { run_proportion(s, n, 100.0f); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace

// The sides to run: 512 and 2048, or those of --velquist_side=N arguments.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  std::vector<int> sides;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--velquist_side=", 0) == 0) {
      sides.push_back(std::atoi(a.c_str() + 16));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (sides.empty()) sides = {512, 2048};
  for (int n : sides)
    if (n > 0) register_side(n);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
