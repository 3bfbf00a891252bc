// The watershed main procedure: banner, input file, keyword reading and pour points, the basin
// grid painted from the largest drainage area down, the raster and the closing lines.
#include "watershed/watershed.h"

#include <string>

#include "channel/nodes/channel_node_list.h"
#include "datatable/data_table.h"
#include "dem/basins.h"
#include "dem/dem.h"
#include "grid/raster_writer.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/run_state.h"
#include "watershed/watershed_input.h"

namespace kestrand::watershed {

namespace {

constexpr size_t kMaxPathArgument = 240;

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();

  console.free_line(std::string(48, '='));
  console.free_line("      Watershed: driver version 0.0.4");
  console.free_line("             September 16, 2013");
  console.free_line(std::string(48, '-'));
  console.empty_line();

  const std::string path = input_file_path(args, kMaxPathArgument);
  Timer(true);

  WatershedState s;
  GetInput(path, s);
  if (s.iorder.empty()) stop_run(s.errors, "GetInput did not allocate iorder");

  // The basin grid keeps its own nodata value, whatever the DEM's header gives.
  CreateGrid(s.basinGrid, {.templateHeader = &s.dem, .nodata = -9999.0f});
  if (s.basinGrid.status != 0) stop_run(s.errors, "CreateGrid failed for basinGrid");

  // Largest area first: a basin nested in a larger one is painted over it afterwards and keeps its
  // own identifier; of equal areas the entry listed first is painted last and keeps shared cells.
  for (std::int32_t i = s.pourPointCount; i >= 1; --i) {
    const size_t k = static_cast<size_t>(s.iorder[static_cast<size_t>(i - 1)] - 1);
    console.free_line("Delineating basin " + free_int(s.basinID[k]));
    delineateBasinD8(s.dem, s.basinGrid, s.basinID[k], s.X[k], s.Y[k]);
    if (s.dem.status != 0) stop_run(s.errors, "Watershed failed");
  }

  WritefltI4(s.basinGrid, s.basinGridFile);
  if (s.basinGrid.status != 0) stop_run(s.errors, "writeFlt failed for " + s.basinGridFile);
  console.free_line("Created flt raster " + s.basinGridFile);

  console.empty_line();
  Timer(false, true);
  return 0;
}

}  // namespace kestrand::watershed
