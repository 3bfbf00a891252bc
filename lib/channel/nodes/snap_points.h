// Snapping points to channels (`SnapPointToChannel`): each point of a point shapefile goes to one
// channel node within a search radius, the nearest one or the nearest one of the channel with the
// largest contributing area there; its integer ID is stored in that node's barrier element and a
// line is written to the table path + "snappedPoints". Node, column and record numbers are
// 1-based; coordinates in metres (feet for a feet list are converted on reading and back in the
// table). The list's `status` is -1 on entry and 0 on success; reports are printed at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Appends one element 0 to every node's `snap_ids` (the barrier IDs) and stores the ID of every
// snapped point (real IDs truncated toward zero) in element `column` of its node; a later point on
// the same node replaces the earlier ID. `column` must lie in 1 to the arrays' length + 1 (the
// element this call appends when the caller counts its calls). `radius` (100.0 when absent) limits
// the distance from the point to a node's smoothed position; nodes are found through their cells,
// within int(radius / cell size) + 1 cells of the point's cell. `largest` true picks, among the
// channels with a node in reach, the one of the largest node area (the first met on a tie), and
// its nearest node; else the nearest node (the first in scan order, north to south and west to
// east, on a tie). `minArea` (km2; negative as 0) leaves out nodes of less area. Of several nodes
// in one cell only the highest-numbered one is found. Points off the list's extent, or without a
// node in reach, are passed over.
// Failures (status -1): a column out of range (nothing changed), an unreadable shapefile, a missing
// ID field, a list without extent, a table that cannot be written (the IDs are stored all the same).
// Peak memory: 16 bytes per node for the cell index, plus the point table.
void SnapPointToChannel(CHANNELNODELIST_TYPE& list, std::string_view shapefile, std::string_view idField,
                        std::int32_t column, std::optional<float> radius = std::nullopt,
                        std::optional<bool> largest = std::nullopt,
                        std::optional<float> minArea = std::nullopt);

}  // namespace kestrand
