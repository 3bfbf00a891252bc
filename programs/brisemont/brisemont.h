// Brisemont, the basin distribution program: one run reads the control file "id_list.txt" of its
// control folder, the float grid named by it, the polygon shapefile of basins and its attribute
// table, and walks the shapefile's records selecting the requested basins. `run` returns 0 after a
// normal end; a run that stops on an error throws RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::brisemont {

// `args` are the command-line arguments after the program name (the first is the control folder).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::brisemont
