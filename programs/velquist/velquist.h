// Velquist, the landslide-density and debris-flow program: one run reads a keyword input file,
// builds (or reads) the landslide-density grid, routes debris flows to the flagged channels and
// writes the density, traversal, delivery, product and proportion grids (".flt"/".hdr"), the node
// point shapefile "chanNodes_" and the per-reach table "DFprobAve_". `run` returns 0 after a normal
// end; a run that stops on an error throws RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::velquist {

inline constexpr const char* kProgramName = "Velquist";
inline constexpr const char* kReleaseDate = "March 11, 2014";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::velquist
