// Jessamor, the per-polygon grid summary program: one run reads a keyword input file that names a
// DEM (the frame), a polygon shapefile and a list of float rasters, and stores the mean or values
// of the cumulative distribution of each raster's cells within each polygon (or within a listed
// group of polygons) as new fields, written as a polygon shapefile, a join CSV table and per-raster
// CSV tables. `run` returns 0 after a normal end; a run that stops on an error throws RunStopped
// (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::jessamor {

inline constexpr const char* kProgramName = "Jessamor";
inline constexpr const char* kReleaseDate = "April 17, 2013";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::jessamor
