// The flow-direction driver (`FlowDirection`), the second step of the DEM conditioning chain
// InitFlowDirection (dem_setup.h) -> FlowDirection -> AccumulateFlow (flow_accumulation.h): digs the
// channel masks, floods the closed depressions, gives every cell its flow angle and undigs. Angles
// are radians clockwise from north (0 to 2*pi, -1.0 where a cell has no direction, -9999.0 nodata).
// Columns and rows 1-based, row 1 northern. Failures: the DEM's `status` -1 and a report printed at
// once under "FlowDirection in DEM_Module"; 0 on success.
#pragma once

#include <string_view>

namespace kestrand {

class DEM_TYPE;

// The file prefixes it writes: the filled DEM (with the DEM ID) and the check raster of the digging.
inline constexpr std::string_view kFilledDEMPrefix = "filledDEM_";
inline constexpr std::string_view kDigCheckName = "Demchk3";

// On a DEM that `InitFlowDirection` set up (`elev` shifted, nodata 0.0, `grad` present, the module's
// settings read): digs the channel masks (channel_masks.h) when there are any, prints
// " Filling depressions:" and floods (`Flood` with the settings' cut length and depth), creates
// `aspect` on the DEM frame (nodata -9999.0) and computes the flow angles (`Flow`), makes every
// valid elevation positive, writes the filled DEM (path + "filledDEM_" + DEM ID: the elevations
// before undigging plus `elevShift`, nodata 0) when `writeFilledDEM`, undigs, and releases `bcon`.
// `writeDigCheck` writes the dug elevations as path + "Demchk3" (only with channel masks).
// A filled DEM that cannot be written ends the call with status -1 after the rest is done.
// On return `elev` holds the conditioned elevations (still shifted), `aspect` the flow angles.
// Peak memory: `elev`, `grad`, `plan`, `bcon` and `aspect` (4 bytes per cell each) with the flood's
// and the flats' work, the dig depths (4) while masks are given and the filled copy (4) while it is
// written.
void FlowDirection(DEM_TYPE& dem, bool writeFilledDEM = false, int unused = 0, bool writeDigCheck = false);

}  // namespace kestrand
