// Tavrenne's speed: one whole run multiplying two rasters of 10^8 cells (10000 x 10000) written to
// a temporary drive folder from fixed seeds, with the process's peak memory (three rows whatever
// the grid size), and the size ladder. Cells per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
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
#include "platform/console.h"
#include "platform/endian.h"
#include "tavrenne/tavrenne.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

// An n x n raster on a 30 m frame: rolling hills plus seeded noise, with a few nodata cells.
void write_raster(const std::filesystem::path& base, int n, unsigned seed) {
  std::ofstream(base.string() + ".hdr")
      << "ncols " << n << "\nnrows " << n << "\nxllcorner 0\nyllcorner 0\ncellsize 30\nnodata -9999\n";
  std::ofstream flt(base.string() + ".flt", std::ios::binary);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) {
      float v = static_cast<float>(1.0 + 0.5 * std::sin(c / 300.0) * std::cos(r / 200.0)) * noise(rng);
      if ((c * 7 + r * 13) % 10007 == 0) v = -9999.0f;
      put_le<float>(row.data() + static_cast<size_t>(c - 1) * 4, v);
    }
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

void run_product(benchmark::State& state, int n) {
  QuietConsole quiet;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kestrand_tavrenne_bench_" + std::to_string(n));
  fs::remove_all(dir);
  fs::create_directories(dir / "work" / "Kestrand");
  fs::create_directories(dir / "g");
  write_raster(dir / "g" / "a", n, 1u);
  write_raster(dir / "g" / "b", n, 2u);
  std::ofstream(dir / "work" / "Kestrand" / "tavrenne.txt") << "\\g\\a\n\\g\\b\n\\g\\product\n";
  setenv("KESTRAND_DRIVE_T", dir.c_str(), 1);
  for (auto _ : state) {
    if (tavrenne::run({"t:"}, console()) != 0) state.SkipWithError("Tavrenne run failed");
  }
  unsetenv("KESTRAND_DRIVE_T");
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  fs::remove_all(dir);
}

void BM_TavrenneProduct(benchmark::State& state) {
  run_product(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_TavrenneProduct)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TavrenneProduct1e8(benchmark::State& state) {
  run_product(state, 10000);
}
BENCHMARK(BM_TavrenneProduct1e8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
