// Brisemont control-file harness: "id_list.txt" in the control folder (the harness's folder) through
// the control-file reader, then the header of the grid it names (the rasters of a small DEM under
// drive c: stand for it). Nothing is written.
#include "brisemont/control_file.h"
#include "brisemont/grid_input.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_brisemont_control(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  put_file(brisemont::kControlFileName, std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    brisemont::ControlValues control;
    control.CONTROL_PATH = work_folder() + "/";
    brisemont::ReadControlFile(control, console());
    brisemont::ReadGridHeader(control, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
