// Ulvenar's main procedure: banner, input file, keywords, the DEM layers, node list, reaches and
// inflow grids, the cover and soil rasters, then the reach walk (right and left wing of every
// segment, downstream first) and the tables, check rasters and closing lines.
#include "ulvenar/ulvenar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channel/network/reach_network_reader.h"
#include "channel/nodes/node_list_construction.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/raster_reader.h"
#include "inputfile/attribute_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/text.h"
#include "ulvenar/get_wing.h"
#include "ulvenar/ulvenar_input.h"
#include "ulvenar/wing_records.h"
#include "ulvenar/wing_tables.h"
#include "variants/build2013/inflow_grids.h"

namespace kestrand::ulvenar {

namespace {

// No length limit on the path argument (a longer one is not cut or refused).
constexpr size_t kMaxPathArgument = std::string::npos;

// The walk's per-cell inputs read once for each cell a wing enters: the flow angles, gradients and
// the cover and soil classes, each read from its grid or, once spilled, from its tiles.
class WalkInputs final : public WingCellValues {
 public:
  WalkLayer<float> angle, gradientLayer;
  WalkLayer<std::int32_t> coverLayer, soilLayer;

  float flowAngle(int c, int r) override { return angle.at(c, r); }
  float gradient(int c, int r) override { return gradientLayer.at(c, r); }
  bool hasCover() const override { return coverLayer.present(); }
  bool hasSoil() const override { return soilLayer.present(); }
  std::int32_t cover(int c, int r) override { return coverLayer.at(c, r); }
  std::int32_t soil(int c, int r) override { return soilLayer.at(c, r); }
  bool failed() const {
    return angle.failed() || gradientLayer.failed() || coverLayer.failed() || soilLayer.failed();
  }
  void release() {
    angle.release();
    gradientLayer.release();
    coverLayer.release();
    soilLayer.release();
  }
};

// The objects of one run, kept from start to end.
struct UlvenarRun {
  UlvenarSettings settings;
  DEM_TYPE dem;
  std::vector<ATTRIBUTETYPE> attributes;
  std::vector<RASTERTYPE> rasters;
  CHANNELNODELIST_TYPE nodeList;
  CHANNELNETWORK_TYPE network;
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  I4GRID_TYPE
  narrowChannelID;  // the IDs in 4 bytes a cell where they fit (channelID's cells then given back)
  I4GRID_TYPE coverGrid;
  I4GRID_TYPE soilGrid;
  WalkInputs walkInputs;
  DRAINAGEWINGTYPE wing;
  WingOutputs outputs;
  std::int32_t wingCounter = 0;
  ErrorList errors;
};

// The number of different classes among the wing's OFEs (cover or soil).
std::int32_t distinct_classes(const std::vector<OFETYPE>& ofe, bool cover) {
  std::vector<std::int32_t> classes;
  classes.reserve(ofe.size());
  for (const OFETYPE& o : ofe) classes.push_back(cover ? o.cover : o.soil);
  std::sort(classes.begin(), classes.end());
  return static_cast<std::int32_t>(std::unique(classes.begin(), classes.end()) - classes.begin());
}

// Releases the contributing area once the reaches are routed: the DEM's layer and the grid the
// network's area lookups keep for the run (a later lookup would read the file again).
void release_contributing_area(DEM_TYPE& dem) {
  if (dem.area.sized) DestroyGrid(dem.area);
  R4GRID_TYPE& routed = channel_network_module_state().accumGrid;
  if (routed.sized) DestroyGrid(routed);
}

void load(UlvenarRun& r, INPUTFILETYPE& inputFile, Console& console) {
  console.free_line("Load contributing area");
  r.dem.GetArea();
  if (r.dem.status != 0) stop_run(r.errors, "GetArea failed");
  console.free_line("Load aspect");
  r.dem.GetAspect();
  if (r.dem.status != 0) stop_run(r.errors, "GetAspect failed");
  // Each walk input goes to its tiles as soon as it is loaded (where a private file can be made in
  // the data directory), so that at most one of them is held whole at a time. The node list, network
  // and inflow grids read none of them (a reader of a released DEM layer would load it again).
  const std::string spillFolder(trim(r.dem.path));
  r.walkInputs.angle.take(r.dem.aspect, spillFolder);

  console.free_line("Load channel nodes");
  inputFile.ReadList(r.attributes, &r.rasters);
  if (inputFile.status != 0) stop_run(r.errors, "readList failed");
  // The node-list reader was the keyword file's last reader.
  ReportUnknownKeywords(inputFile.fileName);
  inputFile.CloseInputFile(false);
  CreateChannelNodeList(r.nodeList, {.dem = &r.dem,
                                     .attributeList = &r.attributes,
                                     .parameterFile = r.settings.parameterFile,
                                     .instructionFile = r.settings.instructionFile});
  if (r.nodeList.status != 0) stop_run(r.errors, "CreateChannelNodeList failed");

  console.free_line("Load shapefile");
  GetChannelNetwork(r.network, r.settings.reachShapefile, r.dem, std::nullopt, &r.nodeList);
  if (r.network.status != 0) stop_run(r.errors, "GetChannelNetwork failed");
  // The contributing area (the DEM's layer and the grid the reach routing read) has no later reader.
  release_contributing_area(r.dem);

  console.free_line("Build inflow grids");
  build2013::BuildInflowGrids(r.nodeList, r.inflowL, r.channelID, r.dem);
  if (r.nodeList.status != 0) stop_run(r.errors, "BuildInflowGrids failed");

  // The walk and idcheck_ read the IDs in 4 bytes a cell where they fit.
  narrow_channel_ids(r.channelID, r.narrowChannelID);

  console.free_line("Getting dir");
  GetD8(r.dem);
  if (r.dem.D8.status != 0) stop_run(r.errors, "GetD8 failed");
  // The inflow grids were the D8 grid's last reader: the wings follow the channel-node IDs.
  DestroyGrid(r.dem.D8);
  console.free_line("Getting grad");
  r.dem.GetGrad();
  if (r.dem.status != 0) stop_run(r.errors, "GetGrad failed");
  r.walkInputs.gradientLayer.take(r.dem.grad, spillFolder);
  console.free_line("Getting cover");
  ReadGrid(r.coverGrid, r.settings.coverRaster, &r.dem);
  if (r.coverGrid.status != 0) stop_run(r.errors, "ReadGrid failed for " + r.settings.coverRaster);
  r.walkInputs.coverLayer.take(r.coverGrid, spillFolder);
  console.free_line("Getting soils");
  ReadGrid(r.soilGrid, r.settings.soilRaster, &r.dem);
  if (r.soilGrid.status != 0) stop_run(r.errors, "ReadGrid failed for " + r.settings.soilRaster);
  r.walkInputs.soilLayer.take(r.soilGrid, spillFolder);
}

// The right and then the left wing of one segment.
void delineate_segment(UlvenarRun& r, std::int64_t reach, std::int64_t down, std::int64_t up) {
  const std::optional<std::int32_t> maxOfe =
      r.settings.maxOfeCount >= 1 ? std::optional<std::int32_t>(r.settings.maxOfeCount) : std::nullopt;
  for (const char* side : {"R", "L"}) {
    ++r.wingCounter;
    if (r.narrowChannelID.sized) {
      GetWing(r.wing, r.wingCounter, r.nodeList, up, down, r.dem, r.walkInputs, r.narrowChannelID, r.inflowL,
              r.outputs.wingIdGrid(), side, maxOfe, true);
    } else {
      GetWing(r.wing, r.wingCounter, r.nodeList, up, down, r.dem, r.walkInputs, r.channelID, r.inflowL,
              r.outputs.wingIdGrid(), side, maxOfe, true);
    }
    if (r.walkInputs.failed()) {
      ReportError(r.errors, 1000,
                  {.routine = kGetWingRoutine, .message = "Error reading from scratch file", .print = true});
      stop_run(r.errors, "GetWing failed");
    }
    if (r.wing.status != 0) stop_run(r.errors, "GetWing failed");
    if (r.wing.nCells < 1) {
      --r.wingCounter;  // the ID goes to the next wing that holds cells
    } else {
      r.outputs.WriteWing(r.network, reach, r.wingCounter, r.wing, distinct_classes(r.wing.ofe, true),
                          distinct_classes(r.wing.ofe, false), r.errors);
    }
    DestroyWing(r.wing);
  }
}

}  // namespace

std::int32_t segment_count(float reachLength, float targetWidth) {
  if (!(targetWidth > 0.0f)) return 1;
  const float q = reachLength / targetWidth;
  if (!(q < 2.0e9f)) return 2000000000;  // a count no reach walk reaches
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(q)));
}

