#include "platform/run_stop.h"

#include <new>
#include <stdexcept>

#include "platform/console.h"

namespace kestrand {

int run_main(const std::function<int()>& body) {
  try {
    return body();
  } catch (const RunStopped&) {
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
}

}  // namespace kestrand
