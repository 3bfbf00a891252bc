// The valley floor mask (`ValleyFloorMask`): the valley-floor records of the valley file
// (data path + "valley_" + DEM ID + ".dat", written by `CalcValWidth`) screened by height, drainage
// area, channel width and distance; each channel's floor connected to its channel, small enclosed
// holes filled, labelled by channel or by reach and written as one integer mask raster; on request
// a valley width per reach from the valley's centre line. Node numbers, reach indices, columns and
// rows are 1-based; lengths and widths in metres. The list's `status` is -1 from entry and 0 on
// success; failures are reported at once under "ValleyFloorMask in ChannelNode_Module".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "channel/valley/valley_run.h"
#include "dem/dem.h"

namespace kestrand {

inline constexpr const char* kValleyFloorMaskRoutine = "ValleyFloorMask in ChannelNode_Module";

// One valley width per reach index, from `first` on (`width[0]` is reach `first`).
struct ReachValleyWidths {
  std::int32_t first = 1;
  std::vector<float> width;
  // The width of reach r; -9999 outside the range.
  float at(std::int32_t r) const {
    return r >= first && r - first < static_cast<std::int32_t>(width.size())
               ? width[static_cast<size_t>(r - first)]
               : -9999.0f;
  }
};

// The named optional arguments. Tests switched on only when given above 0.
struct ValleyFloorMaskOptions {
  std::optional<std::string> outFile = std::nullopt;    // the mask raster (".flt"/".hdr"); none: no mask
  std::optional<bool> isElevation = std::nullopt;       // true: `height` in metres, else channel depths
  std::optional<bool> byReach = std::nullopt;           // label the floor by reach instead of channel
  ReachValleyWidths* valWidth = nullptr;                // widths per reach, replaced; none: not measured
  std::optional<bool> byArea = std::nullopt;            // width = floor area / centre-line length
  std::optional<float> minArea = std::nullopt;          // km^2, a node's drainage area
  std::optional<float> minWidth = std::nullopt;         // m, a node's channel width
  std::optional<float> maxSearchRadius = std::nullopt;  // channel widths from the node
  std::optional<bool> makeRasters = std::nullopt;       // also "delElev_" and "dcd_"
};

// `channelID` below 1 delineates every channel. Memory: the accepted records (24 bytes each), the
// mask over the channels' overall extent (4 bytes per cell) and, per channel, about 40 bytes per
// cell of its extent.
void ValleyFloorMask(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, std::int32_t channelID, float height,
                     const ValleyFloorMaskOptions& options = {});

// MAX RADIUS of the mask: 2500, or the first argument of the first line of the list's valley
// parameter file whose keyword holds "MAX RADIUS". False after the report of an unreadable value.
bool read_mask_max_radius(const CHANNELNODELIST_TYPE& list, float& maxRadius);

// The kernel radius R = nint(maxRadius / cellsize) and the distance kernel at offsets -R..R:
// cellsize x sqrt(i^2 + j^2) (root and product in single precision) where that is at most
// maxRadius, the largest 4-byte real elsewhere.
void valley_mask_kernel(float maxRadius, double cellsize, int& R, OffsetSquare<float>& dist);

}  // namespace kestrand
