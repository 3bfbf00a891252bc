// The run's one way of ending on an error.
#include "pashtel/road_run.h"

#include "platform/run_stop.h"

namespace kestrand::pashtel {

void stop_run(ErrorList& errors, const std::string& message) {
  ReportError(errors, 1000, {.message = message, .fatal = true});
  throw RunStopped(message);  // not reached: the fatal report ends the run
}

}  // namespace kestrand::pashtel
