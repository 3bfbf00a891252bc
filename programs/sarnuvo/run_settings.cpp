// Sarnuvo's keyword reader: the keywords and their synonyms, the three argument blocks (reach
// shapefile, reference shapefile, CSV append), the tests of named files while the lines are read,
// and the finishing steps after the last line.
#include "sarnuvo/run_settings.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "inputfile/input_file.h"
#include "inputfile/stop_run.h"
#include "inputfile/utilities.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trimmed.h"
#include "sarnuvo/csv_append.h"

namespace kestrand::sarnuvo {

namespace {

// The value of an argument (the text after "name =", or all of it).
std::string value_of(const std::string& argument) {
  return split_argument(argument).value;
}

// The file-name form of an argument's value: the text after its first "=", without a
// three-letter extension.
std::string file_name_of(const std::string& argument) {
  return ArgumentFileName(value_of(argument));
}

// A logical keyword: `whenAbsent` without an argument, else StringIsTrue of the first value.
bool logical_of(const std::vector<std::string>& args, bool whenAbsent) {
  return args.empty() ? whenAbsent : StringIsTrue(value_of(args.front()));
}

// INPUT SHAPEFILE: a bare name as written, FILE = name without extension, ID FIELD = field.
void reach_shapefile_block(const std::vector<std::string>& args, AttributeRunSettings& s,
                           CHANNELNETWORK_TYPE& reach) {
  for (const std::string& a : args) {
    const ArgumentParts p = split_argument(a);
    const std::string_view name = trim(p.name);
    if (name.empty()) {
      s.inputShapefile = p.value;
    } else if (name == "FILE") {
      s.inputShapefile = ArgumentFileName(p.value);
    } else if (name == "ID FIELD") {
      s.inputIdField = p.value;
    }
  }
  if (!ShapefileExists(trim_right(s.inputShapefile)))
    stop_run("Cannot find input shapefile " + trimmed_right(s.inputShapefile));
  reach.fileSpec = s.inputShapefile;
}

// REFERENCE SHAPEFILE: the reach-to-node data file's name (without ".dat"), which must exist.
void reference_shapefile_block(const std::vector<std::string>& args, CHANNELNETWORK_TYPE& reach) {
  for (const std::string& a : args) {
    const ArgumentParts p = split_argument(a);
    const std::string_view name = trim(p.name);
    if (name.empty()) {
      reach.reachNodeFile = p.value;
    } else if (name == "FILE") {
      reach.reachNodeFile = ArgumentFileName(p.value);
    }
  }
  const std::string dat = trimmed_right(reach.reachNodeFile) + ".dat";
  if (!file_exists(dat)) stop_run("Cannot find reference shapefile data file " + dat);
}

// APPEND CSV FILE: FILE = table (its ".csv" ending removed), ID or ID FIELD = the join column; the
// table must exist and have that column in its header.
void append_csv_block(const std::vector<std::string>& args, AttributeRunSettings& s) {
  for (const std::string& a : args) {
    const ArgumentParts p = split_argument(a);
    const std::string_view name = trim(p.name);
    if (name == "FILE") {
      s.appendCsvFile = ArgumentFileName(p.value);
    } else if (name == "ID" || name == "ID FIELD") {
      s.appendIdField = p.value;
    }
  }
  const std::string file = trimmed_right(s.appendCsvFile);
  if (!file_exists(file)) stop_run("Cannot find " + file);
  AppendCsvTable table = OpenAppendCsvTable(file, s.appendIdField);
  table.file.CloseInputFile();
}

// The settings after the last line, in their fixed order.
void finish(AttributeRunSettings& s, DEM_TYPE& dem, CHANNELNETWORK_TYPE& reach) {
  // The scratch directory (the one the file names, else the data directory) is in force before
  // the DEM's header is read: the header's check that the DEM's grids fit somewhere counts its space.
  if (is_blank(s.scratchDirectory)) {
    if (!dem.completeDEMnames()) stop_run("resolveDEMname failed");
    s.scratchDirectory = dem.path;
  }
  int status = 0;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, trimmed_right(s.scratchDirectory));
  if (status != 0) stop_run("scratch path not found: " + trimmed_right(s.scratchDirectory));
  dem.resolveDEMname();
  if (dem.status != 0) stop_run("resolveDEMname failed");
  if (dem.units == 'f') {
    dem.ConvertHeaderToMeters();
  } else if (dem.units == 'F') {
    // Only the lower-case letter marks a DEM in feet here; the layer readers would take "F" as
    // feet too and put the layers on a frame the unconverted header does not share.
    dem.units = 'm';
  }
  dem.onDisk = s.useDisk;

