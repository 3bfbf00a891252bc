// The DEM set-up from a keyword input file (`InitFlowDirection`), the first step of the DEM
// conditioning chain InitFlowDirection -> FlowDirection (flow_direction.h) -> AccumulateFlow
// (flow_accumulation.h). Lengths are metres once a feet DEM's header is converted; columns and rows
// 1-based, row 1 northern. Failures: the DEM's `status` -1 and a report printed at once under
// "InitFlowDirection in DEM_Module"; 0 when the whole set-up succeeded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid_header.h"

namespace kestrand {

class DEM_TYPE;
struct DEM_ModuleState;

// The routine line of the set-up's reports, shared by the program forms of the set-up.
inline constexpr std::string_view kInitFlowDirectionRoutine = "InitFlowDirection in DEM_Module";

// Layer and file prefixes the set-up writes (with the DEM ID; the surface-metric layers with the
// rounded length scale and "_" between).
inline constexpr std::string_view kConditionedDEMPrefix = "elevCond_";
inline constexpr std::string_view kGradPrefix = "grad_";
inline constexpr std::string_view kPlanPrefix = "plan_";
inline constexpr std::string_view kBcontPrefix = "Bcont_";

// Reads the DEM keywords of `inputFile` into the DEM's names (PATH, DEM ID, DEM UNITS) and the
// module-wide settings (dem_module_state(): `settings`, `channelMasks`), then sets the DEM up:
// - the header from `DEMfile` unless one is loaded (with `DEMfile` blank, path + "elev_" + DEM ID);
//   a DEM whose .prj is geographic ends the run there (RunStopped, check_dem_map_units); a feet
//   DEM's header is kept in `feetHeader` and converted to metres;
// - `elev` read, holes filled (FILL DEM HOLES), nodata masks, drain points and line excavation
//   applied; the conditioned DEM written as CONDITIONED DEM or path + "elevCond_" + DEM ID and kept
//   as DEM0's `elev` when holes were filled, a nodata mask or a line excavation was given;
// - every valid elevation shifted so that the lowest lies at `baseElev` (1.0 without channel
//   masks): `elevShift` is subtracted, nodata cells become 0.0 and `elev`'s nodata value 0.0;
// - `grad`, `plan` and `bcon` computed at the DEM's `lengthScale` (which the caller sets; it must be
//   positive unless USE EXISTING FILES finds all three files) and written under the stored names or
//   path + "grad_"/"plan_"/"Bcont_" + rounded length scale + "_" + DEM ID, whose names are then
//   stored in `gradFile`, `planFile`, `bconFile` when those were blank.
// The settings stay for FlowDirection and AccumulateFlow. A conditioned DEM that cannot be written
// ends the set-up with status -1 after all the in-memory work is done. `unused` is accepted and not
// used; `stamps`, when given, become the DEM header's stamps and those of every raster written.
// Peak memory: `elev`, DEM0's copy and the three metric layers, 20 bytes per cell.
void InitFlowDirection(DEM_TYPE& dem, std::string_view inputFile, int unused = 0,
                       const GridStamps* stamps = nullptr);

// How a program's own form of the set-up differs from the one above (the road-runoff build's set-up
// passes its keywords, its layer loading and its module state this way). The defaults give the
// set-up above.
struct SetupDialect {
  // The module state the set-up fills (settings, channel masks, feet header, DEM0, initMask);
  // null: the run's `dem_module_state()`.
  DEM_ModuleState* state = nullptr;
  // The keyword of the cut length and depth of the depression flooding.
  std::string_view cutKeyword = "WENDLOW EXCAVATE";
  // Whether "USE EXISTING FILES" is a keyword.
  bool existingFilesKeyword = true;
  // Each EXCAVATE LINE line adds one line to excavate, in order (else one line's settings stand).
  bool excavateLineList = false;
  // The program's own keywords: called for each line no shared keyword took; sets `taken` when it
  // knows the keyword and returns false after reporting a failure that ends the set-up.
  std::function<bool(DEM_TYPE& dem, const std::string& keyword, const std::vector<std::string>& args,
                     bool& taken)>
      extraKeyword;
  // Loads the slope, plan and Bcon layers in place of computing them; false after reporting a
  // failure that ends the set-up (the DEM's status then stays as the load left it, or -1).
  std::function<bool(DEM_TYPE& dem)> loadLayers;
  // A DEM without a cell for the minimum elevation (all nodata, or none above 0 with ZERO IS
  // NODATA) ends the set-up instead of being shifted by the largest real.
  bool requireMinimum = false;
};

// The set-up above in a program's dialect.
void InitFlowDirection(DEM_TYPE& dem, std::string_view inputFile, const SetupDialect& dialect,
                       const GridStamps* stamps = nullptr);

// The name a surface-metric layer of the DEM goes under: its stored name (without a ".flt" it may
// carry), else path + `prefix` + rounded length scale + "_" + DEM ID, which is then stored.
std::string surface_metric_name(std::string& stored, const DEM_TYPE& dem, std::string_view prefix);

// The length-scale text of the surface-metric names: the length scale rounded to the nearest
// integer (halves away from zero) in four columns, left-adjusted ("****" when it does not fit).
std::string length_scale_text(double lengthScale);

}  // namespace kestrand
