// Quenfall, the road grid-sampling program: one run reads a keyword input file, the road-segment
// shapefile (its ID field and the DEM Column and Row of each segment) and a list of grids, reads each
// grid onto the DEM's frame, takes every segment's cell value into one new field per grid and writes
// the table (the ID field and the new fields) as a CSV table, a polyline shapefile or both. `run`
// returns 0 after a normal end; a run that stops on an error throws RunStopped (exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::quenfall {

inline constexpr const char* kReleaseDate = "December 16, 2012";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::quenfall
