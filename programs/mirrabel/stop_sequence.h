// How Mirrabel ends a run on an error it detects itself: its message lines, a stop line ("RETURN TO
// STOP" or, after some messages, " RETURN TO STOP"), all as free-format console lines, one line read
// from the console, then RunStopped, which `run` lets through and run_main turns into exit status 1.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kestrand::mirrabel {

inline constexpr std::string_view kReturnToStop = "RETURN TO STOP";
inline constexpr std::string_view kReturnToStopBlank = " RETURN TO STOP";

[[noreturn]] void stop_run(Console& console, std::initializer_list<std::string> lines,
                           std::string_view stop_line);

// One message line and its stop line.
[[noreturn]] inline void stop_run(Console& console, const std::string& line, std::string_view stop_line) {
  stop_run(console, {line}, stop_line);
}

}  // namespace kestrand::mirrabel
