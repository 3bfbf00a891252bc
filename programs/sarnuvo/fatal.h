// How Sarnuvo ends a run on an error: the message lines go to the program's error list with the
// stop option (code 1000 adds no code line; code 3 adds "Error in reading file" and a "FILE: "
// line), are written joined, and the run ends with RunStopped (exit status 1).
#pragma once

#include <optional>
#include <string>

namespace kestrand::sarnuvo {

[[noreturn]] void fatal(const std::string& message, std::optional<std::string> message2 = std::nullopt);
// The read error of a file: code 3 and "FILE: " with the file's name.
[[noreturn]] void fatal_read(const std::string& fileName);

}  // namespace kestrand::sarnuvo
