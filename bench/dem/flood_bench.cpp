// Speed of depression flooding (`Flood`, which starts with `FlagClosedDepressions`) on synthetic
// DEMs as the DEM set-up leaves them (nodata 0, elevations positive), made from fixed seeds:
//   many_small_depressions  a plane falling south with a pit of 1 to 9 cells every 8 cells in each
//                           direction, 0.5 to 20 deep: shallow ones are cut, deep ones filled
//   noisy_plane             a plane falling south with uniform noise 40 times its fall per cell:
//                           nearly every cell drains into some depression, and the depressions
//                           touch one another (the outlet searches' worst case)
//   one_large_depression    a bowl over the whole grid inside a high rim: one depression, filled
//   cut_bowl                a shallow bowl open at its edges: cut cell by cell towards its centre
//   fractal_terrain         sums of value noise over eight octaves: ridges, valleys and depressions
//                           of every size, like a real DEM
// Reports cells per second and, as counters, the depressions cut and filled, the cells lowered and
// raised, and the steps the outlet searches walked per cell (flat over the sizes when the
// searches cost what changed, not the whole boundary again).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/seeded_noise.h"
#include "dem/dem.h"
#include "dem/flood.h"
#include "platform/console.h"

namespace kestrand {
namespace {

using bench::mix;
using bench::unit;
using bench::value_noise;

// Uniform in [0, 1) from a seed and a cell.

float many_small_depressions(int c, int r, int n) {
  const float plane = 100.0f + 0.05f * static_cast<float>(n - r);
  const int pc = c / 8;
  const int pr = r / 8;
  const int size = 1 + static_cast<int>(3.0f * unit(23, pc, pr));
  const int ic = c % 8 - 2;
  const int ir = r % 8 - 2;
  if (ic < 0 || ir < 0 || ic >= size || ir >= size) return plane;
  return plane - 0.5f - 19.5f * unit(29, pc, pr);
}

float noisy_plane(int c, int r, int n) {
  return 100.0f + 0.05f * static_cast<float>(n - r) + 2.0f * unit(17, c, r);
}

float one_large_depression(int c, int r, int n) {
  if (c == 1 || r == 1 || c == n || r == n) return 1000.0f + static_cast<float>(c + r) * 0.001f;
  const float dx = static_cast<float>(c) - 0.5f * static_cast<float>(n);
  const float dy = static_cast<float>(r) - 0.5f * static_cast<float>(n);
  return 10.0f + 0.01f * std::sqrt(dx * dx + dy * dy);
}

float cut_bowl(int c, int r, int n) {
  const float dx = static_cast<float>(c) - 0.5f * static_cast<float>(n);
  const float dy = static_cast<float>(r) - 0.5f * static_cast<float>(n);
  return 10.0f + 0.2f * std::sqrt(dx * dx + dy * dy);
}

// Value noise: bilinear between hashed lattice values, eight octaves halving in amplitude.
float fractal_terrain(int c, int r, int) {
  return value_noise(500.0f, c, r);
}

// The DEM of one surface, kept for the run of one size; each iteration floods a fresh copy.
struct Surface {
  int n = 0;
  std::vector<float> cells;
};

template <float (*Height)(int, int, int)>
const Surface& surface_of_size(int n) {
  static Surface s;
  if (s.n != n) {
    s.n = n;
    s.cells.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) s.cells[static_cast<size_t>(r - 1) * n + (c - 1)] = Height(c, r, n);
  }
  return s;
}

template <float (*Height)(int, int, int)>
void BM_Flood(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Surface& s = surface_of_size<Height>(n);
  DEM_TYPE dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = 0.0f});
  std::ostringstream sink;
  console().set_output(&sink);
  FloodCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(s.cells.begin(), s.cells.end(), dem.elev.cells.begin());
    dem_module_state().reset();
    sink.str(std::string());
    state.ResumeTiming();
    Flood(dem, 500.0f, 5.0f);
    counts = last_flood_counts();
  }
  console().set_output(nullptr);
  if (dem.status != 0) state.SkipWithError("Flood failed");
  const double cells = static_cast<double>(n) * n;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells));
  state.counters["cut"] = static_cast<double>(counts.cutting);
  state.counters["filled"] = static_cast<double>(counts.filling);
  state.counters["lowered"] = static_cast<double>(counts.lowered);
  state.counters["raised"] = static_cast<double>(counts.raised);
  state.counters["examined/cell"] = static_cast<double>(counts.examined) / cells;
  // A 32-bit digest of the flooded cells' bits: equal digests across builds show equal results.
  std::uint32_t digest = 2166136261u;
  for (const float v : dem.elev.cells) digest = (digest ^ std::bit_cast<std::uint32_t>(v)) * 16777619u;
  state.counters["digest"] = static_cast<double>(digest);
}

// Each iteration floods a fresh copy of the surface, copied in with the clock stopped, so the
// layer's memory is touched before the clock runs; three iterations at every size but 10^8.
#define KESTRAND_FLOOD_BENCH(surface) \
  BENCHMARK(BM_Flood<surface>)        \
      ->Name("BM_Flood/" #surface)    \
      ->Arg(512)                      \
      ->Arg(2048)                     \
      ->Arg(8192)                     \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(3)

KESTRAND_FLOOD_BENCH(many_small_depressions);
// The outlet searches' worst case: time and the examined counter per cell over one ladder of sides.
BENCHMARK(BM_Flood<noisy_plane>)
    ->Name("BM_Flood/noisy_plane")
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
KESTRAND_FLOOD_BENCH(one_large_depression);
KESTRAND_FLOOD_BENCH(cut_bowl);
BENCHMARK(BM_Flood<fractal_terrain>)
    ->Name("BM_Flood/fractal_terrain")
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// About 10^8 cells.
BENCHMARK(BM_Flood<fractal_terrain>)
    ->Name("BM_Flood/fractal_terrain_1e8")
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace kestrand
