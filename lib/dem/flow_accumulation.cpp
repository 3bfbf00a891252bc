// Flow accumulation (`AccumulateFlow`): the call's stages in order, with the grids it holds
// between them and the outputs it writes or removes. The stages live beside it: the thresholds
// (channel_thresholds.cpp), the walks' links (flow_links.cpp), the channel runs (channel_runs.cpp),
// the contributing-area walks (area_walks.cpp, with the plan curvature of plan_curvature_source.cpp)
// and the node pass that writes the base-node file (accumulation_nodes.cpp).
#include "dem/flow_accumulation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dem/accumulation_nodes.h"
#include "dem/accumulation_reports.h"
#include "dem/area_walks.h"
#include "dem/base_node_file.h"
#include "dem/channel_runs.h"
#include "dem/channel_thresholds.h"
#include "dem/dem.h"
#include "dem/flow_links.h"
#include "dem/plan_curvature_source.h"
#include "grid/grid_access.h"
#include "grid/grid_masks.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/memory_hint.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

using namespace flow_accumulation;

// The work grids of one call, released however it ends.
struct WorkGrids {
  R4GRID_TYPE checkGrid;
  R8GRID_TYPE accum;
  ~WorkGrids() {
    if (checkGrid.sized) DestroyGrid(checkGrid);
    if (accum.sized) DestroyGrid(accum);
  }
};

// The area grid, written before the node pass: until the call completes it stays `pending`, and a
// call that fails after writing it removes it (header first), as it leaves no base-node file, so
// no later run reads an area grid whose node file is missing as a result.
struct WrittenAccum {
  std::string name;  // "" until written
  bool pending = true;
  ~WrittenAccum() {
    if (name.empty() || !pending) return;
    remove_file(name + ".hdr");
    remove_file(name + ".flt");
  }
};

// Writes one check grid as path + `prefix` + DEM ID with its console line; the call goes on either way.
void write_check_grid(R4GRID_TYPE& checkGrid, const std::string& name, const char* created,
                      const char* failed) {
  WritefltR4(checkGrid, name);
  if (checkGrid.status == 0) {
    console().free_line(created + name);
  } else {
    console().free_line(failed + name);
    checkGrid.status = 0;
  }
}

