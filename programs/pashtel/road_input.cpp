// Pashtel's keyword reader: the keyword lines, the channel, road, drain-point and water-bar
// blocks, then the completion (scratch directory, DEM name, default names, reuse of earlier grids,
// echo, DEM header and elevations).
#include "pashtel/road_input.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "pashtel/road_run.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::pashtel {

namespace {

// Turns the keyword file into the run's settings and an opened DEM. The keyword loop stores values
// in file order, handing the channel, road, drain-point and water-bar lines to helpers that check
// them at once. The completion step then fills in what was left blank, which it can do only after
// the whole file is read, since default names are built from the DEM's path and ID. Both steps
// write to the same settings, DEM and error list, and bad input stops the run at the point where
// it is found.
bool keyword_is(std::string_view keyword, std::initializer_list<std::string_view> names) {
  return is_one_of(trim_right(keyword), names);
}

// The file name of one argument: its value after an optional "NAME =", without a four-character
// extension.
std::string file_name_of(std::string_view argument) {
  return ArgumentFileName(split_argument(argument).value);
}

// A yes/no switch: true without an argument, else by the first argument's first character.
bool switch_of(const std::vector<std::string>& args) {
  return args.empty() || StringIsTrue(args.front());
}

// Applies the arguments in order; a bare value counts as FILE, and an argument with another name
// is passed over.
void read_channel_line(const std::vector<std::string>& args, RoadRunoffSettings& s, ErrorList& errors) {
  for (const std::string& arg : args) {
    const ArgumentParts parts = split_argument(arg);
    if (parts.name.empty() || parts.name == "FILE") {
      s.reachShapefile = ArgumentFileName(parts.value);
    } else if (parts.name == "ID FIELD") {
      s.reachIdField = parts.value;
    }
    // Checked after every argument, so the shapefile is named before its ID FIELD.
    if (is_blank(s.reachShapefile))
      stop_run(errors, "Input file, error reading INPUT CHANNEL NETWORK SHAPEFILE");
    // Found missing here, the shapefile stops the run before any grid is read.
    if (!ShapefileExists(s.reachShapefile))
      stop_run(errors, "Cannot find CHANNEL NETWORK SHAPEFILE " + s.reachShapefile);
  }
}

// Unlike the channel line, the file is checked once after the loop, so ID FIELD may come before
// FILE. Each ID FIELD adds to the list, also across repeated lines, while a later FILE replaces
// the earlier one.
void read_road_line(const std::vector<std::string>& args, RoadRunoffSettings& s, ErrorList& errors) {
  for (const std::string& arg : args) {
    const ArgumentParts parts = split_argument(arg);
    if (parts.name.empty() || parts.name == "FILE") {
      s.roadShapefile = ArgumentFileName(parts.value);
    } else if (parts.name == "ID FIELD") {
      s.roadIdFields.push_back(parts.value);
      s.roadIdFieldGiven = true;
    }
  }
  if (is_blank(s.roadShapefile)) stop_run(errors, "Input file, error reading INPUT ROAD SHAPEFILE");
  if (!ShapefileExists(s.roadShapefile)) stop_run(errors, "Cannot find road shapefile " + s.roadShapefile);
}

// With two or more arguments the file must be given as FILE =, because a bare value matches
// neither name. The file check comes last, so the order of FILE and SEARCH RADIUS is free.
void read_drain_point_line(const std::vector<std::string>& args, RoadRunoffSettings& s, ErrorList& errors) {
  if (args.size() == 1) {
    // One argument is the file name whatever its name part ("SEARCH RADIUS = 20" names file "20").
    s.drainPointShapefile = file_name_of(args.front());
  } else {
    for (const std::string& arg : args) {
      const ArgumentParts parts = split_argument(arg);
      if (parts.name == "FILE") {
        s.drainPointShapefile = ArgumentFileName(parts.value);
      } else if (parts.name == "SEARCH RADIUS") {
        if (!read_list_real(parts.value, s.searchRadius)) {
          stop_run(errors, "Input file, error reading SEARCH RADIUS for CULVERT SHAPEFILE");
        }
      }
    }
  }
  if (!ShapefileExists(s.drainPointShapefile))
    stop_run(errors, "Cannot find INPUT POINT FILE " + s.drainPointShapefile);
}

// The rows of a water-bar block, from the line after its keyword line up to the first line whose
// keyword holds "END"; the cursor ends after that closing line. A file that ends inside the block
// stops the run (the rows could not be told from the rest of the file).
std::vector<WaterBarRow> read_water_bar_block(INPUTFILETYPE& inputFile, int keywordLine, ErrorList& errors) {
  std::string keyword;
  std::vector<std::string> args;
  int count = 0;
  // The first pass only counts, to size the table; the second goes back and reads the values. The
  // count includes the closing line: three rows and an END line give 4, hence 3 rows.
  for (;;) {
    inputFile.GetLine(&keyword, &args);
    if (inputFile.status != 0) stop_run(errors, "Input file, WATER BAR SPACING TABLE not closed");
    ++count;
    // Matches END anywhere in the keyword, so a row whose keyword contains these capitals would
    // close the block early.
    if (keyword.find("END") != std::string::npos) break;
  }
  std::vector<WaterBarRow> rows(static_cast<size_t>(count - 1));
  int back = keywordLine + 1;
  if (back < 1 || back > inputFile.NumLines()) back = 1;
  inputFile.SetLine(back);
  for (WaterBarRow& row : rows) {
    inputFile.GetLine(&keyword, &args);
    // Reset for each row, so that a value given in one row cannot stand in for one left out of the
    // next. GRADIENT and SPACING may come in either order.
    bool gradientRead = false;
    bool spacingRead = false;
    for (const std::string& arg : args) {
      const ArgumentParts parts = split_argument(arg);
      if (parts.name == "GRADIENT" || parts.name == "SLOPE") {
        gradientRead = read_list_real(parts.value, row.gradient);
        if (!gradientRead) stop_run(errors, "Input file, error reading GRADIENT for WATER BAR SPACING");
      } else if (parts.name == "SPACING") {
        spacingRead = read_list_real(parts.value, row.spacing);
        if (!spacingRead) stop_run(errors, "Input file, error reading SPACING for WATER BAR SPACING");
      }
    }
    // A row without one of its two values would hold a made-up number: refused like a bad value.
    if (!gradientRead) stop_run(errors, "Input file, error reading GRADIENT for WATER BAR SPACING");
    if (!spacingRead) stop_run(errors, "Input file, error reading SPACING for WATER BAR SPACING");
  }
  // Moves past the END line so that the keyword loop resumes after the block and does not meet END
  // as a keyword.
  inputFile.GetLine(&keyword, &args);  // the closing line
  return rows;
}

}  // namespace

