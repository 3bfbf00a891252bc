// The valley floor mask on synthetic V-shaped valleys of 10 m cells side by side (63 columns each)
// over the size ladder 512², 2048² and 8192², with the default MAX RADIUS of 2500 m (a kernel
// radius of 250 cells): a valley file of the floor cells within 8 columns of each channel (its
// height the side's rise), every channel delineated and measured by length. In DEM cells per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "channel/valley/valley_floor_mask.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "tests/support/v_valley_network.h"

namespace {

using namespace kestrand;

struct Land {
  std::filesystem::path dir;
  testing::VValleyNetwork v;
  explicit Land(int n) {
    dir = std::filesystem::temp_directory_path() / ("kestrand_vfm_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testing::VValley o = testing::VValleyNetwork::defaults();
    o.ncols = 2 * 31 + 1;
    o.valleys = n / 63;
    o.nrows = n;
    v.build(dir.string() + "/", "bench", o);
    // The mask reads the DEM's frame only.
    DestroyGrid(v.dem.elev);
    DestroyGrid(v.dem.D8);
    for (std::int64_t k = 1; k <= v.list.nnodes; ++k)
      v.list.node[k].reach = 1 + static_cast<std::int32_t>((k - 1) / 64);
    // The valley file: record 1, one record per valley, then each node's cells across its floor.
    constexpr int kSpan = 8;
    const std::int64_t perChannel = static_cast<std::int64_t>(n) * (2 * kSpan + 1);
    std::ofstream out(dir / "valley_bench.dat", std::ios::binary);
    unsigned char rec[16] = {};
    put_le<std::int64_t>(rec, o.valleys);
    put_le<std::int64_t>(rec + 8, perChannel * o.valleys);
    out.write(reinterpret_cast<const char*>(rec), 16);
    for (int k = 0; k < o.valleys; ++k) {
      unsigned char c[16] = {};
      put_le<std::int32_t>(c, v.list.GetNodeChannelID(v.node_of_row(n, k)));
      put_le<std::int64_t>(c + 4, 2 + o.valleys + k * perChannel);
      put_le<std::int32_t>(c + 12, static_cast<std::int32_t>(perChannel));
      out.write(reinterpret_cast<const char*>(c), 16);
    }
    std::vector<unsigned char> block(static_cast<size_t>(2 * kSpan + 1) * 16);
    for (int k = 0; k < o.valleys; ++k)
      for (int r = n; r >= 1; --r) {
        for (int d = -kSpan; d <= kSpan; ++d) {
          unsigned char* q = block.data() + (d + kSpan) * 16;
          put_le<std::int64_t>(q, v.node_of_row(r, k));
          put_le<std::int16_t>(q + 8, static_cast<std::int16_t>(d));
          put_le<std::int16_t>(q + 10, 0);
          put_le<float>(q + 12, o.sideSlope * static_cast<float>(std::abs(d) * o.cellsize));
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
      }
  }
  ~Land() { std::filesystem::remove_all(dir); }
};

void BM_ValleyFloorMask(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Land land(n);
  std::ostringstream quiet;
  console().set_output(&quiet);
  const std::string mask = (land.dir / "mask").string();
  for (auto _ : state) {
    ReachValleyWidths widths;
    ValleyFloorMask(land.v.list, land.v.dem, 0, 1000.0f,
                    {.outFile = mask, .isElevation = true, .valWidth = &widths});
    if (land.v.list.status != 0) state.SkipWithError("ValleyFloorMask failed");
    quiet.str(std::string());
  }
  console().set_output(nullptr);
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(n) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValleyFloorMask)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
