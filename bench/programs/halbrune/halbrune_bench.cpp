// Halbrune's speed, in cells per second: the severity grids built from an annual raster and three
// flame-height rasters in two levels, and the wing averages of two severity grids over a wing
// raster of 100 x 100-cell wings, over the size ladder; and one whole run (tables, mixture and
// outputs included) on a synthetic wing raster of KESTRAND_HALBRUNE_CELLS cells (default 4 x 10^6,
// under a minute; 100000000 for the 10^8-cell case), with the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/quiet_console.h"
#include "grid/grid.h"
#include "halbrune/halbrune.h"
#include "halbrune/severity_grids.h"
#include "halbrune/wing_arrays.h"
#include "platform/console.h"
#include "platform/endian.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;
namespace fs = std::filesystem;

constexpr int kWingSide = 100;  // wings are square blocks of this many cells a side

// An n x n raster on a 30 m frame, each cell from `cell(col, row)` (1-based, row 1 north).
template <typename F>
void write_raster(const fs::path& base, int n, F cell) {
  {
    std::ofstream hdr(base.string() + ".hdr");
    hdr << "NCOLS " << n << "\nNROWS " << n << "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 30\nNODATA_VALUE -9999\n"
        << "BYTEORDER LSBFIRST\n";
  }
  std::ofstream flt(base.string() + ".flt", std::ios::binary);
  // One row is buffered and written at a time, so memory grows with n and not with n x n: a side
  // of 10000 needs 40 kB here against 400 MB for the raster.
  std::vector<unsigned char> row(static_cast<size_t>(n) * 4);
  for (int r = 1; r <= n; ++r) {
    // put_le stores little-endian bytes whatever the host, which has to agree with the LSBFIRST in
    // the header. Cells are visited west to east from the north row down, so a callable that draws
    // random numbers fills the raster in a fixed order.
    for (int c = 1; c <= n; ++c) put_le<float>(row.data() + static_cast<size_t>(c - 1) * 4, cell(c, r));
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

// The wing of a cell: square blocks numbered row by row from 1.
std::int32_t wing_of(int c, int r, int n) {
  // Rounded up, so a side that is no multiple of kWingSide ends in narrower blocks: n = 512 gives
  // (512 + 99) / 100 = 6 blocks, the last 12 cells wide.
  const int perRow = (n + kWingSide - 1) / kWingSide;
  // With n = 512, cell (512, 101) gives 1 * 6 + 5 + 1 = 12, the last wing of the second row of
  // blocks. The highest number, at cell (n, n), is perRow * perRow.
  return ((r - 1) / kWingSide) * perRow + (c - 1) / kWingSide + 1;
}

// Annual probability, three flame-height rasters (two in level 1, one in level 2) and the wings.
void write_inputs(const fs::path& dir, int n) {
  // The four random rasters draw in turn from this one generator, so reordering the calls below,
  // or adding one between them, changes the data being measured.
  std::mt19937 rng(11u);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  write_raster(dir / "annual", n, [&](int, int) { return 0.005f + 0.02f * u(rng); });
  write_raster(dir / "fh1", n, [&](int, int) { return 0.3f * u(rng); });
  write_raster(dir / "fh2", n, [&](int, int) { return 0.2f * u(rng); });
  write_raster(dir / "fh3", n, [&](int, int) { return 0.1f * u(rng); });
  // A float holds whole numbers exactly up to 2^24, far above the 10000 wings of a 10000 x 10000
  // raster, so the IDs survive the float file.
  write_raster(dir / "wings", n, [&](int c, int r) { return static_cast<float>(wing_of(c, r, n)); });
}

halbrune::YieldSettings flame_settings(const fs::path& dir) {
  halbrune::YieldSettings s;
  s.annualFireProbFile = (dir / "annual").string();
  s.flameHeightGrid = {
      {1.0f, (dir / "fh1").string()}, {2.0f, (dir / "fh2").string()}, {9999.0f, (dir / "fh3").string()}};
  s.flameHeightListRead = true;
  s.nSeverity = 2;
  // Upper bounds of the two levels: heights 1 and 2 fall within the first, 9999 within the second.
  // This list and recoveryWindow need one entry for each of the nSeverity levels.
  s.flameHeightBound = {2.0f, 9999.0f};
  s.recoveryWindow = {2.0f, 1.0f};
  return s;
}

// Deletes whatever an earlier run left under this name, so each benchmark needs a name of its own.
// The caller removes the folder when done.
fs::path bench_dir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_SeverityGrids(benchmark::State& state) {
  QuietConsole quiet;
  const int n = static_cast<int>(state.range(0));
  const fs::path dir = bench_dir("kestrand_halbrune_severity_bench");
  write_inputs(dir, n);
  ErrorList errors;
  for (auto _ : state) {
    // Fresh settings in every iteration, so the build never starts from the previous one's grids.
    // They name the rasters only by path, so reading them is part of the timed work.
    halbrune::YieldSettings s = flame_settings(dir);
    halbrune::BuildSeverityGrids(s, errors, console());
    benchmark::DoNotOptimize(s.severityProb.front().cells.data());
  }
  // Counts the cells of one grid, not of the four input rasters together.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  fs::remove_all(dir);
}
BENCHMARK(BM_SeverityGrids)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_WingAverages(benchmark::State& state) {
  QuietConsole quiet;
  const int n = static_cast<int>(state.range(0));
  const int perRow = (n + kWingSide - 1) / kWingSide;
  // Must equal the highest ID wing_of gives, since the index and the records below are sized by
  // it: n = 8192 gives 82 * 82 = 6724.
  const std::int64_t nWings = static_cast<std::int64_t>(perRow) * perRow;
  std::mt19937 rng(5u);
  std::uniform_real_distribution<float> u(0.0f, 0.3f);
  std::vector<float> level1(static_cast<size_t>(n) * n), level2(level1.size());
  for (size_t i = 0; i < level1.size(); ++i) {
    level1[i] = u(rng);
    level2[i] = u(rng);
  }
  for (auto _ : state) {
    // All that the averaging receives is rebuilt off the clock, so each iteration starts from the
    // same state; level1 and level2 stay as master copies.
    state.PauseTiming();
    halbrune::YieldSettings s;
    s.nSeverity = 2;
    s.severityProb.resize(2);
    CreateGridOptions o;
    o.ncols = n;
    o.nrows = n;
    o.xmin = 0.0;
    o.ymin = 0.0;
    o.cellsize = 30.0;
    for (R4GRID_TYPE& g : s.severityProb) CreateGrid(g, o);
    s.severityProb[0].cells = level1;
    s.severityProb[1].cells = level2;
    I4GRID_TYPE wings;
    CreateGrid(wings, o);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) wings.val(c, r) = wing_of(c, r, n);
    halbrune::WingArrays a;
    a.wingIndex.reset(1, nWings, nWings);
    a.wings.resize(static_cast<size_t>(nWings));
    for (std::int64_t i = 1; i <= nWings; ++i) {
      // IDs run from 1 without gaps, so each maps to itself, and wing i has its record at position
      // i - 1.
      a.wingIndex.set(i, i);
      a.wings[static_cast<size_t>(i - 1)].wingID = i;
      a.wings[static_cast<size_t>(i - 1)].prob.assign(3, 0.0);
    }
    ErrorList errors;
    state.ResumeTiming();
    halbrune::AverageSeverityProbabilities(s, wings, a, errors, console());
    benchmark::DoNotOptimize(a.wings.front().prob.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_WingAverages)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// Yield tables of levels 0..2 for every wing: nine labelled quantiles each.
void write_tables(const fs::path& dir, std::int64_t nWings) {
  for (int l = 0; l < 3; ++l) {
    std::ofstream t(dir / ("level" + std::to_string(l) + ".csv"));
    t << "REACH,WING,MIN,MAX,MEAN,p10,p20,p30,p40,p50,p60,p70,p80,p90\n";
    for (std::int64_t w = 1; w <= nWings; ++w) {
      // Yields rise with the level and vary by wing through a factor of 1 to 7: wing 1 at level 1
      // has scale 0.5 * 2 = 1.
      const double scale = (l == 0 ? 0.01 : l == 1 ? 0.5 : 2.0) * (1.0 + static_cast<double>(w % 7));
      t << (w + 9) / 10 << "," << w << ",0," << 12.0 * scale << ",0";
      // Quantiles grow with the square of j, so they ascend and stay below the maximum: at scale
      // 1, p10 is 0.1 and p90 is 8.1, against 12.
      for (int j = 1; j <= 9; ++j) t << "," << scale * j * j / 10.0;
      t << "\n";
    }
  }
}

void BM_HalbruneWholeRun(benchmark::State& state) {
  QuietConsole quiet;
  std::int64_t cells = 4000000;
  // Text that is not a number reads as 0 and is raised to the minimum of 10000 cells, a 100 x 100
  // raster with a single wing.
  if (const char* env = std::getenv("KESTRAND_HALBRUNE_CELLS"))
    cells = std::max<std::int64_t>(std::atoll(env), 10000);
  // The raster is square, so the request is rounded to the nearest side: 5000000 cells become 2236
  // x 2236 = 4999696, and the rate is computed from that.
  const int n = static_cast<int>(std::llround(std::sqrt(static_cast<double>(cells))));
  const int perRow = (n + kWingSide - 1) / kWingSide;
  const fs::path dir = bench_dir("kestrand_halbrune_run_bench");
  write_inputs(dir, n);
  write_tables(dir, static_cast<std::int64_t>(perRow) * perRow);
  const std::string d = dir.string() + "/";
  {
    // The inner block closes the stream, so the keyword file is complete on disk before the run
    // opens it.
    std::ofstream in(dir / "in.txt");
    in << "ANNUAL FIRE PROBABILITY RASTER: " << d << "annual\n"
       << "FLAME HEIGHT RASTER LIST:\n"
       << d << "fh1, FLAME HEIGHT = 1\n"
       << d << "fh2, FLAME HEIGHT = 2\n"
       << d << "fh3, FLAME HEIGHT > 2\nEND LIST:\n"
       << "FLAME HEIGHT SEVERITY LIST:\n1: 2\n2: > 2\nEND LIST:\nRECOVERY WINDOW LIST:\n1: 2\nEND LIST:\n"
       << "INPUT WEPP CSV LIST:\n0: " << d << "level0\n1: " << d << "level1\n2: " << d
       << "level2\nEND LIST:\n"
       << "INPUT WING ID RASTER: " << d << "wings\nOUTPUT QUANTILES: 5, 25, 50, 75, 95\n"
       << "OUTPUT WING CSV FILE: " << d << "wing_out\nOUTPUT REACH CSV FILE: " << d << "reach_out\n";
  }
  for (auto _ : state) {
    if (halbrune::run({d + "in.txt"}, console()) != 0) state.SkipWithError("Halbrune run failed");
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in kilobytes. It is the peak over the life of the process, so writing
  // the inputs and any benchmarks run earlier count towards it.
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["side"] = n;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
  fs::remove_all(dir);
}
BENCHMARK(BM_HalbruneWholeRun)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
