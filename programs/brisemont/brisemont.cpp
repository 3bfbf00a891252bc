// Brisemont's main procedure: control folder and banner, control file, grid header and grid file,
// attribute table layout, the record loop with the per-basin stages, and the closing work.
#include "brisemont/brisemont.h"

#include <string>

#include "brisemont/basin_table.h"
#include "brisemont/basin_values.h"
#include "brisemont/byte_file.h"
#include "brisemont/control_file.h"
#include "brisemont/grid_input.h"
#include "brisemont/record_loop.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand::brisemont {

namespace {

// The state one run owns from start to end.
struct BrisemontRun {
  ControlValues control;
  GridGeometry grid;
  GridFile grid_file;
  ByteFile table;
  TableLayout layout;
  ByteFile shx;
  ByteFile shp;
};

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  BrisemontRun r;
  r.control.CONTROL_PATH = control_folder(args);
  write_banner(r.control.CONTROL_PATH, console);
  ReadControlFile(r.control, console);
  // The tables go to the control folder: it is locked before the grid is read.
  output_folder_locks().lock_folders_of({r.control.CONTROL_PATH});
  r.grid = ReadGridHeader(r.control, console);
  OpenGridFile(r.control, r.grid, r.grid_file, console);
  ReadTableLayout(r.control, r.table, r.layout, console);
  open_shape_files(r.control, r.shx, r.shp, console);

  DistributionStages stages(r.control, r.grid, r.grid_file, console);
  const RecordLoopResult loop =
      run_record_loop(r.control, r.grid, r.table, r.layout, r.shx, r.shp, stages, console);
  stages.finish(loop);
  // A requested basin that the shapefile lacks fails the run once every other basin is done.
  const std::string shapefile(trim_right(r.control.SHAPE_FILE));
  for (const std::int32_t id : loop.not_found)
    console.free_line(" Basin " + std::to_string(id) + " not found in " + shapefile);
  return loop.not_found.empty() ? 0 : 1;
}

}  // namespace kestrand::brisemont
