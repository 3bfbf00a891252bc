// The end of a run: `StopOnErrors` and every other "the run ends" throw RunStopped, which a
// program's `run` lets through and `run_main` turns into exit status 1 (0 for a normal end).
// `run_main` also turns a failed allocation into a console line and exit status 1.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kestrand {

class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(const std::string& why = "run stopped") : std::runtime_error(why) {}
};

// Calls `body` and maps its end to an exit status: its own result, or 1 when the run stopped. A run
// that ends normally after an output could not be written (`failed_outputs`) names each such
// output on a line of its own and gives 1 too. An allocation that fails where no step reports it
// (std::bad_alloc, std::length_error) also ends the run with exit status 1, after one console line
// that says so.
int run_main(const std::function<int()>& body);

}  // namespace kestrand
