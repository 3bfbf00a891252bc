// The valley measurement of one channel (`ByMean`), a step of the valley-width run: every DEM cell
// near the channel gets a reference elevation and depth, the means of the fitted channel
// elevations and depths of the channel's nodes weighted by how strongly the cell is tied to each
// (radial spreading), levelled on water and cleaned; the valley-floor cells then go to the valley
// file and the channel's nodes get their valley profiles. Node numbers, columns and rows are
// 1-based. `ByMean` returns 0 when the channel was measured and -1 after a report (printed at once
// under "SUBROUTINE ByMean in ChannelNode_Module").
#pragma once

#include <cstdint>
#include <vector>

#include "channel/valley/valley_run.h"

namespace kestrand {

inline constexpr const char* kByMeanRoutine = "SUBROUTINE ByMean in ChannelNode_Module";

// The channel path: `start`, then the first upstream node of each node while it has one (1 or
// more). False, after a report, when the links form a cycle.
bool channel_path(const CHANNELNODELIST_TYPE& list, std::int64_t start, std::vector<std::int64_t>& path);

// The nearest path node of every cell of the block colMin..colMax x rowMin..rowMax: each path node
// with a fitted elevation claims the cells of the square of half-size `ibuf` around its cell where
// its kernel distance is below `distTochan`; among equally near path nodes the first on the path
// wins, and a cell keeps what it holds unless a path node is strictly nearer. The result equals
// that sequential claim over every square; it is found with a labelled distance transform of the
// block taken a row at a time (peak memory a few rows of the block and the path), or with the
// squares themselves when the kernel does not order distances strictly.
void claim_nearest_path_nodes(ValleyWidthRun& run, const std::vector<std::int64_t>& path, int ibuf,
                              int colMin, int colMax, int rowMin, int rowMax);

// Measures the channel whose root is `start` (`channelID` its channel number).
std::int32_t ByMean(ValleyWidthRun& run, std::int32_t channelID, std::int64_t start);

}  // namespace kestrand
