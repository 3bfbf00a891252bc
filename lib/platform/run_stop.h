// The end of a run: `StopOnErrors` and every other "the run ends" throw RunStopped, which a
// program's `run` lets through and `run_main` turns into exit status 1 (0 for a normal end).
// `run_main` also turns a failed allocation into a console line and exit status 1.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrand {

class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(const std::string& why = "run stopped") : std::runtime_error(why) {}
};

// Calls `body` and maps its end to an exit status: its own result, or 1 when the run stopped. A run
// that ends normally after an output could not be written (`failed_outputs`) names each such
// output on a line of its own and gives 1 too. An allocation that fails where no step reports it
// (std::bad_alloc, std::length_error) also ends the run with exit status 1, after one console line
// that says so. Requests the run could not understand (`record_unmade_request`) fail it the same way.
// Around `body` the run notes and checks its inputs (input_identity.h; a run whose input changed
// under it ends with status 1, also after `body` returned), and the file-size signal SIGXFSZ is
// ignored, so a write past `ulimit -f` fails as on a full disk instead of killing the run.
int run_main(const std::function<int()>& body);

// An output the run was asked for under a keyword none of its readers knows (a misspelt "OUTPUT ..."
// line): the run makes its other outputs, then `run_main` names each such request on a line of its
// own ("Output not made: " and `request`) after those of outputs not written, and gives exit status 1.
// The list starts empty with each run (`run_main`, reset_run_state).
void record_unmade_request(std::string_view request);

}  // namespace kestrand