  const std::string inputFile = trimmed_right(s.inputFileName);
  if (is_blank(s.inputShapefile))
    stop_run("Error in input file " + inputFile, "Input reach shapefile is not specified");

  if (is_blank(reach.reachNodeFile)) {
    reach.reachNodeFile = trimmed_right(dem.path) + "reach_" + trimmed_right(dem.DEMID);
    if (!file_exists(reach.reachNodeFile + ".dat") && file_exists(trimmed_right(s.inputShapefile) + ".dat"))
      reach.reachNodeFile = s.inputShapefile;
  }

  if (is_blank(s.outputShapefile) && is_blank(s.outputCsvFile))
    stop_run("Error in input file " + inputFile, "Output file is not specified");

  if (s.nodeDataNeeded) {
    if (is_blank(s.parameterDirectory) || is_blank(s.parameterExtension))
      stop_run("Error in input file " + inputFile, "Omberlin parameter file or extension is missing");
    std::string directory = trimmed_right(s.parameterDirectory);
    // Either separator ends a directory (a Linux path ends in "/").
    if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
    s.parameterDirectory = directory;
    const std::string extension = trimmed_right(s.parameterExtension);
    const std::string parameterFile = directory + "Omberlin_parameters." + extension;
    if (!file_exists(parameterFile)) stop_run("Cannot find Omberlin parameter file " + parameterFile);
    const std::string instructionFile = directory + "Omberlin_instructions." + extension;
    if (!file_exists(instructionFile)) stop_run("Cannot find Omberlin instruction file " + instructionFile);
    s.parameterFile = parameterFile;
    s.instructionFile = instructionFile;
  }
}

}  // namespace

namespace {

// The keywords of this reader: those that take no argument, and those that need one.
constexpr std::array<std::string_view, 5> kLogicalKeywords = {"USE DISK", "USE SCRATCH", "APPEND NEW FIELDS",
                                                              "KEEP EXISTING FIELDS", "KEEP OLD FIELDS"};
constexpr std::array<std::string_view, 25> kValueKeywords = {"PATH",
                                                             "DEM ID",
                                                             "DEMID",
                                                             "DEM FILE",
                                                             "DATA ID",
                                                             "REFERENCE PATH",
                                                             "REFERENCE ID",
                                                             "REFERENCE DEM",
                                                             "DEM UNITS",
                                                             "PARAMETER FILE DIRECTORY",
                                                             "PARAMETER FILE PATH",
                                                             "PARAMETER FILE EXTENSION",
                                                             "INPUT SHAPEFILE",
                                                             "INPUT REACH SHAPEFILE",
                                                             "Input Shapefile",
                                                             "REFERENCE SHAPEFILE",
                                                             "APPEND CSV FILE",
                                                             "OUTPUT CSV FILE",
                                                             "OUTPUT CSVFILE",
                                                             "OUTPUT CSV",
                                                             "OUTPUT SHAPEFILE",
                                                             "OUTPUT REACH SHAPEFILE",
                                                             "OUTPUT ID GRID",
                                                             "VALLEY PARAMETER FILE",
                                                             "SCRATCH DIRECTORY"};

}  // namespace

