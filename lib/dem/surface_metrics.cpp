// Surface metrics of a DEM: the gradient, plan-curvature and Bcontour layers over a window of
// half the length scale, and the Bcontour of one cell.
#include "dem/surface_metrics.h"

#include <string>

#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/neighbourhood.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kCalcSurfaceMetricsRoutine = "CalcSurfaceMetrics in DEM_MODULE";
constexpr const char* kContourRoutine = "contour in DEM_module";

// Stores one computed cell: directly in memory, through the cell setter in a scratch file.
inline void store_cell(R4GRID_TYPE& g, int c, int r, std::int64_t index, float v) {
  if (!g.onDisk) {
    g.cells[static_cast<size_t>(index)] = v;
  } else {
    SetR4CellColRow(g, c, r, v);
  }
}

// One layer of the family: its grid, stored name, getter and texts.
struct MetricLayer {
  R4GRID_TYPE* grid;
  const std::string* storedName;
  void (DEM_TYPE::*getter)();
  const char* readLine;
  const char* accessFailed;
  const char* createFailed;
};

}  // namespace

// Peak memory: the wanted layers (4 bytes per cell each) besides `elev`, and each thread's fit pass
// (about 460 bytes a column).
void CalcSurfaceMetrics(DEM_TYPE& dem, bool& doGrad, bool& doPlan, bool& doBcon,
                        std::optional<bool> useExisting) {
  dem.status = -1;
  MetricLayer layers[3] = {
      {&dem.grad, &dem.gradFile, &DEM_TYPE::GetGrad, "Read existing slope file", "grad%setCellAccess failed",
       "CreateGrid failed for grad"},
      {&dem.plan, &dem.planFile, &DEM_TYPE::GetPlan, "Read existing plan curvature file",
       "plan%setCellAccess failed", "CreateGrid failed for plan"},
      {&dem.bcon, &dem.bconFile, &DEM_TYPE::GetBcon, "Read existing bcon file", "bcon%setCellAccess failed",
       "CreateGrid failed for Bcon"},
  };
  bool wanted[3] = {doGrad, doPlan, doBcon};

  if (useExisting.value_or(false)) {
    for (int k = 0; k < 3; ++k) {
      const MetricLayer& L = layers[k];
      // The stored name may carry ".flt" or not: the pair of ".flt" and ".hdr" must exist.
      if (!wanted[k] || is_blank(*L.storedName) || !FltFileExists(*L.storedName)) continue;
      (dem.*L.getter)();
      if (dem.status != 0) continue;  // the getter has reported; the layer is computed instead
      console().free_line(L.readLine);
      wanted[k] = false;
      if (L.grid->onDisk) {
        L.grid->setCellAccess();
        if (L.grid->status != 0) {
          dem.status = -1;
          doGrad = wanted[0];
          doPlan = wanted[1];
          doBcon = wanted[2];
          report_now(1000, {.routine = kCalcSurfaceMetricsRoutine, .message = L.accessFailed});
          return;
        }
      }
    }
  }
  doGrad = wanted[0];
  doPlan = wanted[1];
  doBcon = wanted[2];

  if (wanted[0] || wanted[1] || wanted[2]) {
    dem.status = -1;
    console().empty_line();
    console().free_line("Calculating surface metrics");
    if (!(dem.lengthScale > 0.0)) {
      report_now(1000, {.routine = kCalcSurfaceMetricsRoutine, .message = "Length scale not set"});
      return;
    }
    R4GRID_TYPE& elev = dem.elev;
    // The layers are created on the DEM frame and filled cell by cell from `elev`: without it, or
    // with an `elev` of another frame, nothing can be measured.
    if (!elev.exists()) {
      report_now(1000, {.routine = kCalcSurfaceMetricsRoutine, .message = "DEM has not been loaded"});
      return;
    }
    if (elev.ncols != dem.ncols || elev.nrows != dem.nrows) {
      report_now(
          1000, {.routine = kCalcSurfaceMetricsRoutine, .message = "elev grid does not match the DEM frame"});
      return;
    }
    for (int k = 0; k < 3; ++k) {
      if (!wanted[k]) continue;
      R4GRID_TYPE& g = *layers[k].grid;
      // Nodata -9999.0, the value of the cells not computed, whatever the DEM's own nodata value:
      // a written layer must not pass those cells off as values.
      CreateGrid(g, {.templateHeader = &dem,
                     .nodata = -9999.0f,
                     .initialValue = -9999.0f,
                     .onDisk = dem.layersOnDisk(),
                     .cellAccess = true});
      if (g.status != 0) {
        g.status = -1;
        report_now(1000, {.routine = kCalcSurfaceMetricsRoutine, .message = layers[k].createFailed});
        return;
      }
      if (g.onDisk && !g.cellAccess) {
        g.setCellAccess();
        if (g.status != 0) {
          report_now(1000, {.routine = kCalcSurfaceMetricsRoutine, .message = layers[k].createFailed});
          return;
        }
      }
    }
    if (elev.onDisk) {
      elev.setCellAccess();
      if (elev.status != 0) {
        report_now(1000, {.routine = kCalcSurfaceMetricsRoutine, .message = "DEM%elev%setCellAccess failed"});
        return;
      }
    }

    const float radius = static_cast<float>(dem.lengthScale) * 0.5f;
    const float nodata = elev.nodata;
    const unsigned outputs =
        (wanted[0] ? kSurfaceSlope : 0u) | (wanted[1] ? kSurfacePlan : 0u) | (wanted[2] ? kSurfaceBcon : 0u);
    auto put = [&](int c, int r, std::int64_t index, const SurfaceFit& fit) {
      if (wanted[0]) store_cell(dem.grad, c, r, index, fit.slope);
      if (wanted[1]) store_cell(dem.plan, c, r, index, fit.plan);
      if (wanted[2]) store_cell(dem.bcon, c, r, index, fit.bcon);
    };
    constexpr int kLanes = SurfaceFitPass::kLanes;
    auto fit_row = [&](SurfaceFitPass& pass, int r) {
      std::int64_t index = static_cast<std::int64_t>(r - 1) * dem.ncols;  // the flat index of (1, r)
      int c = 1;
      // Eight and then four cells at a time in memory; a nodata cell among them is not stored.
      for (; !elev.onDisk && c + 2 * kLanes - 1 <= dem.ncols; c += 2 * kLanes, index += 2 * kLanes) {
        SurfaceFit fits[2 * kLanes];  // -9999.0 outputs unless fitted
        pass.fit8(c, r, fits);
        for (int l = 0; l < 2 * kLanes; ++l)
          if (elev.cells[static_cast<size_t>(index + l)] != nodata) put(c + l, r, index + l, fits[l]);
      }
      for (; !elev.onDisk && c + kLanes - 1 <= dem.ncols; c += kLanes, index += kLanes) {
        SurfaceFit fits[kLanes];  // -9999.0 outputs unless fitted
        pass.fit4(c, r, fits);
        for (int l = 0; l < kLanes; ++l)
          if (elev.cells[static_cast<size_t>(index + l)] != nodata) put(c + l, r, index + l, fits[l]);
      }
      for (; c <= dem.ncols; ++c, ++index) {
        const float z =
            elev.onDisk ? ExtractR4ValueColRow(elev, c, r) : elev.cells[static_cast<size_t>(index)];
        if (z == nodata) continue;  // a not-a-number elevation is measured like any other
        SurfaceFit fit;             // -9999.0 outputs unless fitted
        pass.fit(c, r, fit);
        put(c, r, index, fit);
      }
    };
    // One fit per valid cell computing only the wanted metrics (the values are surfaceMetricsZTC's),
    // each row whole on one thread: rows of grids in memory on the thread count, a scratch-file
    // layer on one, every cell as the one-thread loop stores it.
    SurfaceFitRows plan = surface_fit_rows(elev);
    for (int k = 0; k < 3; ++k)
      if (wanted[k] && layers[k].grid->onDisk) plan.threads = 1;
    fit_surface_rows(elev, radius, outputs, plan, fit_row, 1, [](int, int) {});
    elev.status = 0;
  }
  dem.status = 0;
}

void contour(DEM_TYPE& dem, int col, int row, float& bcontour) {
  bcontour = -1.0f;
  R4GRID_TYPE& elev = dem.elev;
  if (!elev.exists()) {
    report_now(1000, {.routine = kContourRoutine, .message = "DEM has not been loaded"});
    return;
  }
  if (elev.onDisk && !elev.cellAccess) elev.setCellAccess();
  const float z = ExtractR4ValueColRow(elev, col, row);
  if (!(z > elev.nodata)) return;
  const float radius = static_cast<float>(dem.lengthScale) * 0.5f;
  surfaceMetricsZTC(elev, radius, std::nullopt, std::nullopt, col, row, nullptr, nullptr, nullptr, &bcontour);
}

}  // namespace kestrand
