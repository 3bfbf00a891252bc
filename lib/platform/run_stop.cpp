#include "platform/run_stop.h"

#include <new>
#include <stdexcept>

#include "platform/console.h"
#include "platform/output_file.h"

namespace kestrand {

int run_main(const std::function<int()>& body) {
  failed_outputs().reset();
  int status = 1;
  try {
    status = body();
  } catch (const RunStopped&) {
    // The run's own stop message is its last line, and the status is 1 already.
    return 1;
  } catch (const std::bad_alloc&) {
    // Memory that a step asked for and did not get, where the step itself does not report it.
    console().free_line("ERROR: not enough memory for this run; it ends here");
    return 1;
  } catch (const std::length_error&) {
    // An array sized beyond what any machine holds, mostly from a damaged count.
    console().free_line("ERROR: an array larger than memory can hold was asked for; the run ends here");
    return 1;
  }
  // The run went on past an output it could not write and finished the others: it still fails,
  // and the user learns which output is missing.
  if (!failed_outputs().empty()) {
    for (const std::string& name : failed_outputs().names())
      console().free_line("Output not written: " + name);
    status = 1;
  }
  return status;
}

}  // namespace kestrand
