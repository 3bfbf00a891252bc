// How a program that reports its own errors on the console alone ends a run: the message as one
// free-format line, then RunStopped, which `run` lets through and run_main turns into exit
// status 1. Header-only; it prints through the console writer it is given.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand {

// `message` as one free-format line (a message that brings a leading blank of its own shows two),
// then RunStopped carrying the message without its surrounding blanks.
[[noreturn]] inline void stop_with_line(Console& console, std::string_view message) {
  console.free_line(message);
  throw RunStopped(std::string(trim(message)));
}

}  // namespace kestrand
