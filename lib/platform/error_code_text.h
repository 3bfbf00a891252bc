// The line that follows the report of a file that could not be opened or written: the system's
// error number, its text and the file, so that a user sees why and where ("Error code: 13
// (Permission denied) for c:\out\dem.flt"). No failure of its own.
#pragma once

#include <string>
#include <string_view>

namespace kestrand {

// "Error code: <err> (<the system's text for err>) for <fileName>".
std::string error_code_line(int err, std::string_view fileName);

}  // namespace kestrand
