// Mirrabel, the hillslope-profile program: one run takes a drive letter from its first argument,
// reads the control file "\work\Kestrand\WEPP\input.txt" on that drive and the fire-severity matrix
// "fuels.txt" of the data folder it names, classes every cell into a fire-severity class, maps the
// channel outlines, reads the flow directions and the reach network, traces and profiles the
// hillslopes of every reach and writes the profile table and the output grids. `run` returns 0 after
// a normal end; a run that stops on an error throws RunStopped (run_main maps it to exit status 1).
#pragma once

#include <string>
#include <vector>

#include "mirrabel/program_data.h"
#include "platform/console.h"

namespace kestrand::mirrabel {

// `args` are the command-line arguments after the program name (the first gives the drive letter).
int run(const std::vector<std::string>& args, Console& console);

// The same run on program data the caller keeps (tests look at it afterwards).
int run(const std::vector<std::string>& args, MirrabelData& d);

}  // namespace kestrand::mirrabel
