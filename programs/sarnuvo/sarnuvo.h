// Sarnuvo, the attribute-adding program: one run reads a keyword input file that names a reach
// shapefile, the DEM and the outputs, and lists requested attributes (ATTRIBUTE LIST) and raster
// values (RASTER LIST); it adds them as new fields of the reaches, evaluating node-based ones on the
// DEM's channel-node list (written as the point shapefile "nodes_" + DEM ID), joins the columns of
// an APPEND CSV FILE, and writes the reaches as a shapefile, a CSV table or both. `run` returns 0
// after a normal end; a run that stops on an error throws RunStopped (run_main maps it to 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::sarnuvo {

inline constexpr const char* kProgramName = "Sarnuvo";
inline constexpr const char* kReleaseDate = "March 3, 2014";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::sarnuvo
