// Captures the console for the life of a scope (and feeds it input), restoring it afterwards: the
// library's ConsoleRedirect, with the captured text split into lines for assertions.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kestrand::testing {

class ConsoleCapture : public ConsoleRedirect {
 public:
  explicit ConsoleCapture(const std::string& input = std::string()) : ConsoleRedirect(input) {}

  // The lines written so far, trailing blanks stripped (an empty line is "").
  std::vector<std::string> lines() const;
};

}  // namespace kestrand::testing
