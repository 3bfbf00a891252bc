// Mirrabel's flow directions: "dir_" + ID + ".rst", NROWS rows of NCOLS little-endian 16-bit signed
// ESRI D8 codes (the northern row first, no header), into DIR (columns 1..NCOLS, rows 1..NROWS).
// Values above 128 become -1 after one console line with the largest of them. Failures write their
// message and " RETURN TO STOP", read one console line and throw RunStopped.
#pragma once

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// Reads DIR. Stops: " Error opening <file>" when the file cannot be opened, " Unable to read <file>"
// when it holds fewer than NROWS rows.
void read_flow_directions(MirrabelData& d);

// The same file's presence and length, looked for before the channel-edge mapping so that a
// missing or short raster stops the run before that work: the stop of read_flow_directions when it
// cannot be opened, that of `stop_if_short` (2 bytes a cell) when it holds fewer than the frame's
// cells.
void check_flow_directions(MirrabelData& d);

}  // namespace kestrand::mirrabel
