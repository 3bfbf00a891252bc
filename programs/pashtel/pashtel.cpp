// Pashtel's main procedure: banner, input file, keyword reading, the road table, channel nodes and
// reaches, the wing, flow-length and mean-slope grids, then the road steps once each in a fixed
// order, and the closing timer lines.
#include "pashtel/pashtel.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "channel/inflow/wings.h"
#include "channel/network/channel_network.h"
#include "channel/network/reach_network_reader.h"
#include "channel/nodes/node_list_construction.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/utilities.h"
#include "pashtel/drain_points.h"
#include "pashtel/road_links.h"
#include "pashtel/road_nodes.h"
#include "pashtel/road_outputs.h"
#include "pashtel/road_run.h"
#include "pashtel/road_segments.h"
#include "pashtel/stream_crossings.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand::pashtel {

namespace {

constexpr size_t kMaxPathArgument = 120;

void read_road_table(RoadRun& r) {
  Console& out = console();
  out.free_line("Reading road shapefile " + std::string(trim(r.settings.roadShapefile)));
  ReadPolylineShapefile(r.roads, trim(r.settings.roadShapefile), &r.dem);
  if (r.roads.status != 0) stop_run(r.errors, "readPolylineShapefile failed for " + r.settings.roadShapefile);
  if (r.settings.roadIdFieldGiven) {
    for (const std::string& name : r.settings.roadIdFields) {
      if (r.roads.fieldNumber(name) < 1) stop_run(r.errors, "Cannot find field " + name);
      out.free_line("Identified field " + name);
    }
  }
  out.empty_line();
}

void read_channels(RoadRun& r) {
  Console& out = console();
  out.free_line("Reading channel node list");
  CreateChannelNodeList(r.nodeList, {.dem = &r.dem});
  if (r.nodeList.status != 0) stop_run(r.errors, "CreateChannelNodeList failed");
  out.free_line("Reading channel reach shapefile");
  GetChannelNetwork(r.reachNetwork, trim(r.settings.reachShapefile), r.dem, r.settings.reachIdField,
                    &r.nodeList);
  if (r.reachNetwork.status != 0)
    stop_run(r.errors, "GetChannelNetwork failed for " + r.settings.reachShapefile);
  // The contributing-area grid that routed the reaches has no later reader in this run: released
  // before the wing, flow-length and mean-slope grids are made.
  R4GRID_TYPE& routed = channel_network_module_state().accumGrid;
  if (routed.sized) DestroyGrid(routed);
}

// The wing grid of an earlier run: its file holds 8-byte integers (or reals), the run holds its
// cells in 4 bytes, row by row from the file's grid, which is released before the next grid is
// read. A cell beyond the 4-byte range (no run writes one: a wing grid numbers at most
// kMaxWingNodes nodes) stops the run.
void read_wing_grid(RoadRun& r, const std::string& name) {
  I8GRID_TYPE wide;
  ReadGrid(wide, name);
  if (wide.status != 0) stop_run(r.errors, "ReadGrid failed for " + name);
  if (wide.onDisk && !wide.rowAccess) wide.setRowAccess();
  CreateGrid(r.wingGrid, {.templateHeader = &wide, .nodata = wide.nodata, .cellAccess = true});
  if (r.wingGrid.status != 0) stop_run(r.errors, "ReadGrid failed for " + name);
  std::vector<std::int64_t> row;
  std::vector<std::int32_t> narrow(static_cast<size_t>(wide.ncols));
  for (int k = 1; k <= wide.nrows; ++k) {
    ExtractI8Row(wide, k, row);
    for (size_t c = 0; c < narrow.size(); ++c) {
      const std::int64_t v = row[c];
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        stop_run(r.errors, name + " holds " + std::to_string(v) + ", not a node number of a wing grid");
      narrow[c] = static_cast<std::int32_t>(v);
    }
    SetI4row(r.wingGrid, k, narrow);
  }
  DestroyGrid(wide);
  // The later steps read single cells.
  if (r.wingGrid.onDisk) r.wingGrid.setCellAccess();
  if (r.wingGrid.status != 0) stop_run(r.errors, "ReadGrid failed for " + name);
}

// The three grids as an earlier run left them, or built anew and written on request.
void build_or_read_wing_grids(RoadRun& r) {
  Console& out = console();
  const std::string wingName = dem_file_name(r.dem, kWingPrefix);
  const std::string flowName = dem_file_name(r.dem, kFlowLengthPrefix);
  const std::string slopeName = dem_file_name(r.dem, kMeanSlopePrefix);
  if (r.settings.useExistingFiles) {
    out.free_line("Reading existing data files");
    read_wing_grid(r, wingName);
    ReadGrid(r.flowLengthGrid, flowName);
    if (r.flowLengthGrid.status != 0) stop_run(r.errors, "ReadGrid failed for " + flowName);
    ReadGrid(r.meanSlopeGrid, slopeName);
    if (r.meanSlopeGrid.status != 0) stop_run(r.errors, "ReadGrid failed for " + slopeName);
    return;
  }
  out.free_line("Building flowlength, wing mask, and meanslope grids");
  // No later step reads the D8 codes: the DEM's layer goes during the painting.
  Wings(r.nodeList, r.dem, r.wingGrid, &r.flowLengthGrid, &r.meanSlopeGrid, true, std::nullopt, nullptr,
        /*releaseD8=*/true);
  if (r.nodeList.status != 0) stop_run(r.errors, "nodeList%wings failed");
  if (r.settings.writeNodalWings) {
    WriteIntI8(r.wingGrid, wingName);
    if (r.wingGrid.status != 0) stop_run(r.errors, "writeInt failed for " + wingName);
    out.free_line("Created INT raster " + wingName);
    WritefltI8(r.wingGrid, wingName);
    if (r.wingGrid.status != 0) stop_run(r.errors, "writeflt failed for " + wingName);
    out.free_line("Created flt raster " + wingName);
  }
  if (r.settings.writeFlowLength) {
    WritefltR4(r.flowLengthGrid, flowName);
    if (r.flowLengthGrid.status != 0) stop_run(r.errors, "writeFlt failed for " + flowName);
  }
  if (r.settings.writeMeanSlope) {
    WritefltR4(r.meanSlopeGrid, slopeName);
    if (r.meanSlopeGrid.status != 0) stop_run(r.errors, "writeFlt failed for " + slopeName);
  }
}

// A grid the road steps read a cell at a time: a scratch-file grid (read or just written, so in
// row access) is opened to cell access.
void open_to_cells(RoadRun& r, GRID_HEADER& grid, const std::string& name) {
  if (!grid.onDisk || grid.cellAccess) return;
  grid.setCellAccess();
  if (grid.status != 0) stop_run(r.errors, "setCellAccess failed for " + name);
}

// The wing, flow-length and mean-slope grids: read from an earlier run, or built from the channel
// nodes that have a reach and written on request; left open to cell access.
void wing_grids(RoadRun& r) {
  build_or_read_wing_grids(r);
  open_to_cells(r, r.wingGrid, dem_file_name(r.dem, kWingPrefix));
  open_to_cells(r, r.flowLengthGrid, dem_file_name(r.dem, kFlowLengthPrefix));
  open_to_cells(r, r.meanSlopeGrid, dem_file_name(r.dem, kMeanSlopePrefix));
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();

  console.free_line(std::string(40, '='));
  console.free_line("           Program Pashtel");
  console.free_line(std::string("            ") + kReleaseDate);
  console.free_line(std::string(40, '-'));
  Timer(true);
  const std::string path = input_file_path(args, kMaxPathArgument, "Input file: ");

  RoadRun r;
  ReadRoadInput(path, r.settings, r.dem, r.errors);
  // The outputs' folders are locked before the run computes, with the data folder (the wing and
  // flow-length grids kept for later runs) and the reaches' (the channel network's files).
  const RoadRunoffSettings& s = r.settings;
  output_folder_locks().lock_folders_of({s.segmentOutput, s.networkOutput, s.drainPointOutput, s.nodeOutput},
                                        {r.dem.path, s.reachShapefile});
  read_road_table(r);
  read_channels(r);
  wing_grids(r);

  ChopRoadSegments(r);
  BuildRoadSegmentTable(r);

  BuildRoadNodes(r);
  IdentifyNeighbors(r);
  if (r.settings.roadIdFieldGiven) AssignRoadIds(r);
  MarkRoadChanges(r);

  FlagStreamCrossings(r);
  FlagIntersections(r);
  DelineateLinks(r);

  if (!is_blank(r.settings.drainPointShapefile)) AddDrainPoints(r);
  CountAndBreakSections(r);

  WriteRoadOutputs(r);

  Timer(false, true);
  return 0;
}

}  // namespace kestrand::pashtel
