// The D8 layer of a DEM: `CalcD8` turns the flow-angle layer into D8 codes row by row, so that
// both grids may live in scratch files; `GetD8` provides the DEM's own layer.
#include "dem/d8.h"

#include <string>
#include <vector>

#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/threads.h"

namespace kestrand {

namespace {

constexpr const char* kCalcD8Routine = "CalcD8 in DEM_Module";
constexpr const char* kGetD8Routine = "GetD8 in DEM_Module";
// The fewest cells for each thread of the code pass.
constexpr std::int64_t kCellsPerThread = 1 << 14;

// One row of codes from one row of angles.
void codes_of_row(const float* angles, std::int32_t* codes, int n) {
  for (int i = 0; i < n; ++i) codes[i] = d8_code_of_angle(angles[i]);
}

}  // namespace

// Peak memory: the D8 layer (4 bytes per cell) and two row buffers; `aspect` as loaded.
void CalcD8(DEM_TYPE& dem, I4GRID_TYPE& D8grid, std::optional<bool> onDisk) {
  dem.status = -1;
  D8grid.status = -1;
  DEM_ModuleState& state = dem_module_state();
  if (onDisk) state.calcD8OnDisk = *onDisk;

  bool loadedAspect = false;
  if (!dem.aspect.exists()) {
    dem.GetAspect();
    if (dem.aspect.status != 0 || !dem.aspect.exists()) {
      dem.status = -1;
      D8grid.status = -1;
      report_now(1000, {.routine = kCalcD8Routine, .message = "GetAspect failed"});
      return;
    }
    loadedAspect = true;
  }
  // Frees an aspect layer this call loaded, on every way out.
  auto release_aspect = [&]() {
    if (loadedAspect) dem.DestroyLayer("aspect");
  };

  // An aspect layer read on its own frame must match the DEM frame cell for cell; the D8 layer
  // keeps what it holds when it does not.
  if (dem.aspect.ncols != dem.ncols || dem.aspect.nrows != dem.nrows) {
    report_now(1000, {.routine = kCalcD8Routine, .message = "aspect grid does not match the DEM frame"});
    release_aspect();
    return;
  }

  if (D8grid.sized) DestroyGrid(D8grid);
  CreateGrid(D8grid, {.templateHeader = &dem, .onDisk = state.calcD8OnDisk});
  if (D8grid.status != 0) {
    D8grid.status = -1;
    report_now(1000, {.routine = kCalcD8Routine, .message = "CreateGrid failed for D8"});
    release_aspect();
    return;
  }

  R4GRID_TYPE& aspect = dem.aspect;
  if (aspect.onDisk) {
    aspect.setRowAccess();
    if (aspect.status != 0) {
      D8grid.status = -1;
      report_now(1000, {.routine = kCalcD8Routine, .message = "aspect%setRowAccess failed"});
      release_aspect();
      return;
    }
  }
  if (D8grid.onDisk) {
    D8grid.setRowAccess();
    if (D8grid.status != 0) {
      D8grid.status = -1;
      report_now(1000, {.routine = kCalcD8Routine, .message = "D8grid%setRowAccess failed"});
      release_aspect();
      return;
    }
  }

  const int ncols = D8grid.ncols;
  const int nrows = D8grid.nrows;

  if (!aspect.onDisk && !D8grid.onDisk) {
    // Each row's codes depend on that row's angles alone: rows go to as many threads as the grid
    // gives work for.
    const int threads = threads_for(static_cast<std::int64_t>(ncols) * nrows, kCellsPerThread);
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
      region_enter();
#pragma omp for schedule(static)
      for (int r = 1; r <= nrows; ++r) codes_of_row(aspect.rowData(r), D8grid.rowData(r), ncols);
      region_leave();
    }
    region_join();
  } else {
    std::vector<float> angles(static_cast<size_t>(ncols), -9999.0f);
    std::vector<std::int32_t> codes(static_cast<size_t>(ncols), kD8Undefined);
    for (int r = 1; r <= nrows; ++r) {
      ExtractR4Row(aspect, r, angles);
      codes_of_row(angles.data(), codes.data(), ncols);
      SetI4row(D8grid, r, codes);
    }
  }
  D8grid.status = 0;
  release_aspect();
  dem.status = 0;
}

void GetD8(DEM_TYPE& dem) {
  dem.status = -1;
  CalcD8(dem, dem.D8);
  if (dem.status != 0 || dem.D8.status != 0) {
    dem.status = -1;
    if (dem.D8.status == 0) dem.D8.status = -1;
    report_now(1000, {.routine = kGetD8Routine, .message = "CalcD8 failed"});
    return;
  }
  dem.status = 0;
}

}  // namespace kestrand
