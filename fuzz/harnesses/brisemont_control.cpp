// Brisemont control-file harness: "id_list.txt" in the control folder (the harness's folder) through
// the control-file reader, then the header of the grid it names (the rasters of a small DEM under
// drive c: stand for it); nothing is written. An input of more parts holds after "id_list.txt" the
// grid ("slope_1.hdr", "slope_1.flt") and the basin shapefile ("basins_1.shp", ".shx", ".dbf"),
// all in the harness's folder, and goes through a whole run, which writes its tables there; inputs
// whose names could lead out of that folder are then passed over.
#include "brisemont/brisemont.h"
#include "brisemont/control_file.h"
#include "brisemont/grid_input.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_brisemont_control(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = split_parts(data, size, 6);
  if (parts.size() > 1 && !names_stay_inside(parts[0])) return 0;
  FuzzScope scope;
  put_file(brisemont::kControlFileName, parts[0]);
  try {
    if (parts.size() == 1) {
      put_small_dem("t");
      brisemont::ControlValues control;
      control.CONTROL_PATH = work_folder() + "/";
      brisemont::ReadControlFile(control, console());
      brisemont::ReadGridHeader(control, console());
    } else {
      const char* files[] = {"slope_1.hdr", "slope_1.flt", "basins_1.shp", "basins_1.shx", "basins_1.dbf"};
      for (std::size_t k = 0; k < 5; ++k)
        put_file(files[k], k + 1 < parts.size() ? parts[k + 1] : std::string_view());
      brisemont::run({"c:\\"}, console());
    }
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
