// The clocks a run writes on the console, masked so that the consoles of two runs compare equal
// whatever the time they ran at: the run timer's times in both of its forms ("9:05 AM" and
// "10:05:09:123 PM" with minutes of two digits; Jessamor's "9: 5 AM" and "7: 2: 9: 54 AM" with
// minutes, seconds and milliseconds right-aligned with blanks), the dates beside them, and the
// processor seconds of "Elapsed CPU (seconds):". Every other text of a line is kept as it is.
#pragma once

#include <string>
#include <vector>

namespace kestrand::testing {

// `line` with each time of day and the blanks before it written as " <time>", each date ("March 5, 2024") as
// "<date>" and the seconds after "Elapsed CPU (seconds):" as "<seconds>".
std::string mask_clocks(const std::string& line);

// `mask_clocks` of every line.
std::vector<std::string> mask_clocks(const std::vector<std::string>& lines);

}  // namespace kestrand::testing
