// The valley centre line of one channel and its reach widths, a step of `ValleyFloorMask`: each
// floor cell's distance to the nearest non-floor cell (within MAX RADIUS), the ridge of that field
// as the centre line, the distance along it from the channel's head, a walk down it from the root,
// a small node list of centre nodes, every floor cell given to its nearest centre node, and each
// reach's share of width and length added into the run's sums. Channel-grid columns and rows are
// 1-based, row 1 the northern row; distances in metres (flow distance in cells). False after a
// report.
#pragma once

#include <cstdint>
#include <vector>

#include "channel/valley/valley_mask_run.h"

namespace kestrand {

// Measures channel `ch` on its floor grids `f` (final labels; holes negated) and adds into the
// run's width sums. Releases `valByNode` and `fromSource` of `f`.
bool measure_centre_line(ValleyMaskRun& run, ChannelFloor& f, const ValleyMaskChannel& ch);

// The edge distance of every floor cell (`valMask` not 0): the least kernel distance (metres, the
// root and product in single precision) to a boundary cell (`valMask` 0 with a label of magnitude 1
// or more in its 3 x 3 window), 1.0e20 when none is within MAX RADIUS; non-floor cells 0. Equal to
// the search over the kernel's window around every boundary cell; found with one exact distance
// transform. `edge` is a grid of `valMask`'s size.
void valley_edge_distance(const I4GRID_TYPE& valMask, double cellsize, float maxRadius, R4GRID_TYPE& edge);

// The centre zones: every cell whose `valMask` is 1 or more gets the number (1-based) of its
// nearest centre node within MAX RADIUS in `center` and that distance in `toCenter` (1.0e20 when
// none); among nodes at the smallest kernel distance the lowest-numbered wins; other cells 0.
// `cells` holds each centre node's cell (column, row) on the grid. Equal to the search over the
// kernel's window around every node, in node order; found with one labelled distance transform.
void centre_zones(const I4GRID_TYPE& valMask, const std::vector<std::pair<int, int>>& cells,
                  const OffsetSquare<float>& dist, double cellsize, float maxRadius, R4GRID_TYPE& toCenter,
                  I4GRID_TYPE& center);

// The reach sums of length mode: along the channel from the root up first upstream nodes, each
// node with a reach adds its length times the whole-metre centre width of its zone (kept from the
// last node inside the grid for nodes outside it) to `valWidth` and its length to `reachLen`
// (indexed from reach `firstReach`); widths below 1 add nothing.
void add_length_mode_widths(const CHANNELNODELIST_TYPE& list, std::int64_t root, const ChannelFloor& f,
                            const I4GRID_TYPE& center, const std::vector<float>& centerNodeWidth,
                            double cellsize, std::int32_t firstReach, std::vector<float>& valWidth,
                            std::vector<float>& reachLen);

}  // namespace kestrand
