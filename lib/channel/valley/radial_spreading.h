// Radial spreading of one channel node's weight over the cells around it (`SpreadFromNode`), a step
// of the valley-width run: from the node's cell outward along the inflow window's directions taken
// backwards, so every cell is reached along one radial path; each cell reached gets a weight that
// falls with its distance from the node and with the largest height difference from the node's
// reference elevation met along its path. Node numbers and DEM columns and rows are 1-based.
// Nothing is reported.
#pragma once

#include <cstdint>

#include "channel/valley/valley_run.h"

namespace kestrand {

// The integer power x^n of the weights (n below 0 gives 1 / x^-n).
float integer_power(float x, std::int32_t n);

// Spreads node n's weight: reads `searchRadius`, `zRef`, `hMax` and the node window of `run`, which
// the caller sets first, and `nodeWeight`, which must be 0 wherever `run.written` does not list an
// offset (the caller clears those entries after using them). Writes `nodeWeight` at the offsets it
// reaches (listed in `run.written`, the node's own cell first), sets `whichID` at the node's cell to
// n and, elsewhere, raises `wmax` and sets `whichID` where n's weight is the largest so far.
// Cells are taken depth first from an explicit stack; as each cell has one path, the order does not
// show in the results.
void SpreadFromNode(ValleyWidthRun& run, std::int64_t n);

}  // namespace kestrand
