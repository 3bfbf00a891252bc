// The flow-direction driver: channel-mask digging, flooding, flow angles, the filled DEM and the
// undigging, in that order.
#include "dem/flow_direction.h"

#include <string>

#include "dem/channel_masks.h"
#include "dem/dem.h"
#include "dem/flood.h"
#include "dem/flow_angles.h"
#include "grid/grid_scalar_ops.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kFlowDirectionRoutine = "FlowDirection in DEM_Module";

void report(const char* message) {
  report_now(1000, {.routine = kFlowDirectionRoutine, .message = message});
}

// The dig depths of the call; released however the call ends.
struct ChanGuard {
  R4GRID_TYPE chan;
  ~ChanGuard() {
    if (chan.sized) DestroyGrid(chan);
  }
};

// Writes the filled DEM: `elev` plus `elevShift` on data cells, nodata 0. False when it could not
// be written (reported on the console).
bool write_filled_dem(DEM_TYPE& dem) {
  console().free_line("Creating flt raster for filled DEM");
  const std::string name =
      std::string(trim_right(dem.path)) + std::string(kFilledDEMPrefix) + std::string(trim_right(dem.DEMID));
  R4GRID_TYPE filled;
  cloneR4(dem.elev, filled);
  bool ok = filled.status == 0;
  if (ok) {
    filled.setStamps(dem.stamps());
    filled.nodata = 0.0f;
    scalarAddR4(filled, dem.elevShift);
    WritefltR4(filled, name);
    ok = filled.status == 0;
  }
  if (ok) {
    console().free_line("Created file " + name);
  } else {
    console().free_line("Writeflt failed for " + name);
  }
  DestroyGrid(filled);
  return ok;
}

}  // namespace

void FlowDirection(DEM_TYPE& dem, bool writeFilledDEM, int unused, bool writeDigCheck) {
  (void)unused;
  dem.status = -1;
  DEM_ModuleState& st = dem_module_state();
  ChanGuard guard;
  R4GRID_TYPE& chan = guard.chan;

  const bool masks = !st.channelMasks.empty();
  if (masks) {
    channel_mask_stage(dem, chan);
    if (dem.status != 0) return;
    dig_it(dem, chan);
    if (dem.status != 0) {
      dem.status = -1;
      report("dig_it failed");
      return;
    }
    if (writeDigCheck) {
      const std::string name = std::string(trim_right(dem.path)) + std::string(kDigCheckName);
      WritefltR4(dem.elev, name);
      if (dem.elev.status == 0) {
        console().free_line("Created file " + name + ".flt");
        console().free_line(" This shows elevations after calling dig_it");
      } else {
        dem.elev.status = 0;
        report_now(1000, {.routine = kFlowDirectionRoutine, .message = "elev%Writeflt failed for" + name});
      }
    }
    dem.status = -1;
  }

  // The contour curvature is read by nothing here (the flow angles' marks in it are dropped at the
  // end, and the next reader takes it from its file again): it is released before the flood.
  if (dem.bcon.sized) DestroyGrid(dem.bcon);
  console().free_line(" Filling depressions:");
  Flood(dem, st.settings.cutLength, st.settings.cutDepth);
  if (dem.status != 0) {
    report("flood failed");
    return;
  }
  dem.status = -1;

  CreateGrid(dem.aspect, {.templateHeader = &dem,
                          .nodata = -9999.0f,
                          .initialValue = 0.0f,
                          .onDisk = dem.layersOnDisk(),
                          .cellAccess = true});
  if (dem.aspect.status != 0) {
    dem.status = -1;
    report("CreateGrid failed for aspect");
    return;
  }
  Flow(dem, false);
  if (dem.status != 0) {
    report("flow failed");
    return;
  }
  dem.status = -1;

  // Flooding and the flat drainer leave cells negative as marks.
  SetPositiveR4(dem.elev);

  bool filledFailed = false;
  if (writeFilledDEM) filledFailed = !write_filled_dem(dem);

  if (masks) {
    unDig_it(dem, chan);
    if (dem.status != 0) {
      dem.status = -1;
      report("unDig_it failed");
      return;
    }
    DestroyGrid(chan);
  }
  // A filled DEM that could not be written fails the call once the work is done.
  dem.status = filledFailed ? -1 : 0;
}

}  // namespace kestrand
