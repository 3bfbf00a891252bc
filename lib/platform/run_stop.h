// The end of a run: `StopOnErrors` and every other "the run ends" throw RunStopped, which a
// program's `run` lets through and `run_main` turns into exit status 1 (0 for a normal end).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kestrand {

class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(const std::string& why = "run stopped") : std::runtime_error(why) {}
};

// Calls `body` and maps its end to an exit status: its own result, or 1 when the run stopped. An
// output that could not be written (`failed_outputs`) is named on its own line and gives 1 too.
int run_main(const std::function<int()>& body);

}  // namespace kestrand
