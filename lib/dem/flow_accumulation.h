// Flow accumulation with channel initiation (`AccumulateFlow`), the last step of the DEM chain
// InitFlowDirection (dem_setup.h) -> FlowDirection (flow_direction.h) -> AccumulateFlow: writes the
// contributing area path + "accum_" + DEM ID (".flt", areas in cells) and path + "basenode_" + DEM ID
// + ".dat" (base_node_file.h; one record per channel cell). Angles radians clockwise from north;
// columns and rows 1-based, row 1 northern. Failures: the DEM's `status` -1 and a report printed at
// once under "AccumulateFlow in DEM_Modul"; 0 on success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dem/accumulation_nodes.h"
#include "dem/area_walks.h"
#include "dem/channel_runs.h"
#include "dem/channel_thresholds.h"
#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;
struct DEM_ModuleState;

// The optional per-cell area-slope coefficient grids (raw ".flt" data on the DEM frame, no header).
inline constexpr std::string_view kRhoLowPrefix = "rholow_";
inline constexpr std::string_view kRhoHighPrefix = "rhohigh_";
// The check grids of the stages, written when a dialect asks for them (with the DEM ID).
inline constexpr std::string_view kCheck0Prefix = "check0_";
inline constexpr std::string_view kCheck1Prefix = "check1_";
inline constexpr std::string_view kCheckPrefix = "check_";

// On a DEM whose flow angles `FlowDirection` computed (or that reads them from "ang_"), with the
// set-up's settings (thresholds, exponent, cutoffs, minimum flow length, USE SPECIFIC DRAINAGE
// AREA): prints " Accumulating", reads the `grad`, `plan` (and with specific area `bcon`) layers
// when absent, computes the channel thresholds (rholow_/rhohigh_ files used when present; each must
// hold exactly 4 x ncols x nrows bytes), drops short channel runs, accumulates the contributing
// area, writes one base-node record per channel cell (elevations from DEM0: the set-up's
// conditioned elevations, or the DEM file read anew) and the accum_ grid, and prints "NumNodes: "
// and "Noderec: " with the node count. Releases `grad`, `bcon`, `plan` and the module's `initMask`
// (clearing `useInitMask`); `aspect` stays loaded with the channel cells' redirected angles. A failed
// run removes the base-node file it had begun, and the accum_ grid when it had written it.
// Peak memory per cell: `aspect`, `plan`, the thresholds (4 bytes each), `accum` (8), the walk marks
// (1), the walks' links (2 in the channel runs, 1 in the area walks) and DEM0's elevations (4)
// besides the layers the caller keeps (`elev`).
void AccumulateFlow(DEM_TYPE& dem);

// What a program's own form of the accumulation changes (the road-runoff build's); the defaults
// give the accumulation above.
struct AccumulationDialect {
  // The module state read and released (settings, initMask, DEM0); null: `dem_module_state()`.
  DEM_ModuleState* state = nullptr;
  InitMarkRule markRule;
  // Thresholds of at most 1 cell are neither converted to cells nor dropped by the run stage.
  bool keepSmallThresholds = false;
  // Polygon shapefiles (without extension) inside which no channel starts: their cells' thresholds
  // become 0 after the threshold stage ("Error reading noinit shapefile " and the name, or "Error
  // rasterizing noinit poly", fail the call).
  const std::vector<std::string>* noInitPolygonFiles = nullptr;
  // Writes the check grids after the thresholds (check0_), the run stage (check1_) and the
  // accumulation (check_: -0.1 and -0.2 channel cells); a failed write is a console line only.
  bool writeCheckGrids = false;
};
void AccumulateFlow(DEM_TYPE& dem, const AccumulationDialect& dialect);

}  // namespace kestrand
