// Dorvique's surface-metric pass and D8 build.
#include "dorvique/derived_grids.h"

#include <optional>
#include <string>

#include "dem/d8.h"
#include "dorvique/surface_angle.h"
#include "grid/grid_access.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"

namespace kestrand::dorvique {

namespace {

// Creates `grid` on the DEM's frame (its nodata value and stamps); the run stops when it fails.
void create_on_dem(R4GRID_TYPE& grid, const DEM_TYPE& dem, ErrorList& errors, const char* failure) {
  CreateGrid(grid, {.templateHeader = &dem});
  if (grid.status != 0) stop_run(errors, failure);
}

}  // namespace

void SurfaceMetricPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids, ErrorList& errors) {
  console().free_line("Calculating surface metrics");
  console().free_line("Scale length: " + free_real(settings.lengthScale));
  // The sampling radius is half the length scale: without one there is no circle to sample.
  if (!(settings.lengthScale > 0.0f)) {
    ReportError(errors, 1000,
                {.message = "Input file, LENGTH SCALE (greater than 0) is needed for SLOPE,",
                 .message2 = "  PLAN CURVATURE, PROFILE CURVATURE, BCONTOUR, PIN and GEP grids",
                 .fatal = true});
    throw RunStopped("length scale");
  }

  if (settings.gradient) create_on_dem(dem.grad, dem, errors, "createGrid failed for DEM%grad");
  if (settings.planCurvature) create_on_dem(dem.plan, dem, errors, "createGrid failed for DEM%plan");
  if (settings.profileCurvature) create_on_dem(dem.prof, dem, errors, "createGrid failed for DEM%prof");
  if (settings.bcontour) create_on_dem(dem.bcon, dem, errors, "createGrid failed for DEM%bcon");
  if (settings.flowAngle) create_on_dem(grids.Ainf, dem, errors, "createGrid failed for Ainf");
  if (settings.pin) create_on_dem(grids.PIN, dem, errors, "CreateGrid failed for PIN");
  if (settings.gep) create_on_dem(grids.GEP, dem, errors, "CreateGrid failed for GEP");

  dem.GetElev();
  if (dem.status != 0) stop_run(errors, "DEM%getElev failed");
  FillSurfaceMetrics(dem, settings, grids);
}

void FillSurfaceMetrics(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids) {
  R4GRID_TYPE& elev = dem.elev;
  const float radius = settings.lengthScale / 2.0f;
  const float nodata = elev.nodata;
  const int ncols = elev.ncols;
  const int nrows = elev.nrows;
  use_cell_access(elev);
  for (R4GRID_TYPE* g : {&dem.grad, &dem.plan, &dem.prof, &dem.bcon, &grids.Ainf}) use_cell_access(*g);
  // Only the outputs of the requested grids are computed; a cell's values are those of
  // surfaceMetricsWithAngle bit for bit.
  const unsigned wanted = (settings.gradient ? kSurfaceSlope : 0u) | (settings.planCurvature ? kSurfacePlan : 0u) |
                          (settings.profileCurvature ? kSurfaceProfile : 0u) |
                          (settings.bcontour ? kSurfaceBcon : 0u) | (settings.flowAngle ? kSurfaceGradient : 0u);
  SurfaceFitPass pass(elev, radius, wanted);
  auto put = [&](int col, int row, std::int64_t index, const SurfaceFit& fit, bool fitted) {
    if (settings.gradient) store(dem.grad, col, row, index, fit.slope);
    if (settings.planCurvature) store(dem.plan, col, row, index, fit.plan);
    if (settings.profileCurvature) store(dem.prof, col, row, index, fit.profile);
    if (settings.bcontour) store(dem.bcon, col, row, index, fit.bcon);
    if (settings.flowAngle) store(grids.Ainf, col, row, index, fitted ? surface_flow_angle(fit) : -1.0f);
  };
  constexpr int kLanes = SurfaceFitPass::kLanes;
  std::int64_t index = 0;  // the flat index of (col, row)
  for (int row = 1; row <= nrows; ++row) {
    int col = 1;
    // Four cells at a time (a nodata cell among them is fitted to no purpose and not stored).
    for (; !elev.onDisk && col + kLanes - 1 <= ncols; col += kLanes, index += kLanes) {
      SurfaceFit fits[kLanes];
      const unsigned fitted = pass.fit4(col, row, fits);
      for (int l = 0; l < kLanes; ++l)
        if (elev.cells[static_cast<size_t>(index + l)] != nodata)
          put(col + l, row, index + l, fits[l], (fitted >> l) & 1u);
    }
    for (; col <= ncols; ++col, ++index) {
      if (fetch(elev, col, row, index) == nodata) continue;
      SurfaceFit fit;
      const bool fitted = pass.fit(col, row, fit);
      put(col, row, index, fit, fitted);
    }
  }
}

void BuildD8(DEM_TYPE& dem) {
  dem.status = -1;
  CalcD8(dem, dem.D8);
  if (dem.D8.status != 0) {
    report_now(1000, {.routine = "GetD8 in DEM_Module", .message = "CalcD8 failed"});
    dem.status = -1;
    // A D8 grid of an earlier request must not be written again as this request's result.
    if (dem.D8.sized) DestroyGrid(dem.D8);
    dem.D8.status = -1;
    return;
  }
  dem.status = 0;
}

}  // namespace kestrand::dorvique
