// The upslope visitors of the older flow accumulation: `AccumulateUpslopeConvergence` (method
// "CONVERGENCE") and `AccumulateUpslopeDescent` (method "DESCENT") visit every cell that drains
// into a cell, first visits first, accumulating contributing area (in cells) on the DEM's area
// layer, marking channel cells in the host's `checkGrid`, routing each channel cell to one
// downstream cell with a node record in the host's "basenode_" file, and returning the longest
// upstream path through cells that reached their channel-initiation threshold. Columns and rows
// 1-based, row 1 northern; flow angles radians clockwise from north. The host accumulation is not
// built here: its state is passed explicitly (`UpslopeHost`).
#pragma once

#include <cstdint>

#include "platform/file_units.h"
#include "variants/oldclass/older_dem.h"

namespace kestrand::oldclass {

// Run-wide values of the older DEM module that the visitors read and change, in an object the
// caller owns: the count of node records written and the "MINIMUM THRESHOLD FLOW LENGTH" setting
// (in cell steps).
struct OlderFlowContext {
  std::int64_t nodeCount = 0;
  float minimumThresholdFlowLength = 0.0f;
  void reset() { *this = OlderFlowContext(); }
};

// The accumulation's state that the visitors work on. `checkGrid` (the DEM's frame) holds positive
// channel-initiation thresholds (areas in cells), 0 for none, and the channel codes the visitors
// write: -1 channel cell not yet linked downstream, -2 linked (its node record written), -3 declined
// by the first receiver that examined it (convergence only). `nodeFile` is the open "basenode_"
// file of 28-byte records; `recordNumber` is the number of the last record written there (1-based).
struct UpslopeHost {
  DEM_TYPE& dem;
  R4GRID_TYPE& checkGrid;
  BinaryFile& nodeFile;
  std::int64_t& recordNumber;
  OlderFlowContext& context;
  // Set when a node record could not be written (reported once, under
  // "AccumulateFlow in DEM_class"); the visit goes on.
  bool writeFailed = false;
};

// Visits (col, row) (which must lie in the DEM) and, before each neighbour that drains into it
// with a positive share and has not been visited (area exactly 0), that neighbour, in the order S,
// SW, W, NW, N, NE, E, SE. A neighbour's share is 1 - |a - m| / (pi/4) for its angle a within pi/4
// of the direction m to the cell (32 bits; below 1e-6 none, above 0.999999 all); the southern one's
// angles above pi count less 2*pi. A visited cell's area is 1 plus the shares of its neighbours'
// areas; channel cells give all or nothing. `length` is read on entry and returns the longest path
// (in cell steps, 1 or 1.4142135) through neighbours at their threshold. The visit keeps its own
// stack in the recursion's order, so chains of any length are safe. Peak memory: 28 bytes per cell
// of the longest chain of first visits.
void AccumulateUpslopeConvergence(UpslopeHost& host, int col, int row, float& length);
void AccumulateUpslopeDescent(UpslopeHost& host, int col, int row, float& length);

}  // namespace kestrand::oldclass
