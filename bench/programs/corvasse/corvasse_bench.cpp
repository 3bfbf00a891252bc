// Corvasse's speed: one whole run multiplying three rasters of 10^8 cells (10000 x 10000, one of
// them thresholded, with a scalar) written to a temporary folder from fixed seeds, with the
// process's peak memory; and the threshold pass alone over the size ladder. Cells per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "corvasse/corvasse.h"
#include "corvasse/grid_product.h"
#include "platform/console.h"
#include "platform/endian.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

// A raster of n x n cells on a 30 m frame: rolling hills plus seeded noise, with a few nodata cells.
void write_raster(const std::filesystem::path& base, int n, unsigned seed, float scale) {
  {
    std::ofstream hdr(base.string() + ".hdr");
    hdr << "NCOLS " << n << "\nNROWS " << n << "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 30\nNODATA_VALUE -9999\n"
        << "BYTEORDER LSBFIRST\n";
  }
  std::ofstream flt(base.string() + ".flt", std::ios::binary);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      float v =
          scale * static_cast<float>(1.0 + 0.5 * std::sin(c / 300.0) * std::cos(r / 200.0)) * noise(rng);
      if ((c * 7 + r * 13) % 10007 == 0) v = -9999.0f;
      put_le<float>(row.data() + static_cast<size_t>(c - 1) * 4, v);
    }
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

void BM_CorvasseThreeRasters1e8(benchmark::State& state) {
  QuietConsole quiet;
  const int n = 10000;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kestrand_corvasse_bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_raster(dir / "elev", n, 1u, 800.0f);
  write_raster(dir / "slope", n, 2u, 0.6f);
  write_raster(dir / "factor", n, 3u, 2.0f);
  const std::string d = dir.string() + "/";
  {
    std::ofstream in(dir / "in.txt");
    in << "INPUT RASTER FILE LIST:\n"
       << d << "elev.flt\n"
       << d << "slope.flt, THRESHOLD > 0.3, RESET = 0\n"
       << d << "factor.flt\nEND LIST:\nSCALAR: 2\nOUTPUT RASTER FILE: " << d << "product\n";
  }
  for (auto _ : state) {
    if (corvasse::run({d + "in.txt"}, console()) != 0) state.SkipWithError("Corvasse run failed");
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  fs::remove_all(dir);
}
BENCHMARK(BM_CorvasseThreeRasters1e8)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Threshold(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = n;
  o.nrows = n;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 10.0;
  CreateGrid(g, o);
  std::mt19937 rng(5u);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (float& v : g.cells) v = u(rng);
  for (auto _ : state) {
    corvasse::Threshold(0.5f, 0.25f, ">", g);
    benchmark::DoNotOptimize(g.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_Threshold)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
