// How Brisemont ends a run on an error it detects itself: the message as one free-form console
// line (the message carries its own leading blank, so the line shows two), then RunStopped, which
// `run` lets through and run_main turns into exit status 1.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::brisemont {

[[noreturn]] inline void stop_run(Console& console, std::string_view message) {
  console.free_line(message);
  throw RunStopped(std::string(trim(message)));
}

}  // namespace kestrand::brisemont