void walk_reach(const CHANNELNETWORK_TYPE& net, std::int64_t reach, const CHANNELNODELIST_TYPE& nodeList,
                float targetWidth, ErrorList& errors,
                const std::function<void(std::int64_t down, std::int64_t up)>& segment) {
  const float length = net.Length_m(reach);
  const float target = length / static_cast<float>(segment_count(length, targetWidth));
  const float limit = 1.5f * length;
  const std::int64_t endNode = net.LineEndNode(reach);

  std::int64_t down = net.LineStartNode(reach);
  if (down < 1) stop_run(errors, "Initial downNode not found");
  std::int64_t up = down;
  const float g = nodeList.GetNodeLength(down);
  if (g <= 0.0f) stop_run(errors, "Initial downNode length not found");
  float sum = g;
  float total = g;
  // Up links that come back on themselves (a damaged node file) would walk a reach without LENGTH_M
  // for ever: a walk that has passed more nodes than the list holds ends like one past its length.
  std::int64_t steps = 0;
  auto step_up = [&] {
    if (++steps > nodeList.nnodes) stop_run(errors, "Exceeded reachlength");
    up = nodeList.GetUpNode(up, 1);
  };
  for (;;) {
    if (sum >= target || up == endNode) {
      segment(down, up);
      if (up == endNode) return;
      step_up();
      // A chain that ends before the reach's end node would hand node 0 or -1 on as a segment
      // again and again: it ends the walk like the growing step's missing node.
      if (up < 1) stop_run(errors, "Upnode not found");
      down = up;
      sum = 0.0f;
      continue;
    }
    step_up();
    if (up < 1) stop_run(errors, "Upnode not found");
    const float d = nodeList.GetNodeLength(up);
    if (d <= 0.0f) stop_run(errors, "Node length not found");
    sum += d;
    total += d;
    if (total > limit && up != endNode) stop_run(errors, "Exceeded reachlength");
  }
}

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  build2013::inflow_grids_2013_state().reset();

  console.free_line(std::string(43, '='));
  console.free_line(kBannerTitle);
  console.free_line(std::string(43, '-'));
  Timer(true);
  const std::string path(trim(input_file_path(args, kMaxPathArgument, "Input file: ")));

  UlvenarRun r;
  INPUTFILETYPE inputFile = NewInputFile(path);
  if (inputFile.status != 0) stop_run(r.errors, "NewInputFile failed for " + path);
  ReadUlvenarKeywords(inputFile, r.settings, r.dem, r.errors);
  CompleteUlvenarSettings(r.settings, r.dem, r.errors, console);
  // The wing tables and check rasters go to the data folder: it is locked before the run computes,
  // with the reaches' folder where the channel network keeps its files for later runs.
  output_folder_locks().lock_folders_of({r.dem.path}, {r.settings.reachShapefile});
  load(r, inputFile, console);

  console.free_line("Delineating drainage wings");
  r.outputs.OpenWingOutputs(r.dem, r.channelID, r.errors);
  if (r.narrowChannelID.sized) r.outputs.useNarrowChannelIds(r.narrowChannelID);
  r.wingCounter = 0;
  const std::int64_t reaches = r.network.RecordCount();
  for (std::int64_t reach = 1; reach <= reaches; ++reach) {
    walk_reach(r.network, reach, r.nodeList, r.settings.targetWingWidth, r.errors,
               [&](std::int64_t down, std::int64_t up) { delineate_segment(r, reach, down, up); });
  }

  r.outputs.CloseWingTables(r.errors, console);
  // The check rasters read none of the walk's inputs but the channel-node IDs (idcheck_).
  for (R4GRID_TYPE* g : {&r.dem.aspect, &r.dem.grad, &r.inflowL})
    if (g->sized) DestroyGrid(*g);
  for (I4GRID_TYPE* g : {&r.coverGrid, &r.soilGrid})
    if (g->sized) DestroyGrid(*g);
  r.walkInputs.release();
  // Nor do they read the node list or the network.
  r.nodeList = CHANNELNODELIST_TYPE{};
  r.outputs.WriteCheckRasters(console);
  console.empty_line();
  console.free_line(kClosingTitle);
  Timer(false, true);
  return 0;
}

}  // namespace kestrand::ulvenar