// Joins path, prefix and ID without adding a separator, so the path must already end in one:
// "data/", "roads_" and "north" give "data/roads_north". Inputs, outputs and the reusable grids
// all get their default names here, which is how a later run finds the grids of an earlier one.
std::string dem_file_name(const DEM_TYPE& dem, std::string_view prefix) {
  std::string id(trim(dem.DEMID));
  StripExtension(id);
  return std::string(trim_right(dem.path)) + std::string(prefix) + id;
}

// Handles one keyword line per turn and keeps no order between keywords; when a single-valued
// keyword is repeated, the later line wins. Names left out stay blank for CompleteRoadInput to
// fill in.
void ReadRoadKeywords(INPUTFILETYPE& inputFile, RoadRunoffSettings& s, DEM_TYPE& dem, ErrorList& errors) {
  KeywordReading reading(inputFile);
  // The keywords this reader takes, so that one written without its colon is named.
  reading.knows({"PATH",
                 "DEM PATH",
                 "DATA DIRECTORY",
                 "DEM ID",
                 "DATA ID",
                 "DEM FILE",
                 "INPUT CHANNEL NETWORK SHAPEFILE",
                 "INPUT CHANNEL SHAPEFILE",
                 "INPUT REACH SHAPEFILE",
                 "INPUT ROAD SHAPEFILE",
                 "ROAD SHAPEFILE",
                 "INPUT POINT FILE",
                 "INPUT CULVERT POINT SHAPEFILE",
                 "INPUT DRAIN POINT SHAPEFILE",
                 "INPUT CULVERT SHAPEFILE",
                 "INPUT DRAIN SHAPEFILE",
                 "OUTPUT ROAD SEGMENT SHAPEFILE",
                 "OUTPUT SEGMENT SHAPEFILE",
                 "OUTPUT ROAD SEGMENT FILE",
                 "OUTPUT SEGMENT FILE",
                 "OUTPUT ROAD NETWORK SHAPEFILE",
                 "OUTPUT NETWORK SHAPEFILE",
                 "OUTPUT ROAD NETWORK FILE",
                 "OUTPUT NETWORK FILE",
                 "OUTPUT ROAD DRAIN POINT SHAPEFILE",
                 "OUTPUT DRAIN POINT SHAPEFILE",
                 "OUTPUT DRAIN SHAPEFILE",
                 "OUTPUT DRAIN FILE",
                 "OUTPUT DRAIN POINT FILE",
                 "OUTPUT NODE SHAPEFILE",
                 "SCRATCH DIRECTORY",
                 "OUTPUT ROADX SHAPEFILE",
                 "OUTPUT NODAL DRAINAGE WINGS",
                 "OUTPUT FLOW LENGTH GRID",
                 "OUTPUT MEAN SLOPE GRID",
                 "USE EXISTING DATA FILES",
                 "USE EXISTING FILES",
                 "MAXIMUM SEGMENT LENGTH",
                 "MAXIMUM DRAIN SPACING",
                 "MAXIMUM WATER BAR SPACING",
                 "WATER BAR SPACING LIST",
                 "WATER BAR SPACING TABLE",
                 "MINIMUM SEGMENT LENGTH",
                 "MINIMUM SEGMENT RELIEF"});
  std::string keyword;
  std::vector<std::string> args;
  int lineNumber = 0;
  while (reading.next(keyword, args, &lineNumber)) {
    // A view into the keyword string, valid until the next turn of the loop overwrites it. The
    // water-bar reader uses strings of its own and so leaves it intact.
    const std::string_view key = trim_right(keyword);
    if (key.empty()) {
      inputFile.PassOverLine();
      continue;
    }

    // Must run before value() or args.front(), since front() on an empty vector is undefined. The
    // yes/no keywords do without it because a missing argument means yes there.
    auto needs_argument = [&] {
      if (args.empty()) stop_run(errors, "Input file, missing argument for keyword " + std::string(key));
    };
    auto value = [&] { return split_argument(args.front()).value; };

    if (keyword_is(key, {"PATH", "DEM PATH", "DATA DIRECTORY"})) {
      needs_argument();
      dem.path = value();
    } else if (keyword_is(key, {"DEM ID", "DATA ID"})) {
      needs_argument();
      dem.DEMID = value();
    } else if (key == "DEM FILE") {
      needs_argument();
      dem.DEMfile = file_name_of(args.front());
    } else if (keyword_is(key, {"INPUT CHANNEL NETWORK SHAPEFILE", "INPUT CHANNEL SHAPEFILE",
                                "INPUT REACH SHAPEFILE"})) {
      needs_argument();
      read_channel_line(args, s, errors);
    } else if (keyword_is(key, {"INPUT ROAD SHAPEFILE", "ROAD SHAPEFILE"})) {
      needs_argument();
      read_road_line(args, s, errors);
    } else if (keyword_is(key,
                          {"INPUT POINT FILE", "INPUT CULVERT POINT SHAPEFILE", "INPUT DRAIN POINT SHAPEFILE",
                           "INPUT CULVERT SHAPEFILE", "INPUT DRAIN SHAPEFILE"})) {
      needs_argument();
      read_drain_point_line(args, s, errors);
    } else if (keyword_is(key, {"OUTPUT ROAD SEGMENT SHAPEFILE", "OUTPUT SEGMENT SHAPEFILE",
                                "OUTPUT ROAD SEGMENT FILE", "OUTPUT SEGMENT FILE"})) {
      needs_argument();
      s.segmentOutput = file_name_of(args.front());
    } else if (keyword_is(key, {"OUTPUT ROAD NETWORK SHAPEFILE", "OUTPUT NETWORK SHAPEFILE",
                                "OUTPUT ROAD NETWORK FILE", "OUTPUT NETWORK FILE"})) {
      needs_argument();
      s.networkOutput = file_name_of(args.front());
    } else if (keyword_is(key, {"OUTPUT ROAD DRAIN POINT SHAPEFILE", "OUTPUT DRAIN POINT SHAPEFILE",
                                "OUTPUT DRAIN SHAPEFILE", "OUTPUT DRAIN FILE", "OUTPUT DRAIN POINT FILE"})) {
      needs_argument();
      s.drainPointOutput = file_name_of(args.front());
    } else if (key == "OUTPUT NODE SHAPEFILE") {
      needs_argument();
      s.nodeOutput = file_name_of(args.front());
    } else if (key == "SCRATCH DIRECTORY") {
      needs_argument();
      s.scratchDirectory = value();
    } else if (key == "OUTPUT ROADX SHAPEFILE") {
      s.writeSegmentShapefile = switch_of(args);
    } else if (key == "OUTPUT NODAL DRAINAGE WINGS") {
      s.writeNodalWings = switch_of(args);
    } else if (key == "OUTPUT FLOW LENGTH GRID") {
      s.writeFlowLength = switch_of(args);
    } else if (key == "OUTPUT MEAN SLOPE GRID") {
      s.writeMeanSlope = switch_of(args);
    } else if (keyword_is(key, {"USE EXISTING DATA FILES", "USE EXISTING FILES"})) {
      s.useExistingFiles = switch_of(args);
    } else if (keyword_is(key,
                          {"MAXIMUM SEGMENT LENGTH", "MAXIMUM DRAIN SPACING", "MAXIMUM WATER BAR SPACING"})) {
      needs_argument();
      // One row serves every gradient: slopes below 9999 match it, and anything beyond falls back
      // to the last row, which is the same one. A value of 150 thus allows 150 m everywhere.
      WaterBarRow row{9999.0f, 0.0f};
      if (!read_list_real(value(), row.spacing)) stop_run(errors, "Error reading MAXIMUM DRAIN SPACING");
      s.waterBarTable = std::vector<WaterBarRow>{row};  // a later spacing keyword replaces the table
    } else if (keyword_is(key, {"WATER BAR SPACING LIST", "WATER BAR SPACING TABLE"})) {
      // The line number is that of the keyword line, from which the block reader finds its way
      // back for the second pass. The whole table is replaced, including one made by a
      // maximum-spacing keyword.
      s.waterBarTable = read_water_bar_block(inputFile, lineNumber, errors);
    } else if (key == "MINIMUM SEGMENT LENGTH") {
      needs_argument();
      if (!read_list_real(value(), s.minSegmentLength))
        stop_run(errors, "Error reading MINIMUM SEGMENT LENGTH");
    } else if (key == "MINIMUM SEGMENT RELIEF") {
      needs_argument();
      if (!read_list_real(value(), s.minSegmentRelief))
        stop_run(errors, "Error reading MINIMUM SEGMENT RELIEF");
    } else {
      // An unknown keyword does not stop the run; ReadRoadInput has such keywords reported once
      // the file is read.
      inputFile.PassOverLine();
    }
  }
}

