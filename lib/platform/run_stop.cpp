#include "platform/run_stop.h"

#include "platform/console.h"
#include "platform/output_file.h"

namespace kestrand {

int run_main(const std::function<int()>& body) {
  failed_outputs().reset();
  int status = 1;
  try {
    status = body();
  } catch (const RunStopped&) {
    status = 1;
  }
  // Every other output has been finished; a requested output that could not be written still
  // makes the run a failure, and the user learns which.
  if (!failed_outputs().empty()) {
    for (const std::string& name : failed_outputs().names()) console().free_line("Output not written: " + name);
    status = 1;
  }
  return status;
}

}  // namespace kestrand
