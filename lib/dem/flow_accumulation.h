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

// The channel-initiation settings of the threshold stage (from the set-up's settings).
struct ThresholdParams {
  float n = 2.0f;      // slope exponent
  float sLow = 0.25f;  // gradient up to which the low coefficient applies
  float sHigh = 0.4f;  // gradient from which the high coefficient applies
  float pLow = 0.0f;   // least plan curvature at gradients up to sLow
  float pHigh = 0.0f;  // least plan curvature at gradients from sHigh
  float dS = 0.15f;    // sHigh - sLow
  float g = 0.0f;      // (pHigh - pLow) / dS (0 when dS is 0)
  float sMin = 0.0f;   // (rhoHigh / 3.4028235e38)^(1/n): the least gradient given a threshold
};

// How the initiation marks act on the threshold: a cell marked `forced` takes `forcedValue`; a
// cell with another positive mark and no threshold of its own takes at most `cap`. The defaults are
// the shared rule (water-body centre lines 2); the road-runoff build forces its points' mark 3 to 1.
struct InitMarkRule {
  int forced = 2;
  float forcedValue = 500.0f;
  float cap = 500.0f;
};

// The area threshold (square metres per unit of the scaling, before it is turned into cells) of one
// cell of gradient S, plan curvature P, area-slope coefficients a (low) and b (high) and initiation
// mark m (0 none, 1 channel mask, 2 water-body centre line; ignored when `useMask` is false):
// a / S^n up to sLow, b / S^n from sHigh (both limits included), the coefficient interpolated
// between; 0 for a negative gradient, a gradient at most sMin, or a plan curvature below the least
// one for the gradient (the cell's gradient then counts as 0). With the default rule mark 2 gives
// 500 and mark 1 gives a cell without a threshold min(500, a / max(sMin, S)^n) (or the high and
// interpolated forms). A negative gradient gives 0 whatever the mark.
float channel_threshold(const ThresholdParams& p, float S, float P, float a, float b, int m, bool useMask,
                        const InitMarkRule& rule = {});

// The channel-run stage on `checkGrid` (thresholds > 0 at candidate cells, in cells) with `marks`
// (every cell 0) and the flow angles: candidates on a downslope run of candidates at least `lCells`
// long, or draining into such a run, keep their threshold (marked negative, then made positive);
// every other cell becomes 0. With `keepSmall` only cells above 1 start a climb and the thresholds
// of at most 1 (forced initiation) are kept whether or not they lie on a long run; cells above 1
// not on one become 0. The climbs and traces keep explicit stacks that visit in the order of
// the recursive walks; one stack each, reused, so runs of 10^7 cells and more need no call stack.
// `marks` ends with 0 unvisited, -1 visited, 1 traced. All grids share one frame. Grids in memory
// are walked with two bytes a cell made from the angles first: which neighbours can drain into
// each cell and which each cell can drain into.
// Peak memory: 16 bytes per cell of the deepest climb and 20 per cell of the longest trace.
void channel_run_stage(R4GRID_TYPE& checkGrid, I1GRID_TYPE& marks, const R4GRID_TYPE& aspect, float lCells,
                       bool keepSmall = false);

// The accumulation stage: `accum` (0.0 everywhere except nodata where `aspect` has its nodata) gets
// the contributing area of every cell over the D-infinity directions, walked from each cell still
// at 0.0 in row order with one explicit stack in the order of the recursive walk. A kept candidate
// whose area reaches its threshold becomes a channel cell (-0.1 in `checkGrid`); a channel cell
// passes its whole area to one receiver (-0.2, its angle in `aspect` turned to point exactly at it,
// which becomes a channel cell in turn) and is marked -0.3 when its area goes to its other receiver.
// Grids in memory are walked with one byte a cell made from the angles first: which neighbours can
// drain into each cell. Peak memory: 16 bytes per cell of the deepest walk.
void contributing_area_stage(R8GRID_TYPE& accum, R4GRID_TYPE& checkGrid, R4GRID_TYPE& aspect,
                             const R4GRID_TYPE& plan);

// The D8 code a node record carries for a flow angle: entry int(angle / (pi/8)) (real32) of the
// table 3, 2, 2, 1, 1, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3; -1 for angles outside 0 to 2*pi.
std::int32_t node_d8_code(float angle);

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
