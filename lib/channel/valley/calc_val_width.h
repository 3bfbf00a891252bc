// The valley-width operation (`CalcValWidth`): for every channel of a node list whose root drains
// at least the minimum area, the valley-floor cells around the channel's nodes up to heights above
// the channel measured in channel depths; the cells go to the valley file (data path + "valley_" +
// DEM ID + ".dat", 16-byte little-endian records) and every node measured gets its valley-floor
// area (`area_fp`, square metres) and valley width (`valley_width`, metres) at each step height of
// the list's `step_heights`, which the operation sets. Node numbers, columns and rows are 1-based.
// The list's `status` is -1 from entry and 0 on success; every failure is reported at once under
// "SUBROUTINE CalcValWidth in ChannelNode_Module". The caller's DEM cells are never changed (the
// working elevations and marks are private copies); the fitted elevations of the nodes it measures
// (`fit_elev`) take the smoothed channel profile, which the operation writes back as a result.
#pragma once

#include <optional>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "inputfile/error_list.h"

namespace kestrand {

inline constexpr const char* kCalcValWidthRoutine = "SUBROUTINE CalcValWidth in ChannelNode_Module";
inline constexpr std::string_view kValleyFilePrefix = "valley_";

// The valley file of the list: data path + "valley_" + DEM ID + ".dat", joined after trimming.
std::string valley_file_name(const CHANNELNODELIST_TYPE& list);

// Parameters come from the list's valley parameter file when it names one that loads ("AWD",
// "AWE", "NW", "MAX RADIUS", "MIN RADIUS", "NW VALLEY", "MINIMUM AREA", "STEPS" with its lines,
// "CHANNEL SMOOTHING", "CLEANING ITERATIONS", "DEBUG", "SMOOTHING ITERATIONS"), else the defaults.
// The elevations are the DEM's `elev` layer when loaded, else read from its file for the call.
// `useWaterMask` true (with a water-mask file named by the list) levels water cells to their
// channel's fitted elevation.
// Peak memory: about 19 bytes per DEM cell (private elevations, marks, nearest-node distances and
// numbers, watershed numbers in 2 bytes a cell when they span at most 65535, else 4, and the DEM's
// D8 layer they are traced over, made here when the DEM had none and kept unless `releaseMadeD8`;
// 4 more with the water mask), then 20 bytes per cell of
// the 64 x 64 tiles a channel's valley reaches (its nearest nodes are claimed a row at a time); the kernels
// and the inflow window take 4 bytes per cell of the square twice the search radius wide (about 15 MB
// on 2.625 m cells, 100 MB on 1 m cells) and the node weights the tiles a node's spreading reaches. With
// `releaseMadeD8` the D8 layer the watershed delineation made on a DEM that had none goes once the watersheds
// are traced (4 bytes a cell less at the peak), for a caller that keeps no use for the DEM after the call; a
// D8 layer the DEM had on entry always stays.
struct ValleyWidthOptions {
  bool releaseMadeD8 = false;
};

void CalcValWidth(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, ErrorList& errorList,
                  std::optional<bool> useWaterMask = std::nullopt, ValleyWidthOptions options = {});

// The same run in the per-cell reference forms of its inner loops (nearest-node claims square by
// square, every node's whole weight window cleared and summed): identical results, for comparisons
// and benchmarks.
void calc_val_width_plain_form(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, ErrorList& errorList,
                               std::optional<bool> useWaterMask = std::nullopt,
                               ValleyWidthOptions options = {});

}  // namespace kestrand
