// Mirrabel's main procedure: the phases of the run in their fixed order.
#include "mirrabel/mirrabel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "grid/raster_header.h"
#include "mirrabel/bank_tracing.h"
#include "mirrabel/channel_edges.h"
#include "mirrabel/control_file.h"
#include "mirrabel/flow_directions.h"
#include "mirrabel/grid_files.h"
#include "mirrabel/hillslope_profile.h"
#include "mirrabel/outline_interior.h"
#include "mirrabel/profile_table.h"
#include "mirrabel/reach_shapefile.h"
#include "mirrabel/severity_grid.h"
#include "mirrabel/stage_progress.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/run_state.h"

namespace kestrand::mirrabel {

namespace {

EdgeMapFrame edge_frame(const MirrabelData& d) {
  EdgeMapFrame f;
  f.DATAPATH = d.DATAPATH;
  f.GRIDID = d.GRIDID;
  f.NCOLS = d.NCOLS;
  f.NROWS = d.NROWS;
  f.XLL = d.XLL;
  f.YLL = d.YLL;
  f.CELLSIZE = d.CELLSIZE;
  f.XMAX = d.XMAX;
  f.YMAX = d.YMAX;
  return f;
}

// Whether the hillslopes of reach record k are traced: a reach ID must be 1 or more (it names the
// right bank, its negative the left bank) and a reach ID traced before is not traced again; each
// reach passed over gets one console line.
bool traced_reach(const MirrabelData& d, const ReachRecord& reach, std::int32_t k,
                  std::unordered_set<std::int32_t>& seen) {
  const std::string which = "WARNING: reach ID " + free_int(reach.ID) + " of record " + free_int(k);
  if (reach.ID < 1) {
    d.console->free_line(which + " is below 1; its hillslopes are not traced");
    return false;
  }
  if (!seen.insert(reach.ID).second) {
    d.console->free_line(which + " repeats an earlier reach; its hillslopes are not traced");
    return false;
  }
  return true;
}

// The share of the DEM's cells that the hillslopes hold, one console line.
void traced_share(const MirrabelData& d) {
  std::int64_t traced = 0;
  for (std::int32_t row = 1; row <= d.NROWS; ++row) {
    const std::size_t first = d.IDGRID.frame_index(1, row);
    for (std::size_t i = first; i < first + static_cast<std::size_t>(d.NCOLS); ++i)
      traced += d.IDGRID.claimed(i);
  }
  const std::int64_t cells = static_cast<std::int64_t>(d.NCOLS) * d.NROWS;
  d.console->free_line("Hillslope cells traced: " + free_int(traced) + " of " + free_int(cells) + " (" +
                       fixed_minimal(100.0 * static_cast<double>(traced) / static_cast<double>(cells), 1) +
                       " %)");
}

}  // namespace

int run(const std::vector<std::string>& args, MirrabelData& d) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  Console& console = *d.console;
  console.free_line(" PROGRAM Mirrabel");
  console.free_line(" Source Mirrabel2, last edits: Jan 7, 2009");
  d.DRIVE = drive_letter(args);
  d.CTLPATH = control_folder(d.DRIVE);
  read_control_file(d);
  echo_control_values(d);
  // Every output goes to the data folder: it is locked before the run reads its grids.
  output_folder_locks().lock_folders_of({data_file(d, "slope_class_", ".csv")});
  read_reference_header(d);
  read_severity_matrix(d);
  fire_severity_grid(d);

  check_later_inputs(d);
  d.TA = MAP_EDGES(edge_frame(d));
  d.INOUTLINE = outline_interior(edge_frame(d));
  console.free_line("Channel edges mapped");
  read_flow_directions(d);
  read_reaches(d);

  paint_channel_interiors(d);
  d.INOUTLINE.release();
  keep_hillslope_fractions(d);
  d.TA.release();
  read_aspect_and_gradient(d);
  prepare_hillslopes(d);
  std::unordered_set<std::int32_t> seen;
  // Long lidar hillslopes take minutes: a line every few seconds says how far the stage is.
  StageProgress progress(console, "Hillslopes profiled for", d.NREACHES, "reaches");
  for (std::int32_t IREACH = 1; IREACH <= d.NREACHES; ++IREACH) {
    const ReachRecord& reach = d.REACH[static_cast<std::size_t>(IREACH - 1)];
    if (traced_reach(d, reach, IREACH, seen)) {
      trace_reach_banks(d, reach);
      progress.done(IREACH - 1);
      profile_bank(d, d.RIGHT, reach.ID);
      d.RIGHT.release();
      progress.done(IREACH - 1);
      profile_bank(d, d.LEFT, -reach.ID);
      d.LEFT.release();
    }
    progress.done(IREACH);
  }
  traced_share(d);

  // The output stage: the profile table, then the four grids, each released once written. The grids
  // the reach loop read go first.
  d.FRACTION.release();
  d.ASPECT.release();
  d.GRADIENT.release();
  d.FUELGRID.release();
  d.FIREGRID.release();
  d.DIR.release();
  d.NGRID.release();
  write_profile_table(d);
  const auto class_rows = [&](auto cell_of) {
    return [&d, cell_of](std::int32_t row, std::span<float> values) {
      for (std::int32_t c = 1; c <= d.NCOLS; ++c)
        values[static_cast<std::size_t>(c - 1)] = static_cast<float>(cell_of(c, row));
    };
  };
  write_float_grid(d, "fireveg_",
                   class_rows([&d](std::int32_t c, std::int32_t r) { return d.IDGRID.fire_veg(c, r); }));
  write_float_grid(d, "fireclass_",
                   class_rows([&d](std::int32_t c, std::int32_t r) { return d.IDGRID.fire_class(c, r); }));
  write_float_grid(d, "fireslope_",
                   class_rows([&d](std::int32_t c, std::int32_t r) { return d.IDGRID.fire_slope(c, r); }));
  // Hillslope IDs are reach IDs, negative on left banks: the header declares a value no ID takes, so
  // reach 9999's left bank is not read as missing.
  write_float_grid(d, "IDgrid_",
                   class_rows([&d](std::int32_t c, std::int32_t r) { return d.IDGRID.hillslope_id(c, r); }),
                   kIdGridNodata);
  d.IDGRID.release();
  return 0;
}

int run(const std::vector<std::string>& args, Console& console) {
  MirrabelData d;
  d.console = &console;
  return run(args, d);
}

}  // namespace kestrand::mirrabel
