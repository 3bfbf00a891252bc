// Ulvenar's keyword reader: one table of keywords, each line's first argument taken after an
// optional "NAME =", file names without their extension and checked at once, then the completion
// of the settings in the order the run reports its missing inputs.
#include "ulvenar/ulvenar_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::ulvenar {

namespace {

// The file name of an argument value: cut after its first "=" and without a four-character
// extension.
std::string file_name_of(std::string_view value) {
  // The trim comes last, so blanks left around the bare name do not reach the existence checks or
  // the echoed lines.
  return std::string(trim(ArgumentFileName(value)));
}

}  // namespace

// Works on text alone and touches no file. On false, `name` is left as it was, so the caller must
// test the result before using it. The bound of 9.0e18 lies just under the largest 64-bit integer
// (about 9.22e18), which keeps `llround` within its range.
bool default_gradient_name(const std::string& path, double lengthScale, const std::string& demID,
                           std::string& name) {
  // Every digit of the rounded scale is written, never a field of asterisks (a scale of 10000 or
  // more would not fit four columns).
  if (!std::isfinite(lengthScale) || std::fabs(lengthScale) >= 9.0e18) return false;
  // No separator is put between path and name, so `path` must already end in one. Path "data/",
  // scale 7.5 and ID "abc" give "data/grad_8_abc".
  name = path + "grad_" + free_int(std::llround(lengthScale)) + "_" + demID;
  return true;
}

// Each keyword overwrites its setting, so when a line is repeated the last one counts, while an
// absent keyword leaves the value the caller passed in. Whether required settings are present is
// left to CompleteUlvenarSettings.
void ReadUlvenarKeywords(INPUTFILETYPE& inputFile, UlvenarSettings& s, DEM_TYPE& dem, ErrorList& errors) {
  // The reader's keywords: the lines it takes, and the ones it names when written without a colon.
  static constexpr std::array<std::string_view, 19> kKeywords = {"PATH",
                                                                 "REFERENCE PATH",
                                                                 "DEM ID",
                                                                 "REFERENCE ID",
                                                                 "DEM FILE",
                                                                 "REFERENCE DEM FILE",
                                                                 "INPUT SHAPEFILE",
                                                                 "LENGTH SCALE",
                                                                 "PARAMETER FILE DIRECTORY",
                                                                 "PARAMETER FILE EXTENSION",
                                                                 "VALLEY PARAMETER FILE",
                                                                 "COVER RASTER",
                                                                 "SOIL RASTER",
                                                                 "SLOPE FILE",
                                                                 "GRADIENT FILE",
                                                                 "SLOPE RASTER",
                                                                 "GRADIENT RASTER",
                                                                 "TARGET DRAINAGE WING WIDTH",
                                                                 "MAXIMUM NUMBER OF OFE"};
  KeywordReading reading(inputFile);
  reading.knows(kKeywords);
  std::string keyword;
  std::vector<std::string> args;
  while (reading.next(keyword, args)) {
    const std::string key(trim_right(keyword));
    // The match is exact once trailing blanks are gone. The table and the branches below must
    // therefore be changed together: a branch whose keyword is not in the table is never reached,
    // and a table entry without a branch is accepted and has no effect.
    if (std::find(kKeywords.begin(), kKeywords.end(), std::string_view(key)) == kKeywords.end()) {
      inputFile.PassOverLine();
      continue;
    }
    // Tested after unknown keywords are passed over, so only a known keyword can stop the run
    // here. It also guards `args.front()`, which needs at least one element.
    if (args.empty()) stop_run(errors, "Input file, missing argument for keyword " + key);
    const std::string value(trim(split_argument(args.front()).value));

    if (key == "PATH") {
      dem.path = value;
    } else if (key == "REFERENCE PATH") {
      dem.refPath = value;
    } else if (key == "DEM ID") {
      dem.DEMID = value;
    } else if (key == "REFERENCE ID") {
      dem.refID = value;
    } else if (key == "DEM FILE") {
      // Unlike the shapefile and the rasters, the DEM names are not looked up here;
      // `resolveDEMname` deals with the DEM during completion.
      dem.DEMfile = file_name_of(value);
    } else if (key == "REFERENCE DEM FILE") {
      dem.refFile = file_name_of(value);
    } else if (key == "INPUT SHAPEFILE") {
      s.reachShapefile = file_name_of(value);
      if (!ShapefileExists(s.reachShapefile))
        stop_run(errors, "Cannot find INPUT SHAPEFILE " + s.reachShapefile);
    } else if (key == "LENGTH SCALE") {
      // Zero or a negative number is accepted here and later replaced by the cell size.
      if (!read_list_real(value, dem.lengthScale)) {
        stop_run(errors, "Unable to read LENGTH SCALE for gradient and curvature");
      }
    } else if (key == "PARAMETER FILE DIRECTORY") {
      s.parameterDirectory = value;
    } else if (key == "PARAMETER FILE EXTENSION") {
      s.parameterExtension = value;
    } else if (key == "VALLEY PARAMETER FILE") {
      s.valleyParameterFile = value;
    } else if (key == "COVER RASTER") {
      s.coverRaster = file_name_of(value);
      if (!FltFileExists(s.coverRaster)) stop_run(errors, "Cannot find COVER RASTER " + s.coverRaster);
    } else if (key == "SOIL RASTER") {
      s.soilRaster = file_name_of(value);
      if (!FltFileExists(s.soilRaster)) stop_run(errors, "Cannot find SOIL RASTER " + s.soilRaster);
    } else if (is_one_of(key, {"SLOPE FILE", "GRADIENT FILE", "SLOPE RASTER", "GRADIENT RASTER"})) {
      // All four spellings fill the same field, and a name given here keeps the completion from
      // building the default one.
      dem.gradFile = file_name_of(value);
      if (!FltFileExists(dem.gradFile)) stop_run(errors, "Cannot find GRADIENT RASTER " + dem.gradFile);
    } else if (key == "TARGET DRAINAGE WING WIDTH") {
      if (!read_list_real(value, s.targetWingWidth)) {
        stop_run(errors, "Input file; error reading TARGET DRAINAGE WING WIDTH");
      }
    } else if (key == "MAXIMUM NUMBER OF OFE") {
      if (!read_list_int(value, s.maxOfeCount))
        stop_run(errors, "Input file; error reading MAXIMUM NUMBER OF OFE");
    }
  }
}

