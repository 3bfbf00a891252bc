// Which grid cells lie inside a channel outline: a cell counts as inside when its centre lies inside
// the polygon of one record of the channel-edge shapefile "cw_" + grid ID (the parts of a record
// taken together by the even-odd rule, so holes stay outside; a part that is not closed is closed by
// its first vertex). The result is a framed grid over columns 0..NCOLS + 1 and rows 0..NROWS + 1,
// row 1 in the north, 1 inside and 0 elsewhere (the border ring always 0). A file that cannot be
// read again writes " Unable to read <file>", " Return to stop", reads one console line and ends the
// run (RunStopped); the mapper has read the same files before, so this happens only to a file changed
// in between.
#pragma once

#include <cstdint>

#include "mirrabel/channel_edges.h"
#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

// The cells whose centre lies inside an outline. Memory: 1 byte per framed cell, and per record the
// places where its rings cross the rows of cell centres (16 bytes each).
FramedGrid<std::uint8_t> outline_interior(const EdgeMapFrame& frame);

}  // namespace kestrand::mirrabel
