// Halbrune, the sediment-yield program: one run reads a keyword input file, builds one probability
// grid per fire-severity level, averages each drainage wing's level probabilities, weighs the
// levels' yield quantiles into one distribution per wing, and writes the wing and reach yields at
// the output quantiles. `run` returns 0 after a normal end; a run that stops on an error throws
// RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::halbrune {

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::halbrune
