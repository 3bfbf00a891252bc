// Dorvique's surface-metric pass and D8 build.
#include "dorvique/derived_grids.h"

#include <algorithm>
#include <optional>
#include <string>

#include "dem/d8.h"
#include "dorvique/pin_gep_pass.h"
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

RowTarget::RowTarget(R4GRID_TYPE* grid, RowStreamR4* stream, int ncols, float nodata, int slots)
    : grid_(grid != nullptr && grid->exists() ? grid : nullptr),
      stream_(stream),
      nodata_(nodata),
      ncols_(ncols),
      slots_(slots < 1 ? 1 : slots) {
  // A grid that is held only needs a row when it lives in a scratch file and is streamed.
  if (grid_ == nullptr) {
    cells_.assign(static_cast<size_t>(ncols) * static_cast<size_t>(slots_), nodata);
  } else if (stream_ != nullptr && grid_->onDisk) {
    slots_ = 1;
    cells_.assign(static_cast<size_t>(ncols), nodata);
  }
}

void RowTarget::clear(int row) {
  if (grid_ == nullptr)
    std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(first(row)), ncols_, nodata_);
}

void RowTarget::end_row(int row) {
  if (stream_ == nullptr) return;
  if (grid_ == nullptr) {
    stream_->put_row(cells_.data() + first(row));
  } else if (!grid_->onDisk) {
    stream_->put_row(grid_->rowData(row));
  } else {
    for (int col = 1; col <= grid_->ncols; ++col)
      cells_[static_cast<size_t>(col - 1)] = ExtractR4ValueColRow(*grid_, col, row);
    stream_->put_row(cells_.data());
  }
}

void SurfaceMetricPhase(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
                        ErrorList& errors, DorviqueStreams* streams) {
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

  // With streams no grid is held whole: the requested grids go to their files row by row and the
  // PIN pass runs along in rows (`PinGepRows`).
  if (streams == nullptr) {
    if (settings.gradient) create_on_dem(dem.grad, dem, errors, "createGrid failed for DEM%grad");
    if (settings.planCurvature) create_on_dem(dem.plan, dem, errors, "createGrid failed for DEM%plan");
    if (settings.profileCurvature) create_on_dem(dem.prof, dem, errors, "createGrid failed for DEM%prof");
    if (settings.bcontour) create_on_dem(dem.bcon, dem, errors, "createGrid failed for DEM%bcon");
    if (settings.flowAngle) create_on_dem(grids.Ainf, dem, errors, "createGrid failed for Ainf");
    if (settings.pin) create_on_dem(grids.PIN, dem, errors, "CreateGrid failed for PIN");
    if (settings.gep) create_on_dem(grids.GEP, dem, errors, "CreateGrid failed for GEP");
  }

  dem.GetElev();
  if (dem.status != 0) stop_run(errors, "DEM%getElev failed");
  FillSurfaceMetrics(dem, settings, grids, streams);
}

void KeepValidCells(DEM_TYPE& dem, DorviqueGrids& grids) {
  R4GRID_TYPE& elev = dem.elev;
  if (!elev.exists()) return;
  use_cell_access(elev);
  const float nodata = elev.nodata;
  grids.valid.assign(static_cast<std::int64_t>(elev.ncols) * elev.nrows);
  std::int64_t index = 0;
  for (int row = 1; row <= elev.nrows; ++row)
    for (int col = 1; col <= elev.ncols; ++col, ++index)
      if (fetch(elev, col, row, index) != nodata) grids.valid.set(index);
  DestroyGrid(elev);
}

