// Typed grids: creation, filling and destruction in memory, cloning, and whole-row sweeps over a
// scratch-file grid. Each reports cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "grid/grid.h"
#include "inputfile/utilities.h"

namespace {

using namespace kestrand;

using bench::square_frame;

// The run's scratch directory: a temporary folder removed at exit.
struct ScratchFolder {
  bench::TempFolder folder{"kestrand_grid_bench"};
  ScratchFolder() {
    if (folder.path.empty()) return;
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, folder.path + "/");
  }
};

const std::string& scratch_dir() {
  static const ScratchFolder dir;
  return dir.folder.path;
}

// Create an R4 grid, write every cell row by row, destroy it.
void BM_CreateFillDestroyR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    R4GRID_TYPE g;
    CreateGrid(g, square_frame(n));
    if (g.status != 0) {
      state.SkipWithError("CreateGrid failed");
      return;
    }
    for (int r = 1; r <= g.nrows; ++r) {
      float* row = g.rowData(r);
      const float base = static_cast<float>(r);
      for (int c = 0; c < g.ncols; ++c) row[c] = base + static_cast<float>(c);
    }
    benchmark::DoNotOptimize(g.cells.data());
    DestroyGrid(g);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_CreateFillDestroyR4)->Arg(512)->Arg(2048)->Arg(8192)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CloneR4InMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  R4GRID_TYPE src;
  CreateGridOptions o = square_frame(n);
  o.initialValue = 1.0f;
  CreateGrid(src, o);
  for (auto _ : state) {
    R4GRID_TYPE out;
    cloneR4(src, out);
    benchmark::DoNotOptimize(out.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_CloneR4InMemory)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// Creation of a scratch-file grid (the file written row by row) and its deletion.
void BM_CreateDestroyR4OnDisk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (scratch_dir().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  for (auto _ : state) {
    R4GRID_TYPE g;
    CreateGridOptions o = square_frame(n);
    o.onDisk = true;
    CreateGrid(g, o);
    if (g.status != 0) {
      state.SkipWithError("CreateGrid failed");
      return;
    }
    DestroyGrid(g);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_CreateDestroyR4OnDisk)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// Reads, changes and writes back every row of a scratch-file grid.
void BM_ScratchRowSweepR4(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (scratch_dir().empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  R4GRID_TYPE g;
  CreateGridOptions o = square_frame(n);
  o.onDisk = true;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  if (g.status != 0) {
    state.SkipWithError("CreateGrid failed");
    return;
  }
  std::vector<float> row(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int r = 1; r <= g.nrows; ++r) {
      if (!g.readRowRecord(r, row.data())) {
        state.SkipWithError("row read failed");
        break;
      }
      for (float& v : row) v += 1.0f;
      if (!g.writeRowRecord(r, row.data())) {
        state.SkipWithError("row write failed");
        break;
      }
    }
  }
  DestroyGrid(g);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_ScratchRowSweepR4)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