// The channel runs' visit marks: the initiation mask cleared for reuse, or a fresh grid of zeros,
// ready for cell access. False after the report.
bool clear_visit_marks(I1GRID_TYPE& marks, const DEM_TYPE& dem) {
  if (marks.exists()) {
    if (marks.onDisk) {
      const std::vector<std::int8_t> zero(static_cast<size_t>(marks.ncols), 0);
      if (!row_access(marks, "initMask%setRowAccess failed")) return false;
      for (int r = 1; r <= marks.nrows; ++r) SetI1Row(marks, r, zero);
    } else {
      std::fill(marks.cells.begin(), marks.cells.end(), std::int8_t{0});
    }
  } else {
    CreateGrid(marks, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
    if (marks.status != 0) {
      report("CreateGrid failed for initMask");
      return false;
    }
  }
  return cell_access(marks, "initMask%setCellAccess failed");
}

void accumulate_flow(DEM_TYPE& dem, const AccumulationDialect& dialect) {
  DEM_ModuleState& st = dialect.state != nullptr ? *dialect.state : dem_module_state();
  const DEM_SetupSettings& s = st.settings;
  console().free_line(" Accumulating");

  // Layers.
  if (!dem.grad.sized) {
    dem.GetGrad();
    if (dem.status != 0) return report("GetGrad failed");
  }
  if (!dem.plan.sized) {
    dem.GetPlan();
    if (dem.status != 0) return report("GetPlan failed");
  }
  if (s.useSpecificArea && !dem.bcon.sized) {
    dem.GetBcon();
    if (dem.status != 0) return report("GetBcon failed");
  }
  dem.status = -1;

  // The threshold-coefficient files.
  const std::string path(trim_right(dem.path));
  const std::string id(trim_right(dem.DEMID));
  CoefficientFile rhoLow, rhoHigh;
  const std::string lowName = path + std::string(kRhoLowPrefix) + id + ".flt";
  const bool rho = file_exists(lowName);
  if (rho &&
      (!rhoLow.open(lowName, dem) || !rhoHigh.open(path + std::string(kRhoHighPrefix) + id + ".flt", dem)))
    return;

  // The thresholds, marked in the check grid.
  WorkGrids work;
  R4GRID_TYPE& checkGrid = work.checkGrid;
  CreateGrid(checkGrid, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
  if (checkGrid.status != 0) return report("CreateGrid failed for checkGrid");
  if (!row_access(dem.plan, "DEM%plan%rowAccess failed") ||
      !row_access(dem.grad, "DEM%grad%rowAccess failed") ||
      !row_access(checkGrid, "checkGrid%setRowAccess failed") ||
      (st.useInitMask && st.initMask.sized && !cell_access(st.initMask, "initMask%setCellAccess failed")) ||
      (s.useSpecificArea && !row_access(dem.bcon, "DEM%bcon%setRowAccess failed")))
    return;
  if (!threshold_stage(dem, checkGrid, rho ? &rhoLow : nullptr, rho ? &rhoHigh : nullptr, st, dialect))
    return;
  if (dialect.noInitPolygonFiles != nullptr &&
      !no_initiation_stage(dem, checkGrid, *dialect.noInitPolygonFiles))
    return;

  // Release what the thresholds needed; then the flow angles.
  dem.DestroyLayer("grad");
  if (s.useSpecificArea) dem.DestroyLayer("bcon");
  if (dialect.writeCheckGrids && row_access(checkGrid, "checkGrid%setRowAccess failed"))
    write_check_grid(checkGrid, path + std::string(kCheck0Prefix) + id, "Created file ",
                     "Writeflt failed for ");
  rhoLow.file.close();
  rhoHigh.file.close();
  if (!(dem.aspect.sized && dem.aspect.ncols > 0)) {
    dem.GetAspect();
    if (dem.status != 0) return report("GetAspect failed");
    dem.status = -1;
  }

  // The base-node file, begun before the walks.
  NodeFile nodes;
  if (!begin_base_node_file(nodes, path + std::string(kBaseNodeWritePrefix) + id + ".dat")) return;

  // Channel runs, with the initiation mask reused as the visit marks.
  if (!cell_access(dem.aspect, "DEM%aspect%setCellAccess failed") ||
      !cell_access(dem.plan, "DEM%plan%setCellAccess failed") ||
      !cell_access(checkGrid, "checkGrid%setCellAccess failed"))
    return;
  const float lCells = static_cast<float>(static_cast<double>(s.minFlowLength) / dem.cellsize);
  I1GRID_TYPE& marks = st.initMask;
  if (!clear_visit_marks(marks, dem)) return;
  // The inflow links of the angles serve both the runs and the area walks (the runs turn no angle).
  FlowLinks links;
  channel_runs(checkGrid, marks, dem.aspect, lCells, dialect.keepSmallThresholds, links);
  links.trace.release();
  DestroyGrid(marks);
  release_freed_memory();  // the marks, before the area grid is made
  st.useInitMask = false;
  if (dialect.writeCheckGrids && row_access(checkGrid, "checkGrid%setRowAccess failed"))
    write_check_grid(checkGrid, path + std::string(kCheck1Prefix) + id, "Created file ",
                     "Writeflt failed for ");

  // Contributing area. The plan curvature is read from its file there when the file holds
  // the loaded layer's cells, and the layer released first: the stage then holds the area grid,
  // the check grid and the angles (16 bytes a cell), not the plan curvature too.
  PlanSource plan(dem.plan);
  if (plan.use_file_if_equal(dem.planFile, dem.plan)) dem.DestroyLayer("plan");
  R8GRID_TYPE& accum = work.accum;
  CreateGrid(accum, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
  if (accum.status != 0) return report("CreateGrid failed for accum");
  R8MaskByRow(accum, dem.aspect);
  if (accum.status != 0) return report("Mask failed for accum");
  if (!cell_access(accum, "accum%setCellAccess failed") ||
      !cell_access(checkGrid, "checkGrid%setCellAccess failed") ||
      !cell_access(dem.aspect, "DEM%aspect%setCellAccess failed"))
    return;
  area_walks(accum, checkGrid, dem.aspect, plan, links.in);
  links.in.release();
  release_freed_memory();  // the walks' stack
  dem.DestroyLayer("plan");
  if (plan.failed()) return report("getRow failed for plan");

  // The area grid, the nodes, the file's frame and counts. The nodes' areas are taken and
  // the area grid written and released before the node pass loads DEM0's elevations: the pass
  // then holds the check grid, the angles and DEM0 (12 bytes a cell), never the area grid too.
  std::int64_t count = 0;
  if (!row_access(checkGrid, "checkGrid%setRowAccess failed")) return;
  std::vector<float> areas;
  if (!node_areas(dem, checkGrid, accum, areas)) return;
  WrittenAccum written;
  WritefltR8(accum, path + std::string(kAccumPrefix) + id);
  if (accum.status != 0) return report("WriteFlt failed for accum grid");
  written.name = path + std::string(kAccumPrefix) + id;
  DestroyGrid(accum);
  if (!node_pass(dem, checkGrid, areas, nodes, count, st)) return;
  if (dialect.writeCheckGrids)
    write_check_grid(checkGrid, path + std::string(kCheckPrefix) + id, "Created flt raster ",
                     "WriteFlt failed for ");
  DestroyGrid(checkGrid);
  const BaseNodeFrame frame{dem.xmin, dem.xmax, dem.ncols, dem.ymin, dem.ymax, dem.nrows};
  if (!write_base_node_frame(*nodes.file, frame) || !write_base_node_counts(*nodes.file, count))
    nodes.output.abandon();
  if (!nodes.output.commit()) {
    report_now(2, {.routine = kAccumulateRoutine,
                   .fileName = nodes.name,
                   .message = "Attempt to reopen to fill in file header"});
    return;
  }
  written.pending = false;
  DestroyDEM(st.DEM0);
  console().free_line("NumNodes: " + free_int(count));
  console().free_line("Noderec: " + free_int(count));
  dem.status = 0;
}

}  // namespace

void AccumulateFlow(DEM_TYPE& dem) {
  AccumulateFlow(dem, AccumulationDialect{});
}

void AccumulateFlow(DEM_TYPE& dem, const AccumulationDialect& dialect) {
  dem.status = -1;
  accumulate_flow(dem, dialect);
}

}  // namespace kestrand
