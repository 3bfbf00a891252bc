// The watershed program: one run reads a keyword input file that names a DEM, a reach shapefile,
// an output raster and a list of pour points (by reach ID or by map coordinates, each with a
// basin identifier), paints every pour point's basin into a 4-byte integer grid on the DEM's
// frame, the largest drainage area first so that nested basins keep their own identifiers, and
// writes the grid as a ".flt"/".hdr" raster. `run` returns 0 after a normal end; a run that stops
// on an error throws RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::watershed {

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::watershed
