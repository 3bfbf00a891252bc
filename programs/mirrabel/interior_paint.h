// Interior painting of the channel outlines: `PAINTINTERIOR` clears the hillslope fraction TA (a
// framed grid, columns 0..NCOLS + 1, rows 0..NROWS + 1, row 1 in the north) of the cells wholly
// inside an outline, in its plain form or kept to the cells whose centre lies inside one, and `INTERIOR`,
// which Mirrabel carries without calling, counts such a region on the edge mapper's work grid. Both fill
// through east, north, west and south steps with an explicit stack (no recursion); nothing fails or reports.
#pragma once

#include <cstdint>

#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

// Sets TA(C, R) to 0.0 and every cell reached from it by steps east, north, west or south over
// cells whose TA is exactly 1.0; any other value (a crossed cell, 0.0, a NaN) stops the fill, and it
// never leaves columns 1..NCOLS, rows 1..NROWS. (C, R) must lie in those. Peak memory: the stack of
// cells waiting, at most one entry per painted cell.
void PAINTINTERIOR(FramedGrid<float>& TA, std::int32_t C, std::int32_t R);

// The same fill kept inside the channel outlines: it also steps only onto cells whose INSIDE (same
// frame as TA) is not 0. Crossed cells whose uncovered share came out at exactly 1.0 (a list the
// edge mapper could not walk) no longer let the fill out onto the hillslopes. (C, R) is painted
// whatever its INSIDE; the painting pass starts only on cells inside.
void PAINTINTERIOR(FramedGrid<float>& TA, const FramedGrid<std::uint8_t>& INSIDE, std::int32_t C,
                   std::int32_t R);

// Sets IGRID(C, R) to -1 and adds 1.0 to TA(C, R) and to N, and does the same for every cell
// reached by steps east, north, west or south over cells whose IGRID is 0, within the framed grid.
void INTERIOR(FramedGrid<std::int32_t>& IGRID, FramedGrid<float>& TA, std::int32_t C, std::int32_t R,
              double& N);

}  // namespace kestrand::mirrabel
