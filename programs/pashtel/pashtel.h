// Pashtel, the road runoff program: one run reads a keyword input file that names a DEM, its
// channel nodes and reaches and a road polyline shapefile; cuts the roads at the DEM-cell edges,
// joins the pieces into a graph of road nodes, finds stream crossings, links, sections and drains,
// and writes the road segments, road nodes, drain points and road network as shapefiles. `run`
// returns 0 after a normal end; a run that stops on an error throws RunStopped (exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::pashtel {

inline constexpr const char* kReleaseDate = "May 12, 2014";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::pashtel
