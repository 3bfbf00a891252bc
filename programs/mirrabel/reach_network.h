// Mirrabel's reach network: NGRID, the framed grid of channel cells (the ID of the reach whose
// points after its first lie in a cell, 0 elsewhere, -2147483647 on the border ring), and the links
// derived from it: each reach's downstream reach (NGRID at its first point) and the reaches that flow
// into it. Columns and rows are 1-based, row 1 in the north. Nothing here fails or reports.
#pragma once

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// Allocates NGRID: 0 inside, kRingReach on the border ring.
void prepare_channel_grid(MirrabelData& d);

// Marks the cells of points 2..NPOINTS of `reach` with its ID (a later mark overwrites an earlier
// one). Points beyond the border ring mark nothing.
void mark_channel_cells(MirrabelData& d, const ReachRecord& reach);

// Links the reaches in file order: DOWNID = NGRID at the first point (kRingReach for a first point
// beyond the ring, 0 for a reach without points); a DOWNID of 1 or more appends the reach's ID to
// the UPREACH list of the reach with that ID (the last reach of a repeated ID). A reach whose first
// cell holds its own ID is not linked to itself. Fills `reach_position` (ID -> position, last wins).
void link_reaches(MirrabelData& d);

}  // namespace kestrand::mirrabel