void FillSurfaceMetrics(DEM_TYPE& dem, const DorviqueSettings& settings, DorviqueGrids& grids,
                        DorviqueStreams* streams) {
  R4GRID_TYPE& elev = dem.elev;
  const float radius = settings.lengthScale / 2.0f;
  const float nodata = elev.nodata;
  const int ncols = elev.ncols;
  use_cell_access(elev);
  for (R4GRID_TYPE* g : {&dem.grad, &dem.plan, &dem.prof, &dem.bcon, &grids.Ainf}) use_cell_access(*g);
  // Only the outputs of the requested grids are computed; a cell's values are those of
  // surfaceMetricsWithAngle bit for bit.
  const unsigned wanted =
      (settings.gradient ? kSurfaceSlope : 0u) | (settings.planCurvature ? kSurfacePlan : 0u) |
      (settings.profileCurvature ? kSurfaceProfile : 0u) | (settings.bcontour ? kSurfaceBcon : 0u) |
      (settings.flowAngle ? kSurfaceGradient : 0u);
  // Rows go to threads when the elevations and every grid filled are in memory (a scratch file is
  // read and written by one thread).
  bool inMemory = !elev.onDisk;
  for (const R4GRID_TYPE* g : {&dem.grad, &dem.plan, &dem.prof, &dem.bcon, &grids.Ainf})
    if (g->exists() && g->onDisk) inMemory = false;
  const SurfaceFitRows rows = inMemory ? surface_fit_rows(elev) : SurfaceFitRows();
  const int slots = rows.slots();
  // The rows of a grid that is not held (nodata where the pass stores nothing, as in a grid
  // created on the DEM's frame).
  auto stream_of = [&](const std::unique_ptr<RowStreamR4> DorviqueStreams::*member) {
    return streams != nullptr ? (streams->*member).get() : nullptr;
  };
  // Bcontour still changes on the channel-node cells when GEP masks them: its stream stays open.
  const bool bconLater = settings.gep && settings.channelNodeMask;
  RowTarget grad, plan, prof, bcon, angle;
  if (settings.gradient)
    grad = RowTarget(&dem.grad, stream_of(&DorviqueStreams::grad), ncols, dem.nodata, slots);
  if (settings.planCurvature)
    plan = RowTarget(&dem.plan, stream_of(&DorviqueStreams::plan), ncols, dem.nodata, slots);
  if (settings.profileCurvature)
    prof = RowTarget(&dem.prof, stream_of(&DorviqueStreams::prof), ncols, dem.nodata, slots);
  if (settings.bcontour)
    bcon = RowTarget(&dem.bcon, stream_of(&DorviqueStreams::bcon), ncols, dem.nodata, slots);
  // The flow angles of a cell without a flow-angle grid hold the nodata value a grid created on the
  // DEM's frame would hold; PIN and GEP follow them row by row.
  if (settings.flowAngle) angle = RowTarget(&grids.Ainf, nullptr, ncols, dem.nodata, slots);
  std::optional<PinGepRows> pinRows;
  std::vector<std::uint8_t> valid;
  if (streams != nullptr && settings.pin && !grids.Ainf.exists()) {
    pinRows.emplace(settings, ncols, dem.nodata, dem.nodata, stream_of(&DorviqueStreams::pin),
                    stream_of(&DorviqueStreams::gep));
    valid.assign(static_cast<size_t>(ncols), 0);
  }
  auto put = [&](int col, int row, std::int64_t index, const SurfaceFit& fit, bool fitted) {
    if (settings.gradient) grad.put(col, row, index, fit.slope);
    if (settings.planCurvature) plan.put(col, row, index, fit.plan);
    if (settings.profileCurvature) prof.put(col, row, index, fit.profile);
    if (settings.bcontour) bcon.put(col, row, index, fit.bcon);
    if (settings.flowAngle) angle.put(col, row, index, fitted ? surface_flow_angle(fit) : -1.0f);
  };
  constexpr int kLanes = SurfaceFitPass::kLanes;
  // The fits of eight cells in memory, stored grid by grid; a nodata cell among them is fitted to
  // no purpose and not stored. The pass writes every requested output of a fitted cell and resets
  // an unfitted one, so one array serves every group of a row.
  auto put8 = [&](int col, int row, std::int64_t index, unsigned fitted, const SurfaceFit* eight) {
    unsigned present = 0;
    for (int l = 0; l < 2 * kLanes; ++l)
      present |= (elev.cells[static_cast<size_t>(index + l)] != nodata ? 1u : 0u) << l;
    auto each = [&](RowTarget& target, auto value) {
      for (int l = 0; l < 2 * kLanes; ++l)
        if ((present >> l) & 1u) target.put(col + l, row, index + l, value(l));
    };
    if (settings.gradient) each(grad, [&](int l) { return eight[l].slope; });
    if (settings.planCurvature) each(plan, [&](int l) { return eight[l].plan; });
    if (settings.profileCurvature) each(prof, [&](int l) { return eight[l].profile; });
    if (settings.bcontour) each(bcon, [&](int l) { return eight[l].bcon; });
    if (settings.flowAngle)
      each(angle, [&](int l) { return ((fitted >> l) & 1u) != 0 ? surface_flow_angle(eight[l]) : -1.0f; });
  };
  auto fit_row = [&](SurfaceFitPass& pass, int row) {
    for (RowTarget* t : {&grad, &plan, &prof, &bcon, &angle}) t->clear(row);
    std::int64_t index = static_cast<std::int64_t>(row - 1) * ncols;  // the flat index of (col, row)
    int col = 1;
    // Eight and then four cells at a time.
    SurfaceFit eight[2 * kLanes];
    for (; !elev.onDisk && col + 2 * kLanes - 1 <= ncols; col += 2 * kLanes, index += 2 * kLanes)
      put8(col, row, index, pass.fit8(col, row, eight), eight);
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
  };
  // Each stream is a part of its own, handed on by one thread at a time in row order: the four
  // surface grids' and PIN and GEP.
  RowTarget* const parts[] = {&grad, &plan, &prof, &bcon};
  auto emit_row = [&](int row, int part) {
    if (part < 4) {
      parts[part]->end_row(row);
    } else if (pinRows) {
      const std::int64_t first = static_cast<std::int64_t>(row - 1) * ncols;
      for (int c = 1; c <= ncols; ++c)
        valid[static_cast<size_t>(c - 1)] = fetch(elev, c, row, first + c - 1) != nodata;
      pinRows->push(angle.row_cells(row), grad.row_cells(row), bcon.row_cells(row), valid.data());
    }
  };
  fit_surface_rows(elev, radius, wanted, rows, fit_row, 5, emit_row);
  if (pinRows) pinRows->finish();
  if (streams == nullptr) return;
  for (RowStreamR4* s : {streams->grad.get(), streams->plan.get(), streams->prof.get()})
    if (s != nullptr) s->finish();
  if (streams->bcon != nullptr && !bconLater) streams->bcon->finish();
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
