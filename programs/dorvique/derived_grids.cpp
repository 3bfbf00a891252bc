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

[[noreturn]] void fatal(ErrorList& errors, const std::string& message) {
  ReportError(errors, 1000, {.message = message, .fatal = true});
  throw RunStopped(message);  // not reached: the fatal report throws first
}

// Creates `grid` on the DEM's frame (its nodata value and stamps); the run stops when it fails.
void create_on_dem(R4GRID_TYPE& grid, const DEM_TYPE& dem, ErrorList& errors, const char* failure) {
  CreateGrid(grid, {.templateHeader = &dem});
  if (grid.status != 0) fatal(errors, failure);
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
  if (dem.status != 0) fatal(errors, "DEM%getElev failed");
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
  std::int64_t index = 0;  // the flat index of (col, row)
  for (int row = 1; row <= nrows; ++row) {
    for (int col = 1; col <= ncols; ++col, ++index) {
      if (fetch(elev, col, row, index) == nodata) continue;
      const SurfaceMetrics m = surfaceMetricsWithAngle(elev, radius, col, row);
      if (settings.gradient) store(dem.grad, col, row, index, m.gradient);
      if (settings.planCurvature) store(dem.plan, col, row, index, m.plan);
      if (settings.profileCurvature) store(dem.prof, col, row, index, m.profile);
      if (settings.bcontour) store(dem.bcon, col, row, index, m.bcon);
      if (settings.flowAngle) store(grids.Ainf, col, row, index, m.flowAngle);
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
