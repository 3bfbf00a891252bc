// The valley-floor cells of one channel and its nodes' valley profiles, the last step of `ByMean`:
// cells of the working window whose height above their mean channel elevation is at most the
// highest step times their mean channel depth are written to the valley file (one channel record,
// then one record per cell); each path node gets `area_fp` (cells at or below each step height)
// and `valley_width` (metres: the floor area of a stretch of nodes around it over the stretch's
// length). Node numbers, columns and rows are 1-based. False after a report.
#pragma once

#include <cstdint>
#include <vector>

#include "channel/valley/valley_run.h"

namespace kestrand {

// A cell record of the valley file: the node whose valley holds the cell, the cell's column and row
// offsets from the node's cell, and its height above the valley-floor reference elevation.
struct ValleyCellRecord {
  std::int64_t node = 0;
  std::int16_t dcol = 0;
  std::int16_t drow = 0;
  float height = 0.0f;
};

inline constexpr int kValleyRecordBytes = 16;

// Selects and writes the channel's valley cells and fills the path nodes' profiles from the run's
// `egrid`, `dgrid` and `whichID` over the working window (released here).
bool valley_floor_cells(ValleyWidthRun& run, std::int32_t channelID, std::int64_t start,
                        const std::vector<std::int64_t>& path);

// The valley widths of the path nodes from their floor-cell counts: for each node, the counts of a
// stretch of nodes grown around it, one node at a time on each side (downstream first), until the
// straight distance between its ends reaches "NW VALLEY" channel widths, times the cell area over
// that distance.
void valley_widths(ValleyWidthRun& run, std::int64_t start, const std::vector<std::int64_t>& path);

}  // namespace kestrand
