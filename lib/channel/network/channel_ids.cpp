// Channel numbers of a reach network (the reach-table field "ChannelID") and the channel mask grid
// that paints each reach's vertex cells with its record number or channel number.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_walk.h"
#include "datatable/data_table.h"
#include "grid/grid_access.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kSetChannelID = "SetChannelID in ChannelNetworkModule";
constexpr const char* kChannelID = "ChannelID function in ChannelNetwork_Module";
constexpr const char* kChannelMaskGrid = "ChannelMaskGrid in ChannelNetwork_Module";

}  // namespace

// Channels are numbered in record order: an outlet starts a channel, and every reach whose
// downstream reach is d starts one channel for each side branch of d's upstream list (entries 2 on).
// A junction with k upstream reaches is therefore met k times and its side branches are numbered
// afresh each time; the numbers of the last visit stand. Each channel is painted by following the
// first entries of the upstream lists, so each visit costs the length of the side channels: the
// work is linear in the reaches for any bounded number of reaches meeting at one junction.
void CHANNELNETWORK_TYPE::SetChannelID() {
  if (channelIDField > 0) {
    status = 0;
    return;
  }
  if (const std::int32_t f = fieldNumber("ChannelID"); f > 0) {
    channelIDField = f;
    status = 0;
    return;
  }
  status = -1;
  ATTRIBUTETYPE entry = field_entry("ChannelID", "I4", 8, 0);
  entry.outFlag = false;
  AddField({entry});
  if (status != 0) {
    report_message(kSetChannelID, "AddField failed");
    return;
  }
  status = -1;
  const std::int32_t f = fieldNumber("ChannelID");
  if (f <= 0) {
    report_message(kSetChannelID, "fieldNumber failed for ChannelID");
    return;
  }
  const std::int64_t n = RecordCount();
  // Paints the channel that starts at s with c; false when the first entries of the upstream
  // lists lead round in a cycle (a chain longer than the number of reaches).
  auto paint = [&](std::int64_t s, std::int32_t c) {
    for (std::int64_t steps = 0; reach.has(s) && s <= n; ++steps) {
      if (steps >= n) return false;
      WriteI4Value(f, s, c);
      const REACHTYPE& rr = reach[s];
      if (upstream_count(rr) < 1) break;
      s = rr.upReach[0];
    }
    return true;
  };
  std::int32_t counter = 0;
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int64_t d = DownReach(r);
    if (d == 0) {
      counter = wrap_add(counter, 1);
      if (!paint(r, counter)) {
        status = -1;
        report_reach_cycle(kSetChannelID, r);
        return;
      }
      continue;
    }
    if (!reach.has(d)) continue;  // an unresolved downstream reach has no upstream list
    const REACHTYPE& dr = reach[d];
    const std::int32_t count = upstream_count(dr);
    for (std::int32_t k = 2; k <= count; ++k) {
      counter = wrap_add(counter, 1);
      const std::int64_t s = dr.upReach[static_cast<size_t>(k - 1)];
      if (!paint(s, counter)) {
        status = -1;
        report_reach_cycle(kSetChannelID, s);
        return;
      }
    }
  }
  channelIDField = f;
  channelCount = counter;
  status = 0;
}

std::int32_t CHANNELNETWORK_TYPE::ChannelID(std::int64_t i) {
  if (i < 1 || i > RecordCount()) return -1;
  if (channelIDField <= 0) {
    SetChannelID();
    if (status != 0) {
      report_message(kChannelID, "setChannelID Failed");
      return -1;
    }
  }
  std::int32_t v = -9999;
  ReadI4Value(channelIDField, i, v);
  return v;
}

// Vertices outside the grid are counted, not written; `failed` is set when a cell write to a
// scratch-file grid fails.
std::int64_t CHANNELNETWORK_TYPE::paint_channel_mask(I4GRID_TYPE& grid, bool byChannel, bool& failed) {
  if (byChannel && channelIDField <= 0) SetChannelID();
  std::int64_t outside = 0;
  const std::int64_t n = RecordCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    if (!has_segment(r)) continue;
    const SEGMENTTYPE& s = segment[static_cast<size_t>(r - 1)];
    const size_t count = std::min(s.col.size(), s.row.size());
    const std::int32_t value = byChannel ? ChannelID(r) : wrap_narrow<std::int32_t>(r);
    const size_t first = DownReach(r) <= 0 ? 0 : 1;
    for (size_t k = first; k < count; ++k) {
      const int c = s.col[k];
      const int w = s.row[k];
      if (!grid.inside(c, w)) {
        ++outside;
        continue;
      }
      if (!grid.onDisk) {
        grid.val(c, w) = value;
      } else {
        SetI4Cell(grid, c, w, value);
        if (grid.status != 0) failed = true;
      }
    }
  }
  return outside;
}

// The mask grid made and painted (its status -1 when creation or a cell write failed); `outside`
// the number of vertices outside the grid.
I4GRID_TYPE CHANNELNETWORK_TYPE::make_channel_mask(const GRID_HEADER& header, bool byChannel,
                                                   std::int64_t& outside) {
  I4GRID_TYPE grid;
  outside = 0;
  CreateGridOptions options;
  options.templateHeader = &header;
  options.initialValue = 0.0f;
  CreateGrid(grid, options);
  if (grid.status != 0) {
    report_message(kChannelMaskGrid, "CreateGrid failed for channelMaskGrid");
    return grid;
  }
  bool failed = false;
  outside = paint_channel_mask(grid, byChannel, failed);
  grid.status = failed ? -1 : 0;
  return grid;
}

// The mode table: by reach unless `byReachID` is false or (`byReachID` absent and) `byChannelID`
// is true; both true, or both false, is refused.
I4GRID_TYPE CHANNELNETWORK_TYPE::ChannelMaskGrid(const GRID_HEADER& header, std::optional<bool> byReachID,
                                                 std::optional<bool> byChannelID) {
  I4GRID_TYPE grid;
  bool byChannel = false;
  if (!byReachID) {
    byChannel = byChannelID.value_or(false);
  } else if (*byReachID) {
    if (byChannelID.value_or(false)) {
      report_message(kChannelMaskGrid, "Specifie either byReachID or byChannelID, not both");
      return grid;
    }
  } else {
    if (byChannelID && !*byChannelID) {
      report_message(kChannelMaskGrid, "Specify either byReachID or byChannelID");
      return grid;
    }
    byChannel = true;
  }
  std::int64_t outside = 0;
  grid = make_channel_mask(header, byChannel, outside);
  if (outside > 0)
    console().free_line("WARNING: ChannelMaskGrid; " + free_int(outside) +
                        " reach vertices lie outside the grid and are not painted");
  return grid;
}

}  // namespace kestrand
