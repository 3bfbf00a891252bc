// The walk over the channel cells of a reach network that the drainage wings and the flow lengths
// share: reaches in record order (those whose label is not positive skipped), each reach's vertex
// cells from its upstream end down to vertex 2 (vertex 1 too at an outlet), and at each channel cell
// its inflowing neighbours counter-clockwise from its outflow direction, each traced upslope with
// the reach's label, negative on the left bank and positive on the right, looking downstream.
// Columns and rows are 1-based (row 1 the northern row); failures are the caller's to report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "channel/network/channel_network.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "grid/grid_access.h"

namespace kestrand {

// Gives a grid in a scratch file cell access (a grid in memory has it); false when that fails.
template <typename T>
bool give_cell_access(GridT<T>& grid) {
  if (grid.onDisk && !grid.cellAccess) {
    grid.setCellAccess();
    if (grid.status != 0) return false;
  }
  return true;
}

// Makes the DEM's D8 layer ready for the walk: derived when missing (`loaded` set), checked
// against the frame of `grid`, given cell access when it lives in a scratch file. Null when ready,
// else the message to report (`getD8Failed` when the layer cannot be derived).
inline const char* prepare_walk_d8(DEM_TYPE& dem, const GRID_HEADER& grid, const char* getD8Failed,
                                   bool& loaded) {
  loaded = false;
  if (!dem.D8.exists()) {
    GetD8(dem);
    if (dem.D8.status != 0) return getD8Failed;
    loaded = true;
  }
  if (dem.D8.ncols != grid.ncols || dem.D8.nrows != grid.nrows)
    return "D8 layer does not match the DEM frame";
  if (!give_cell_access(dem.D8)) return "D8 setCellAccess failed";
  return nullptr;
}

// Why the walk stopped: nothing (it finished), a message for the caller to report, or a hook that
// reported its own failure.
struct ReachInflowStop {
  bool finished = true;
  const char* message = nullptr;  // null when a hook stopped the walk
};

// `mask` holds 0 on unmarked cells and a reach's record number on its channel cells (the channel
// mask by record number); a neighbour already marked is not traced, and one marked with a reach of
// the same channel switches the bank to the right. `label(r)` is reach r's label (skipped below 1);
// `channel(x, y)` is called for each channel cell before its neighbours; `trace(x, y, label)`
// marks a neighbour and its upslope area. Both hooks return false after reporting a failure.
template <typename Label, typename Channel, typename Trace>
ReachInflowStop walk_reach_inflows(CHANNELNETWORK_TYPE& net, const I4GRID_TYPE& d8, const I4GRID_TYPE& mask,
                                   Label&& label, Channel&& channel, Trace&& trace) {
  const std::int64_t n = net.RecordCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int32_t v = label(r);
    if (v < 1) continue;
    const std::int32_t c = net.ChannelID(r);
    if (c < 1) return {false, "Channel ID not found"};
    if (!net.has_segment(r)) continue;
    const SEGMENTTYPE& s = net.segment[static_cast<size_t>(r - 1)];
    const size_t count = std::min(s.col.size(), s.row.size());
    const size_t first = net.DownReach(r) >= 1 ? 1 : 0;
    for (size_t k = count; k-- > first;) {
      const int col = s.col[k];
      const int row = s.row[k];
      const std::int32_t d = ExtractI4ValueColRow(d8, col, row);
      if (d < 1 || d > 8) return {false, "Unknown D8 flow direction"};  // codes above 8 name none either
      if (!channel(col, row)) return {false, nullptr};
      std::int32_t side = -1;
      for (int t = 1; t <= 7; ++t) {
        const int j = d + t > 8 ? d + t - 8 : d + t;
        const int nc = col + kD8ColStep[static_cast<size_t>(j)];
        const int nr = row + kD8RowStep[static_cast<size_t>(j)];
        if (!d8.inside(nc, nr) || ExtractI4ValueColRow(d8, nc, nr) != kD8Opposite[static_cast<size_t>(j)])
          continue;
        const std::int32_t w = ExtractI4ValueColRow(mask, nc, nr);
        if (w == 0) {
          if (!trace(nc, nr, side * v)) return {false, nullptr};
        } else if (net.ChannelID(w) == c) {
          side = 1;
        }
      }
    }
  }
  return {};
}

}  // namespace kestrand
