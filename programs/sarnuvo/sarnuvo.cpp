// Sarnuvo's main procedure: banner, input file, attribute and raster lists, the stream-order
// check, the keyword reader, reaches (and nodes, when node data are needed), output flags and
// names, the merged field list, the CSV append, the node data, the reach analyses, the two outputs
// and the closing lines.
#include "sarnuvo/sarnuvo.h"

#include <string>
#include <string_view>

#include "channel/attributes/get_attributes.h"
#include "channel/attributes/get_data.h"
#include "channel/attributes/node_point_table.h"
#include "channel/attributes/reach_node_list.h"
#include "channel/network/channel_network.h"
#include "channel/network/reach_analyses.h"
#include "channel/network/reach_network_reader.h"
#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/wood_piece.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/stop_run.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/text.h"
#include "platform/trimmed.h"
#include "sarnuvo/csv_append.h"
#include "sarnuvo/run_settings.h"

namespace kestrand::sarnuvo {

namespace {

// The longest input-file path taken from the command line.
constexpr size_t kMaxPathArgument = 120;

// The objects one run owns from start to end.
struct SarnuvoRun {
  std::vector<ATTRIBUTETYPE> attributeList;
  std::vector<RASTERTYPE> rasterList;
  AttributeRunSettings settings;
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE nodeList;
  CHANNELNETWORK_TYPE reach;
};

// An attribute name that asks for a stream order other than the reaches' own.
bool is_stream_order(std::string_view name) {
  return name.find("ORDER") != std::string_view::npos && name.find("REACH") == std::string_view::npos;
}

// The node list from the network builder's files, or else from the reaches; the reaches read
// against it; the nodes written as a point shapefile in the data directory.
void read_reaches_and_nodes(SarnuvoRun& r, Console& console) {
  AttributeRunSettings& s = r.settings;
  const std::string shapefile = trimmed_right(s.inputShapefile);
  console.free_line("Reading channel-node list");
  CreateChannelNodeList(r.nodeList, {.dem = &r.dem,
                                     .parameterFile = s.parameterFile,
                                     .instructionFile = s.instructionFile,
                                     .valleyParameterFile = s.valleyParameterFile,
                                     .minChannelLength = 0.0f});
  if (r.nodeList.status == 0) {
    console.free_line("Reading shapefile " + shapefile);
    GetChannelNetwork(r.reach, shapefile, r.dem, s.inputIdField, &r.nodeList);
  } else {
    ErrorList errors;
    ReportError(errors, 1000,
                {.message = "CreateChannelNodeList failed",
                 .message2 = "Try to create a node list from the shapefile using GetChannelNodes"});
    console.free_line("Reading shapefile " + shapefile);
    GetChannelNetwork(r.reach, shapefile, r.dem, s.inputIdField);
    if (r.reach.status != 0) stop_run("GetChannelNetwork failed, first call");
    r.nodeList = CHANNELNODELIST_TYPE();
    GetChannelNodes(r.reach, r.dem, r.nodeList, r.dem.path, r.dem.DEMID, r.attributeList, s.parameterFile,
                    s.instructionFile, s.valleyParameterFile);
    if (r.nodeList.status != 0) stop_run("GetChannelNodes failed");
  }
  // Neither the point table nor its writing is tested: their own reports are the only trace.
  POINTVECTORTYPE nodePoints;
  createNodePoints(r.nodeList, nodePoints);
  nodePoints.WritePointShapefile(trimmed_right(r.dem.path) + "nodes_" + trimmed_right(r.dem.DEMID));
  nodePoints.DestroyPointVector();
}

// Output flags of the reach shapefile's fields and the output name of its ID field.
void set_output_fields(SarnuvoRun& r) {
  CHANNELNETWORK_TYPE& reach = r.reach;
  reach.SetOutFlags(r.settings.appendNewFields, true);
  if (reach.IDfield <= 0) return;
  for (ATTRIBUTETYPE& e : r.attributeList) {
    if (!is_one_of(e.name, {"ID", "REACH_ID", "REACH ID"})) continue;
    e.outFlag = false;
    const std::string main = e.argument.empty() ? std::string() : std::string(trim(e.argument.front()));
    if (!main.empty() && reach.IDfield >= 1 && reach.IDfield <= reach.FieldCount())
      reach.SetOutputName(reach.IDfield, main);
  }
}

void write_outputs(SarnuvoRun& r, Console& console) {
  const AttributeRunSettings& s = r.settings;
  // A keyword given with an empty name names no file: that output is skipped (the other one is
  // named, or the keyword reader had stopped the run).
  if (s.writeShapefile && is_blank(s.outputShapefile)) {
    console.free_line("OUTPUT SHAPEFILE has no file name: no shapefile written");
  } else if (s.writeShapefile) {
    r.reach.WriteShapefile(s.outputShapefile);
    if (r.reach.status != 0) stop_run("WriteShapefile failed");
    console.free_line("Created shapefile " + trimmed_right(s.outputShapefile));
  }
  if (s.writeCsv && is_blank(s.outputCsvFile)) {
    console.free_line("OUTPUT CSV FILE has no file name: no CSV file written");
  } else if (s.writeCsv) {
    r.reach.WriteCSVfile(s.outputCsvFile);
    if (r.reach.status != 0) stop_run("WriteCSVfile failed");
    console.free_line("Created CSV file " + trimmed_right(s.outputCsvFile));
  }
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();

  SarnuvoRun r;
  AttributeRunSettings& s = r.settings;
  console.free_line(std::string(49, '='));
  console.free_line(std::string(15, ' ') + "PROGRAM " + kProgramName);
  console.free_line(std::string(16, ' ') + kReleaseDate);
  console.free_line(std::string(49, '-'));
  s.inputFileName = input_file_path(args, kMaxPathArgument);
  Timer(true);

  INPUTFILETYPE inputFile = NewInputFile(s.inputFileName);
  if (inputFile.status != 0) stop_run("NewInputFile failed");
  inputFile.ReadList(r.attributeList, &r.rasterList, &s.nodeDataNeeded);
  if (inputFile.status != 0) stop_run("ReadList failed");
  inputFile.CloseInputFile();

  for (const ATTRIBUTETYPE& e : r.attributeList)
    if (is_stream_order(e.name)) stop_run("Stream order must by calculated in Omberlin");

  console.free_line("Reading " + trimmed_right(s.inputFileName));
  ReadInputFile(s, r.dem, r.reach, console);
  // The node-list reader and the program's own have read the keyword file.
  ReportUnknownKeywords(s.inputFileName);
  // The folders of the outputs are locked before the run computes, and the folders where the
  // channel network keeps its files for later runs (beside the reaches, in the data folder).
  output_folder_locks().lock_folders_of(
      {s.writeShapefile ? s.outputShapefile : std::string(), s.writeCsv ? s.outputCsvFile : std::string()},
      {s.inputShapefile, r.dem.path});

  if (s.nodeDataNeeded) {
    read_reaches_and_nodes(r, console);
  } else {
    GetChannelNetwork(r.reach, trimmed_right(s.inputShapefile), r.dem, s.inputIdField);
  }
  if (r.reach.status != 0) stop_run("GetChannelNetwork failed");
  // The contributing-area grid that routed the reaches has no later reader in this run: released
  // before the attributes, whose precipitation accumulation holds grids of its own.
  R4GRID_TYPE& routed = channel_network_module_state().accumGrid;
  if (routed.sized) DestroyGrid(routed);

  set_output_fields(r);
  r.reach.UpdateList(r.attributeList, &r.rasterList, s.appendNewFields);
  if (r.reach.status != 0) stop_run("ERROR in UpdateList");

  if (!is_blank(s.appendCsvFile)) {
    AppendCsvFile(r.reach, s.appendCsvFile, s.appendIdField, trimmed_right(s.appendCsvFile), console);
  }
  console.empty_line();

  if (s.nodeDataNeeded) {
    console.free_line("Adding requested fields");
    // The attribute driver ends at the first attribute it cannot evaluate and leaves the later ones
    // uncomputed: the run stops before any of them is written as if it had a value.
    GetAttributes(r.nodeList, r.attributeList, &r.dem);
    if (r.nodeList.status != 0) stop_run("GetAttributes failed");
    GetData(r.nodeList, r.reach, r.attributeList, r.dem, &r.rasterList);
    if (r.nodeList.status != 0) stop_run("GetData failed");
  }
  Analyses(r.reach, r.attributeList, &r.dem);
  if (r.reach.status != 0) stop_run("reach%analysis failed");

  write_outputs(r, console);
  console.empty_line();
  Timer(false, true);
  return 0;
}

}  // namespace kestrand::sarnuvo