void ReadInputFile(AttributeRunSettings& s, DEM_TYPE& dem, CHANNELNETWORK_TYPE& reach, Console& console) {
  INPUTFILETYPE file = NewInputFile(trim_right(s.inputFileName));
  KeywordReading reading(file);
  reading.knows(kLogicalKeywords);
  reading.knows(kValueKeywords);
  std::string keyword;
  std::vector<std::string> args;
  while (reading.next(keyword, args)) {
    const std::string kw = trimmed_right(keyword);

    // The logical keywords: no argument required.
    if (is_one_of(kw, {"USE DISK", "USE SCRATCH"})) {
      s.useDisk = logical_of(args, true);
      continue;
    }
    if (kw == "APPEND NEW FIELDS") {
      s.appendNewFields = logical_of(args, true);
      continue;
    }
    if (is_one_of(kw, {"KEEP EXISTING FIELDS", "KEEP OLD FIELDS"})) {
      s.appendNewFields = args.empty() ? false : !StringIsTrue(value_of(args.front()));
      continue;
    }

    const bool known =
        std::find(kValueKeywords.begin(), kValueKeywords.end(), std::string_view(kw)) != kValueKeywords.end();
    if (!known) {
      // Another reader's keyword, a list line, or a misspelling: passed over here.
      file.PassOverLine();
      continue;
    }
    if (args.empty()) stop_run("Input file, missing argument for keyword " + kw);
    const std::string& first = args.front();

    if (kw == "PATH") {
      dem.path = trimmed_right(first);
    } else if (is_one_of(kw, {"DEM ID", "DEMID"})) {
      dem.DEMID = first;
    } else if (kw == "DEM FILE") {
      dem.DEMfile = value_of(first);
    } else if (kw == "DATA ID") {
      // Read for compatibility with other programs' input files; not used.
    } else if (kw == "REFERENCE PATH") {
      dem.refPath = first;
    } else if (kw == "REFERENCE ID") {
      dem.refID = first;
    } else if (kw == "REFERENCE DEM") {
      dem.refFile = first;
    } else if (kw == "DEM UNITS") {
      if (!first.empty()) dem.units = first.front();
    } else if (is_one_of(kw, {"PARAMETER FILE DIRECTORY", "PARAMETER FILE PATH"})) {
      s.parameterDirectory = trimmed_right(first);
    } else if (kw == "PARAMETER FILE EXTENSION") {
      s.parameterExtension = trimmed_right(first);
    } else if (is_one_of(kw, {"INPUT SHAPEFILE", "INPUT REACH SHAPEFILE", "Input Shapefile"})) {
      reach_shapefile_block(args, s, reach);
    } else if (kw == "REFERENCE SHAPEFILE") {
      reference_shapefile_block(args, reach);
    } else if (kw == "APPEND CSV FILE") {
      append_csv_block(args, s);
    } else if (is_one_of(kw, {"OUTPUT CSV FILE", "OUTPUT CSVFILE", "OUTPUT CSV"})) {
      s.outputCsvFile = file_name_of(first);
      s.writeCsv = true;
    } else if (is_one_of(kw, {"OUTPUT SHAPEFILE", "OUTPUT REACH SHAPEFILE"})) {
      s.outputShapefile = file_name_of(first);
      s.writeShapefile = true;
    } else if (kw == "OUTPUT ID GRID") {
      s.nodeDataNeeded = true;
      console.free_line("Creating reach ID grid " + trimmed_right(file_name_of(first)));
    } else if (kw == "VALLEY PARAMETER FILE") {
      s.valleyParameterFile = value_of(first);
      if (!file_exists(trim_right(s.valleyParameterFile)))
        stop_run("Cannot find valley parameter file " + trimmed_right(s.valleyParameterFile));
    } else if (kw == "SCRATCH DIRECTORY") {
      s.scratchDirectory = value_of(first);
    }
  }
  file.CloseInputFile();
  finish(s, dem, reach);
}

}  // namespace kestrand::sarnuvo
