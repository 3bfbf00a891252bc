// Dorvique, the derived-grid program: one run reads a keyword input file that names a DEM and
// lists grid requests, computes each requested grid on the DEM's frame at one length scale and
// writes it as a ".flt"/".hdr" raster. `run` returns 0 after a normal end; a run that stops on an
// error throws RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::dorvique {

inline constexpr const char* kProgramName = "Dorvique";
inline constexpr const char* kReleaseDate = "March 19, 2014";

// `args` are the command-line arguments after the program name (the first is the input file).
int run(const std::vector<std::string>& args, Console& console);

// The created-on stamp of a date: month name, the day in two characters, ", " and the year.
std::string stamp_date(int year, int month, int day);

}  // namespace kestrand::dorvique
