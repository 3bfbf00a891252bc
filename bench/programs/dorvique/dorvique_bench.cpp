// Dorvique's speed: the surface-metric pass (for SLOPE; SLOPE + PLAN + PROFILE + BCONTOUR; PIN +
// GEP) and the PIN/GEP pass on synthetic DEMs of 512^2, 2048^2 and 8192^2 cells, and whole runs of
// the same three request sets on a DEM of 10^8 cells written to a temporary folder, with the
// process's peak memory. Cells per second throughout.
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
#include "dorvique/derived_grids.h"
#include "dorvique/dorvique.h"
#include "dorvique/pin_gep_pass.h"
#include "platform/console.h"
#include "platform/endian.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;
using namespace kestrand::dorvique;

// Rolling hills: crossing ridges and valleys of several wavelengths with seeded noise, so flow
// angles take every direction and the PIN pass sees convergent and divergent ground alike.
float rolling_hills(int col, int row, float noise) {
  const double x = col * 30.0, y = row * 30.0;
  return static_cast<float>(500.0 + 80.0 * std::sin(x / 900.0) * std::cos(y / 700.0) +
                            25.0 * std::sin((x + y) / 230.0) + noise);
}

std::vector<float> rolling_hills_rows(int n) {
  std::vector<float> cells(static_cast<size_t>(n) * static_cast<size_t>(n));
  std::mt19937 rng(20140319u);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c)
      cells[static_cast<size_t>(r - 1) * n + (c - 1)] = rolling_hills(c, r, noise(rng));
  return cells;
}

// A DEM on a 30 m frame with its elevations in memory, as the surface-metric phase leaves it.
void make_dem(DEM_TYPE& dem, int n) {
  dem.SetHeader(n, n, 0.0, 0.0, 30.0);
  CreateGrid(dem.elev, {.templateHeader = &dem});
  dem.elev.cells = rolling_hills_rows(n);
}

DorviqueSettings gep_settings() {
  DorviqueSettings s;
  s.lengthScale = 90.0f;
  s.gradient = s.bcontour = s.pin = s.gep = s.flowAngle = true;  // what GEP needs
  s.maxValue = 50.0f;
  return s;
}

// The grids a run asks for, by the benchmark argument: 0 SLOPE; 1 SLOPE, PLAN CURVATURE, PROFILE
// CURVATURE and BCONTOUR; 2 PIN and GEP (slope, Bcontour and flow angle behind them); 3 BCONTOUR
// alone (its price beside SLOPE's).
DorviqueSettings request_settings(int which) {
  DorviqueSettings s;
  s.lengthScale = 90.0f;
  if (which == 0) s.gradient = true;
  if (which == 1) s.gradient = s.planCurvature = s.profileCurvature = s.bcontour = true;
  if (which == 2) s = gep_settings();
  if (which == 3) s.bcontour = true;
  return s;
}
const char* request_label(int which) {
  return which == 0   ? "SLOPE"
         : which == 1 ? "SLOPE+PLAN+PROFILE+BCONTOUR"
         : which == 2 ? "PIN+GEP"
                      : "BCONTOUR";
}

// The surface-metric pass alone, on elevations in memory, for the grids of each request set; the
// grids are made once and refilled.
void BM_SurfaceMetricPass(benchmark::State& state) {
  QuietConsole quiet;
  const int n = static_cast<int>(state.range(0));
  const int which = static_cast<int>(state.range(1));
  DEM_TYPE dem;
  make_dem(dem, n);
  const DorviqueSettings s = request_settings(which);
  DorviqueGrids grids;
  if (s.gradient) CreateGrid(dem.grad, {.templateHeader = &dem});
  if (s.planCurvature) CreateGrid(dem.plan, {.templateHeader = &dem});
  if (s.profileCurvature) CreateGrid(dem.prof, {.templateHeader = &dem});
  if (s.bcontour) CreateGrid(dem.bcon, {.templateHeader = &dem});
  if (s.flowAngle) CreateGrid(grids.Ainf, {.templateHeader = &dem});
  for (auto _ : state) {
    FillSurfaceMetrics(dem, s, grids);
    benchmark::DoNotOptimize(dem.grad.cells.data());
  }
  state.SetLabel(request_label(which));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_SurfaceMetricPass)
    ->ArgsProduct({{512, 2048, 8192}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

void BM_PinGepPass(benchmark::State& state) {
  QuietConsole quiet;
  const int n = static_cast<int>(state.range(0));
  DEM_TYPE dem;
  make_dem(dem, n);
  const DorviqueSettings s = gep_settings();
  DorviqueGrids grids;
  for (R4GRID_TYPE* g : {&dem.grad, &dem.bcon, &grids.Ainf, &grids.PIN, &grids.GEP})
    CreateGrid(*g, {.templateHeader = &dem});
  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), slope(0.0f, 0.5f), bcon(0.2f, 2.0f);
  for (float& v : grids.Ainf.cells) v = angle(rng);
  for (float& v : dem.grad.cells) v = slope(rng);
  for (float& v : dem.bcon.cells) v = bcon(rng);
  for (auto _ : state) {
    PinPhase(dem, s, grids);
    benchmark::DoNotOptimize(grids.GEP.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_PinGepPass)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// One whole run on a 10^8-cell DEM (10000 x 10000) written to a temporary folder, for each request
// set (SLOPE; SLOPE, PLAN CURVATURE, PROFILE CURVATURE and BCONTOUR; PIN and GEP), with the peak
// memory of the process so far (the largest of the runs up to this one: run them alone with
// --benchmark_filter to read each one's own peak).
void BM_WholeRun1e8(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  QuietConsole quiet;
  const int n = 10000;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kestrand_dorvique_bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream hdr(dir / "elev_big.hdr");
    hdr << "NCOLS " << n << "\nNROWS " << n << "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 30\nNODATA_VALUE -9999\n"
        << "BYTEORDER LSBFIRST\n";
    std::ofstream flt(dir / "elev_big.flt", std::ios::binary);
    std::mt19937 rng(20140319u);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c)
        put_le<float>(row.data() + static_cast<size_t>(c - 1) * 4, rolling_hills(c, r, noise(rng)));
      flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
  }
  const std::string d = dir.string() + "/";
  {
    std::ofstream in(dir / "in.txt");
    in << "DATA DIRECTORY: " << d << "\nDEM ID: big\nLENGTH SCALE: 90\n";
    if (which <= 1) in << "GRID: SLOPE, OUTPUT FILE = " << d << "slope\n";
    if (which == 1)
      in << "GRID: PLAN CURVATURE, OUTPUT FILE = " << d << "plan\n"
         << "GRID: PROFILE CURVATURE, OUTPUT FILE = " << d << "prof\n"
         << "GRID: BCONTOUR, OUTPUT FILE = " << d << "bcon\n";
    if (which == 2)
      in << "GRID: PIN, OUTPUT FILE = " << d << "pin\n"
         << "GRID: GEP, MAX VALUE = 50, OUTPUT FILE = " << d << "gep\n";
  }
  for (auto _ : state) {
    const int status = run({d + "in.txt"}, console());
    if (status != 0) state.SkipWithError("Dorvique run failed");
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetLabel(request_label(which));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeRun1e8)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
