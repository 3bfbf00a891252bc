// The links of the accumulation's walks, made once from a grid of flow angles in memory (radians
// clockwise from north; rows in order, row 1 northern): for each cell one byte of the neighbours
// that can drain into it (inflow links) and one byte of the neighbours it can drain into (trace
// bits), so that a walk reads a byte where it would test eight angles at every visit of a cell. The
// bytes are mapped from the system (grid/cell_vector.h); a refused mapping is a false return.
#pragma once

#include "grid/cell_vector.h"
#include "grid/grid.h"

namespace kestrand::flow_accumulation {

// The bytes of the walks' links, one a cell, mapped from the system (zeros) and returned to it when
// released. They live beside grids of the same frame and are released before the next stage.
using LinkBytes = MappedBytes;

// The inflow links of a grid of angles in memory, one byte a cell in row order: for a cell whose
// eight neighbours lie inside the frame, bit k - 1 set when neighbour k's angle passes the bounds
// test for k, so every neighbour that passes the cell a share has its bit; 0 for the cells of the
// border (which the walks test one neighbour at a time). With `traceBits`, also the trace bits of
// every cell's angle. The angles are read once, in row order, and the walks then read one byte
// where they tested eight angles at every visit of a cell.
bool inflow_links(const R4GRID_TYPE& aspect, LinkBytes& links, LinkBytes* traceBits = nullptr);

// The links of the channel runs and the area walks: the inflow links and the trace bits.
struct FlowLinks {
  LinkBytes in;
  LinkBytes trace;
};

}  // namespace kestrand::flow_accumulation
