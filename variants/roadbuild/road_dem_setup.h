// The road-runoff build's DEM set-up (`InitFlowDirection`) and the flow state it leaves for the
// flow-direction step and the build's flow accumulation (`FlowContext`). Lengths are metres once a
// feet DEM's header is converted; columns and rows 1-based, row 1 northern. Failures: the DEM's
// `status` -1 (or what a failed layer load left) with a report printed at once, under
// "InitFlowDirection in DEM_Module" for most messages; 0 when the whole set-up succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dem/dem.h"

namespace kestrand::roadbuild {

// The mark the channel-initiation points give the cells within their radius in `initMask`.
inline constexpr std::int8_t kInitPointMark = 3;
// The initiation radius (map units) when the keyword line names none.
inline constexpr float kInitRadiusDefault = 30.0f;

// The flow state of a road-runoff run, owned by the caller and passed to the set-up and the
// accumulation. The settings, the channel masks, the feet header, DEM0 and `initMask` live in a
// DEM module state, by default the run's own (`dem_module_state()`), so that the library's
// `FlowDirection` between the two steps reads the settings this set-up left; tests may point it
// at a state of their own. The lists only grow during a run; `reset()` empties them.
struct FlowContext {
  DEM_ModuleState* module = &dem_module_state();
  // NO INITIATION POLYGON FILE names (without extension), in the order read by every set-up.
  std::vector<std::string> noInitPolygonFiles;
  // The accumulation method (2 at every set-up) and the set-up's flow option, kept for the caller.
  int accumMethod = 2;
  int flowOption = 0;

  DEM_ModuleState& state() { return *module; }
  void reset() {
    module->reset();
    noInitPolygonFiles.clear();
    accumMethod = 2;
    flowOption = 0;
  }
};

// Sets up `dem` from the keyword file `inputFile` as the library's set-up does (header, units,
// thresholds, hole filling, nodata masks, drain points, every EXCAVATE LINE in order, the
// conditioned DEM kept as DEM0 and written as CONDITIONED DEM or path + "elevCond_" + DEM ID, the
// shift of the lowest valid cell to `baseElev` with nodata 0), with the build's keywords:
// - "DORUVOZ EXCAVATE" LENGTH and DEPTH: the cut of the depression flooding;
// - "CHANNEL INITIATION POINT FILE" FILE (or FILE NAME) and RADIUS (30 map units by default):
//   `initMask` is created anew on the DEM frame and every cell within the radius of a point marked
//   3 (the DEM must hold its header when the line is read);
// - "NO INITIATION POLYGON FILE": appended to `noInitPolygonFiles`.
// The slope, plan-curvature and Bcon layers are then read from their existing files (the stored
// names, else the library's default names, which are stored); a missing one ends the set-up. A DEM
// without a valid elevation ends the set-up; a conditioned DEM that cannot be written ends it with
// status -1 once the rest is done. `runStamp`, when given, becomes the header's stamps.
// Peak memory: `elev`, DEM0's copy and the three layers (16 bytes per cell) and `initMask` (1).
void InitFlowDirection(FlowContext& context, DEM_TYPE& dem, std::string_view inputFile, int flowOption,
                       const GridStamps* runStamp = nullptr);

}  // namespace kestrand::roadbuild
