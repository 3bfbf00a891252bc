// Tavrenne, the grid product tool: one run reads the control file "\work\Kestrand\tavrenne.txt" on
// the drive of its first argument (default "c:"), which names two float grids and an output grid,
// and streams the two rasters row by row into their product, then writes the product's header.
// `run` returns 0 after a normal end and writes nothing; a run that stops on an error writes one
// console line and throws RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::tavrenne {

// The control file's place on the drive.
inline constexpr const char* kControlFile = "\\work\\Kestrand\\tavrenne.txt";
// The value of an output cell without a product, as the output header states it.
inline constexpr float kMissing = -9999.0f;

// `args` are the command-line arguments after the program name (the first is the drive).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::tavrenne
