// Brisemont's closing of a basin's boundary cells: each cell's points put in walking order, the
// pieces of the polygon inside the cell closed along the cell's edges (clockwise from an exit to
// the entry it leads to) and measured by the shoelace formula, and the cells wholly inside flooded
// from the corners those closing arcs pass. Point coordinates are cell units from the cell's
// south-west corner; edges and corners are numbered 1 east/south-east, 2 north/north-east, 3 west/
// north-west, 4 south/south-west. Nothing fails: a record the rules cannot walk writes "error",
// pauses for one console line and gets the share 0.
#pragma once

#include <cstdint>
#include <optional>

#include "brisemont/boundary_cells.h"
#include "platform/console.h"

namespace kestrand::brisemont {

// The position of a point along edge `s` in the clockwise direction, 0 to 1; any code other than
// 1, 2, 3 (0 included) takes the south rule 1 - x.
double EdgePosition(std::int32_t s, double x, double y);

// `OrderCellPoints`: moves the points before an exit that has no entry before it behind the next
// pass through the cell, until no exit comes before its entry. `entries` and `exits` are the
// counts of the last scan. False (the record unchanged since the last move) when the rule cannot
// make progress (an exit with nothing after it to move behind).
bool OrderCellPoints(BOUNDARYCELL_TYPE& record, std::int32_t& entries, std::int32_t& exits);

// `FillBasin`: floods the window cells reached from (col, row) through edge-sharing cells whose
// CELL_INDEX is 0: each becomes -1 and gains 1.0 in CELL_FRACTION. An explicit stack: no depth
// limit, and the flooded set does not depend on the order of the visits. Peak memory: 16 bytes per
// cell waiting on the stack.
void FillBasin(BasinCells& cells, std::int64_t col, std::int64_t row);

// The closing pass over boundary cells 1 .. N_CELLS: CELL_FRACTION of each (|S| / 2, added in
// 4-byte reals), the interior flooded, the records' points released.
void close_boundary_cells(BasinCells& cells, Console& console);

// One cell's share as the closing pass computes it (ordering, chaining, walk), with the floods its
// arcs start; nothing when the record cannot be walked (after the "error" line and pause).
std::optional<double> cell_share(BasinCells& cells, std::int64_t col, std::int64_t row,
                                 BOUNDARYCELL_TYPE& record, Console& console);

}  // namespace kestrand::brisemont
