// A console scope for benchmarks: the routines' console lines go to a string that is thrown away
// while it lives, so that printing is no part of a timing. Restores the real console on exit.
#pragma once

#include <sstream>

#include "platform/console.h"

namespace kestrand::bench {

// Console output of the routines goes nowhere while it lives.
struct QuietConsole {
  std::ostringstream sink;
  QuietConsole() { console().set_output(&sink); }
  ~QuietConsole() { console().set_output(nullptr); }
};

}  // namespace kestrand::bench
