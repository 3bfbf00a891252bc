// Speed of the 2013 water-mask flattening on DEMs of up to about 10^8 cells: a tilted plane with
// seeded noise under a checkerboard of square lakes (a quarter of the area water, lakes of 1/10 of
// the side), the mask and the DEM written as rasters in a temporary folder; the run reads the mask
// and the DEM, conditions every lake and writes the flattened raster. Reports cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "variants/build2013/flatten_watermask.h"

namespace {

using namespace kestrand;

// Writes base.flt (one row at a time from `cell(c, r)`) and base.hdr for an n x n grid of 10 m cells.
template <typename Cell>
void write_raster(const std::string& base, int n, Cell cell) {
  std::ofstream data(base + ".flt", std::ios::binary);
  std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) put_le<float>(row.data() + 4 * (c - 1), cell(c, r));
    data.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  std::ofstream hdr(base + ".hdr");
  hdr << "ncols " << n << "\nnrows " << n << "\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
}

void BM_FlattenWatermask(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kestrand_flatten_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const std::string path = dir.string() + "/";
  const int block = std::max(10, n / 10);
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  write_raster(path + "elev_b", n, [&](int c, int r) { return 100.0f + 0.01f * c + 0.02f * r + noise(rng); });
  write_raster(path + "water_b", n, [&](int c, int r) {
    const int bc = (c - 1) / block, br = (r - 1) / block;
    const int ic = (c - 1) % block, ir = (r - 1) % block;
    const bool lake =
        (bc + br) % 2 == 0 && ic >= block / 4 && ic < 3 * block / 4 && ir >= block / 4 && ir < 3 * block / 4;
    return lake ? 1.0f : 0.0f;
  });
  std::ostringstream sink;
  console().set_output(&sink);
  bool ok = true;
  for (auto _ : state) {
    DEM_TYPE dem;
    dem.path = path;
    dem.DEMID.assign(1, 'b');
    dem.ReadDEMHeader();
    build2013::FlattenWatermask(dem, path + "water_b");
    ok = ok && dem.status == 0;
    sink.str(std::string());
  }
  console().set_output(nullptr);
  if (!ok) state.SkipWithError("FlattenWatermask failed");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_FlattenWatermask)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
