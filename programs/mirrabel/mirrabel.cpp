// Mirrabel's main procedure: the phases of the run in their fixed order.
#include "mirrabel/mirrabel.h"

#include "mirrabel/channel_edges.h"
#include "mirrabel/control_file.h"
#include "mirrabel/flow_directions.h"
#include "mirrabel/grid_files.h"
#include "mirrabel/reach_shapefile.h"
#include "mirrabel/severity_grid.h"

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

}  // namespace

int run(const std::vector<std::string>& args, MirrabelData& d) {
  Console& console = *d.console;
  console.free_line(" PROGRAM Mirrabel");
  console.free_line(" Source Mirrabel2, last edits: Jan 7, 2009");
  d.DRIVE = drive_letter(args);
  d.CTLPATH = control_folder(d.DRIVE);
  read_control_file(d);
  echo_control_values(d);
  read_reference_header(d);
  read_severity_matrix(d);
  fire_severity_grid(d);

  d.TA = MAP_EDGES(edge_frame(d));
  console.free_line("Channel edges mapped");
  read_flow_directions(d);
  read_reaches(d);
  return 0;
}

int run(const std::vector<std::string>& args, Console& console) {
  MirrabelData d;
  d.console = &console;
  return run(args, d);
}

}  // namespace kestrand::mirrabel
