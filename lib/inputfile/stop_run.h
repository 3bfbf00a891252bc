// The run's stop on a bad input or failed set-up (stop_run of error_list.h) for callers that keep
// no error list of their own: the report (code 1000, no code line, one or two message lines) goes
// to a fresh list, is printed through StopOnErrors, and the run ends with RunStopped.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "inputfile/error_list.h"

namespace kestrand {

[[noreturn]] inline void stop_run(const std::string& message,
                                  std::optional<std::string> message2 = std::nullopt) {
  ErrorList errors;
  stop_run(errors, message, std::move(message2));
}

}  // namespace kestrand
