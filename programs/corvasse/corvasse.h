// Corvasse's main procedure: banner, input file, keywords, the list summary, the product of the
// listed rasters on the reference frame, the scalar, the output raster and the closing lines.
// A run that stops on an error throws RunStopped (exit status 1) and writes no raster.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::corvasse {

// Runs one product: `args` are the command-line arguments (the first is the input-file path).
// Returns 0 after the product was written, 1 when writing it failed.
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::corvasse
