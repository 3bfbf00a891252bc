// Gavrel, the length-weighted distribution tool: its control file names an input prefix, an output
// prefix, a table label and data sets; each data set's "_ID.bin", "_length.bin" and "_var.bin"
// records become a table "<output prefix><name>_<label>_CDF.csv" of the values at which the
// cumulative length share reaches p(1)..p(99), and the largest value. `run` returns 0 after a normal
// end; a run that stops on an error writes its message and throws RunStopped (exit status 1).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::gavrel {

// The probability of row i (1..99): i times 0.01 rounded to a 4-byte real, in 8 bytes.
double row_probability(int i);

// The 99 row values and the largest value (last) of one data set, from its values and lengths in
// file order (n >= 1, lengths not negative, a positive finite total); empty for n = 0.
std::vector<double> length_weighted_rows(std::span<const double> values, std::span<const double> lengths);
// The text of one data set's table (101 lines, CR LF): the header, the 99 rows and the maximum row,
// from the values and lengths in file order (n >= 1, lengths not negative, a positive finite total).
std::string length_weighted_table(std::span<const double> values, std::span<const double> lengths);

// `args` are the command-line arguments after the program name (the first is the control file).
int run(const std::vector<std::string>& args, Console& console);

}  // namespace kestrand::gavrel
