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

// The presence of the files the run reads after the channel-edge mapping (these flow directions, the
// reach shapefile's .dbf, .shp and .shx, the aspect and gradient rasters), looked for before that
// work so that a missing one stops the run at once: each gives the stop its own reader gives when
// it cannot be opened, in the order the reads come; a raster that holds fewer than the frame's cells
// stops as `stop_if_short` does (2 bytes a cell for the directions, 4 for the others). The aspect
// and gradient rasters' headers, where they have one, are checked as the fuel and flame headers are
// (`check_grid_frame`).
void check_later_inputs(MirrabelData& d);

}  // namespace kestrand::mirrabel
