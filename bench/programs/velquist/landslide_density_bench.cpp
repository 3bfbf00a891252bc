// The landslide-density grid's speed: `NewLandslideDensityGrid` over a synthetic GEP read from its
// file, with a geology grid and crosswalk, a 12-point TOPO table and a mean density, on the size
// ladder and on 10^8 cells (10000 x 10000), with the process's peak memory. Cells per second.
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
#include "platform/console.h"
#include "platform/endian.h"
#include "velquist/landslide_density.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

// An n x n R4 raster on a 10 m frame, cell (c, r) = value(c, r).
template <typename F>
void write_raster(const std::string& base, int n, F value) {
  {
    std::ofstream hdr(base + ".hdr");
    hdr << "NCOLS " << n << "\nNROWS " << n << "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\nNODATA_VALUE -9999\n"
        << "BYTEORDER LSBFIRST\n";
  }
  std::ofstream flt(base + ".flt", std::ios::binary);
  std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) put_le<float>(row.data() + static_cast<size_t>(c - 1) * 4, value(c, r));
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

// A data folder with the GEP (rolling hills of 0..60 with seeded noise and a few nodata cells),
// a geology grid of 7 codes in patches, the crosswalk, the weight file and the keyword file.
struct Fixture {
  std::string dir;
  std::string input;
  DEM_TYPE dem;
  explicit Fixture(int n) {
    namespace fs = std::filesystem;
    dir = (fs::temp_directory_path() / ("kestrand_velquist_bench_" + std::to_string(n))).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string d = dir + "/";
    std::mt19937 rng(1234u);
    std::uniform_real_distribution<float> noise(0.0f, 5.0f);
    write_raster(d + "GEP_b", n, [&](int c, int r) {
      if ((c * 7 + r * 13) % 10007 == 0) return -9999.0f;
      return static_cast<float>(30.0 + 25.0 * std::sin(c / 300.0) * std::cos(r / 200.0)) + noise(rng);
    });
    write_raster(d + "geo", n, [](int c, int r) { return static_cast<float>(1 + (c / 97 + r / 61) % 7); });
    std::ofstream(d + "geo.txt") << "code, class\n1, 1\n2, 2\n3, 3\n4, 4\n5, 5\n6, 6\n7, 7\n";
    std::ofstream w(d + "weights.txt");
    w << "TOPO:\nGEP, a, b, weight\n";
    for (int k = 0; k < 12; ++k) w << k * 6 << ", 0, 0, " << 0.1 * k * k << "\n";
    w << "END TOPO:\nGEO:\n1, 0.5\n2, 0.8\n3, 1\n4, 1.2\n5, 1.5\n6, 2\n7, 3\nEND GEO:\n";
    w.close();
    input = d + "in.txt";
    std::ofstream(input) << "INPUT WEIGHT FILE: " << d << "weights.txt\nINPUT GEOMATRIX FILE: " << d
                         << "geo.txt\nINPUT GEO GRID FILE: " << d
                         << "geo.flt\nMEAN LANDSLIDE DENSITY: 0.02\n";
    dem.SetHeader(n, n, 0.0, 0.0, 10.0);
    dem.path = d;
    dem.DEMID = std::string(1, 'b');  // (an assignment from a literal trips a GCC 12 -Wrestrict false alarm)
    dem.lengthScale = 10.0;
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

void run_density(benchmark::State& state, int n) {
  QuietConsole quiet;
  Fixture f(n);
  for (auto _ : state) {
    velquist::LSDENSITYTYPE lsd;
    velquist::NewLandslideDensityGrid(lsd, f.dem, f.input);
    if (lsd.status != 0) state.SkipWithError("NewLandslideDensityGrid failed");
    benchmark::DoNotOptimize(lsd.grid.cells.data());
    DestroyGrid(lsd.grid);
  }
  velquist::landslide_module().reset();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}

void BM_LandslideDensity(benchmark::State& state) {
  run_density(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_LandslideDensity)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LandslideDensity1e8(benchmark::State& state) {
  run_density(state, 10000);
}
BENCHMARK(BM_LandslideDensity1e8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