// Call once, after ReadUlvenarKeywords. The first failing check ends the run, so later steps may
// rely on what the earlier ones established.
void CompleteUlvenarSettings(UlvenarSettings& s, DEM_TYPE& dem, ErrorList& errors, Console& console) {
  if (is_blank(s.reachShapefile)) stop_run(errors, "Reach shapefile not specified");
  dem.resolveDEMname();
  if (dem.status != 0) stop_run(errors, "resolveDEMname failed");
  if (is_blank(s.parameterDirectory) || is_blank(s.parameterExtension)) {
    stop_run(errors, "Parameter file directory and/or extension missing");
  }
  // Must follow `resolveDEMname`, since the cell size comes from the DEM header, and precede the
  // default gradient name, which contains the scale. With no scale given and 10 m cells, the name
  // holds "grad_10_".
  if (dem.lengthScale <= 0.0) dem.lengthScale = dem.cellsize;
  if (is_blank(dem.gradFile)) {
    std::string name;
    if (!default_gradient_name(std::string(trim_right(dem.path)), dem.lengthScale,
                               std::string(trim(dem.DEMID)), name)) {
      stop_run(errors, "Error reading length scale for file name");
    }
    dem.gradFile = name;
  }
  // Existence was tested when the keyword was read; what remains is whether a name was given at
  // all.
  if (is_blank(s.coverRaster)) stop_run(errors, "COVER RASTER file not specified");
  if (is_blank(s.soilRaster)) stop_run(errors, "SOIL RASTER File not specified");

  // The echo waits until every check has passed, so a stopped run does not list its inputs.
  console.free_line("Input DEM: " + std::string(trim(dem.DEMfile)));
  console.free_line("Input slope raster: " + std::string(trim(dem.gradFile)));
  console.free_line("Input cover raster: " + s.coverRaster);
  console.free_line("Input soil raster: " + s.soilRaster);
  console.free_line("Input reach shapefile: " + s.reachShapefile);
  console.free_line("Target drainage wing width (m): " + free_real(s.targetWingWidth));

  // A directory already ending in a separator ("\" or, on this system, "/") is used as it is.
  std::string directory(trim(s.parameterDirectory));
  // `back()` needs a non-empty string, which the blank test on the directory above ensures.
  if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
  s.parameterDirectory = directory;
  const std::string extension(trim(s.parameterExtension));
  // The dot is supplied here, so the extension is given without one: directory "params" and
  // extension "txt" give "params\Omberlin_parameters.txt".
  s.parameterFile = directory + "Omberlin_parameters." + extension;
  s.instructionFile = directory + "Omberlin_instructions." + extension;
}

}  // namespace kestrand::ulvenar