// The order matters: scratch directory, DEM names, default file names, the check for reusable
// grids, the echo, and last the DEM itself. Each step uses what the ones before it settled.
void CompleteRoadInput(RoadRunoffSettings& s, DEM_TYPE& dem, ErrorList& errors) {
  Console& out = console();
  // The scratch directory (the one the file names, else the data directory) is in force before
  // the DEM's header is read: the header's check that the DEM's grids fit somewhere counts its space.
  if (is_blank(s.scratchDirectory)) {
    // The path is completed before it is taken over as the scratch directory.
    if (!dem.completeDEMnames()) stop_run(errors, "resolveDEMname failed");
    s.scratchDirectory = dem.path;
  }
  // Starts as a failure, so a call that leaves the status unset also stops the run.
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, std::string(trim(s.scratchDirectory)));
  if (status != 0) stop_run(errors, "OpenBinaryScratchFile failed");
  dem.resolveDEMname();
  if (dem.status != 0) stop_run(errors, "resolveDEMname failed");

  // Waits until the DEM's names are resolved, because the default is built from its path and ID.
  if (is_blank(s.roadShapefile)) {
    out.free_line("Using default road shapefile name");
    s.roadShapefile = dem_file_name(dem, "roads_");
  }
  // Covers the default name, which the keyword reader never checked; a name from the file is
  // checked a second time.
  if (!ShapefileExists(s.roadShapefile))
    stop_run(errors, "Input road shapefile not found: " + s.roadShapefile);

  if (is_blank(s.reachShapefile)) {
    out.free_line("Using default reach shapefile name");
    s.reachShapefile = dem_file_name(dem, "reach_");
  }
  if (!ShapefileExists(s.reachShapefile))
    stop_run(errors, "Input channel shapefile not found: " + s.reachShapefile);

  // The switch governs the default only: a segment output named in the input file is kept even
  // when the switch is off.
  if (is_blank(s.segmentOutput) && s.writeSegmentShapefile) {
    out.free_line("Using default output road cell-crossing segment shapefile name");
    s.segmentOutput = dem_file_name(dem, "roadX_");
  }
  // The network output gets a name in every run. The drain-point and node outputs have no default
  // and stay blank unless the file names them.
  if (is_blank(s.networkOutput)) {
    out.free_line("Using default output road drainage segment shapefile name");
    s.networkOutput = dem_file_name(dem, "Pashtel_");
  }

  // Reuse is all or nothing: each of the three grids needs both its .flt and its .hdr file. If
  // only the mean-slope header is missing, all three are built anew, so grids of different runs
  // are not mixed.
  if (s.useExistingFiles) {
    for (std::string_view prefix : {kWingPrefix, kFlowLengthPrefix, kMeanSlopePrefix}) {
      const std::string base = dem_file_name(dem, prefix);
      if (!file_exists(base + ".flt") || !file_exists(base + ".hdr")) {
        // Not marked fatal: the message is given and the run goes on with reuse switched off.
        ReportError(
            errors, 1000,
            {.message = "Cannot find " + base, .message2 = "  Will generate new files", .print = true});
        s.useExistingFiles = false;
        break;
      }
    }
  }

  // Echoed after the defaults are filled in, so the names shown are the ones the run uses, and
  // before the DEM is read, so they appear even if that fails.
  out.free_line("DEM file: " + std::string(trim(dem.DEMfile)));
  out.free_line("Road shapefile: " + std::string(trim(s.roadShapefile)));
  if (!is_blank(s.drainPointShapefile)) {
    out.free_line("Drain point shapefile: " + std::string(trim(s.drainPointShapefile)));
  }
  out.free_line("Output road segment shapefile: " + std::string(trim(s.segmentOutput)));
  out.free_line("Minimum segment relief: " + free_real(s.minSegmentRelief));
  out.free_line("Minimum segment length: " + free_real(s.minSegmentLength));

  // The header comes before the elevations, and the status is checked after each call so that the
  // stop message names the step that failed.
  dem.ReadDEMHeader();
  if (dem.status != 0) stop_run(errors, "DEM%GetHeader failed");
  dem.GetElev();
  if (dem.status != 0) stop_run(errors, "DEM%GetElev failed");
  // The run reads the elevations a cell at a time (the road pieces' ends, the wings' slopes): a
  // scratch-file DEM is opened to cell access.
  if (dem.elev.onDisk && !dem.elev.cellAccess) {
    dem.elev.setCellAccess();
    if (dem.elev.status != 0) stop_run(errors, "DEM%elev%setCellAccess failed");
  }
}

// Leaves the settings complete and the DEM's elevations loaded, as the later steps of the run
// expect.
void ReadRoadInput(std::string_view inputFileName, RoadRunoffSettings& settings, DEM_TYPE& dem,
                   ErrorList& errors) {
  INPUTFILETYPE inputFile = NewInputFile(inputFileName);
  if (inputFile.status != 0) {
    ReportError(errors, 1, {.fileName = std::string(inputFileName), .fatal = true});
    throw RunStopped("input file");  // not reached
  }
  ReadRoadKeywords(inputFile, settings, dem, errors);
  // Comes before the completion, so a misspelt keyword is reported before the run can stop over
  // the value it should have set.
  ReportUnknownKeywords(inputFile.fileName);
  CompleteRoadInput(settings, dem, errors);
  inputFile.CloseInputFile(false);
}

}  // namespace kestrand::pashtel
