// How Sarnuvo ends a run on a file it cannot read: code 3 ("Error in reading file" and a "FILE: "
// line) on a list of its own, written joined, and the run ends with RunStopped (exit status 1).
// Its other stops are the library's stop_run (code 1000, no code line).
#pragma once

#include <string>

namespace kestrand::sarnuvo {

// The read error of a file: code 3 and "FILE: " with the file's name.
[[noreturn]] void fatal_read(const std::string& fileName);

}  // namespace kestrand::sarnuvo
