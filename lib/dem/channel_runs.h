// The channel-run stage of the accumulation: climbs from every candidate cell to the candidates that
// drain into it and traces down from each source, keeping the candidates that lie on (or drain into)
// a run long enough. Explicit stacks, in the order of the recursive walks. Columns and rows 1-based,
// row 1 northern; lengths in cells; failures of the grids' cell services are left in their statuses.
#pragma once

#include "dem/flow_links.h"
#include "grid/grid.h"

namespace kestrand {

// The channel-run stage on `checkGrid` (thresholds > 0 at candidate cells, in cells) with `marks`
// (every cell 0) and the flow angles: candidates on a downslope run of candidates at least `lCells`
// long, or draining into such a run, keep their threshold (marked negative, then made positive);
// every other cell becomes 0. With `keepSmall` only cells above 1 start a climb and the thresholds
// of at most 1 (forced initiation) are kept whether or not they lie on a long run; cells above 1
// not on one become 0. The climbs and traces keep explicit stacks that visit in the order of
// the recursive walks; one stack each, reused, so runs of 10^7 cells and more need no call stack.
// `marks` ends with 0 unvisited, -1 visited, 1 traced. All grids share one frame. Grids in memory
// are walked with two bytes a cell made from the angles first: which neighbours can drain into
// each cell and which each cell can drain into.
// Peak memory: 16 bytes per cell of the deepest climb and 20 per cell of the longest trace.
void channel_run_stage(R4GRID_TYPE& checkGrid, I1GRID_TYPE& marks, const R4GRID_TYPE& aspect, float lCells,
                       bool keepSmall = false);

namespace flow_accumulation {

// `channel_run_stage` with the links of the angles (`links`, made here when empty and the grids
// are in memory on one frame).
void channel_runs(R4GRID_TYPE& checkGrid, I1GRID_TYPE& marks, const R4GRID_TYPE& aspect, float lCells,
                  bool keepSmall, FlowLinks& links);

}  // namespace flow_accumulation

}  // namespace kestrand
