#include "platform/run_stop.h"

#include <signal.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "platform/console.h"
#include "platform/input_identity.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_state.h"

namespace kestrand {

namespace {

std::vector<std::string>& unmade_requests() {
  static std::vector<std::string> requests;
  return requests;
}
[[maybe_unused]] const bool kUnmadeRequestsResetRegistered =
    register_run_state_reset([] { unmade_requests().clear(); });

}  // namespace

void record_unmade_request(std::string_view request) {
  unmade_requests().emplace_back(request);
}

int run_main(const std::function<int()>& body) {
  failed_outputs().reset();
  unmade_requests().clear();
  // The run holds the locks of the folders it writes to until it ends, however it ends.
  struct FolderLocksHeld {
    FolderLocksHeld() { output_folder_locks().begin_run(); }
    ~FolderLocksHeld() { output_folder_locks().end_run(); }
  } locks;
  // A write past the file-size limit (ulimit -f) fails as a full disk does, with the file named and
  // the output's temporaries removed, instead of killing the run with SIGXFSZ.
  ::signal(SIGXFSZ, SIG_IGN);
  // The run's inputs are noted as it reads them and checked before each output replaces a file.
  struct InputNotesHeld {
    InputNotesHeld() { begin_input_run(); }
    ~InputNotesHeld() { end_input_run(); }
  } inputs;
  int status = 1;
  try {
    status = body();
    // A run that ends writes nothing more, but what it said on the console must be of the inputs
    // it began with too.
    check_inputs();
  } catch (const RunStopped& stop) {
    // The run's own stop message is its last line, but for the folder "/" that each drive it names
    // stands for where no KESTRAND_DRIVE_ variable maps that drive (the user may not know the rule).
    if (const std::string drives = drive_folders_text(stop.what(), true); !drives.empty())
      console().free_line(drives);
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
  // An output asked for under a keyword no reader knows was never made: the run fails after the
  // others, as for one it could not write.
  if (!unmade_requests().empty()) {
    for (const std::string& request : unmade_requests()) console().free_line("Output not made: " + request);
    status = 1;
  }
  return status;
}

}  // namespace kestrand
