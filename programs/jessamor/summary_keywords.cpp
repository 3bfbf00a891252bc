#include "jessamor/summary_keywords.h"

#include <string>
#include <string_view>

#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::jessamor {

namespace {

bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

bool one_of(std::string_view key, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (key == n) return true;
  return false;
}

// Name and value of an argument, split at its first "=" only.
ArgumentParts split(std::string_view argument) {
  return split_argument(argument, SplitForm::EqualsOnly);
}

// A free-form integer or real read from a text; the run stops with `message` when it holds none.
std::int32_t read_int(std::string_view text, ErrorList& errors, const std::string& message) {
  std::int32_t v = 0;
  if (!read_list_int(text, v)) stop_run(errors, message);
  return v;
}
float read_real(std::string_view text, ErrorList& errors, const std::string& message) {
  float v = 0.0f;
  if (!read_list_real(text, v)) stop_run(errors, message);
  return v;
}

// A proportion of the cumulative distribution must lie in 0..1: its rank and its field-name
// suffix (a whole percentage in three characters) mean nothing outside.
float read_proportion(std::string_view text, ErrorList& errors, const std::string& message) {
  const float p = read_real(text, errors, message);
  if (!(p >= 0.0f && p <= 1.0f))
    stop_run(errors, "Input file, CDF AT value must lie between 0 and 1: " + std::string(trim(text)));
  return p;
}

// The output name of the first argument: its value's file name; a line without one (or with a
// blank name) stops the run, since the output would otherwise be written as a bare extension.
std::string output_name(std::string_view key, const std::vector<std::string>& arguments, ErrorList& errors) {
  std::string name = arguments.empty() ? std::string() : ArgumentFileName(split(arguments.front()).value);
  if (is_blank(name)) stop_run(errors, "Input file, missing argument for keyword " + std::string(key));
  return name;
}

void read_polygon_shapefile(std::string_view key, const std::vector<std::string>& arguments,
                            JessamorSettings& s, ErrorList& errors) {
  if (arguments.empty()) stop_run(errors, "Input file, missing argument for keyword " + std::string(key));
  for (const std::string& argument : arguments) {
    const ArgumentParts a = split(argument);
    if (is_blank(a.name) || contains(a.name, "FILE")) {
      s.polygonShapefile = ArgumentFileName(a.value);
      if (!ShapefileExists(s.polygonShapefile))
        stop_run(errors, "Input file, " + std::string(key) + " " + s.polygonShapefile + " not found");
    } else if (contains(a.name, "ID FIELD")) {
      s.idFieldName = a.value;
    }
  }
}

void read_id_list(INPUTFILETYPE& inputFile, JessamorSettings& s, ErrorList& errors) {
  std::string keyword;
  std::vector<std::string> arguments;
  while (true) {
    inputFile.GetLine(&keyword, &arguments);
    if (inputFile.status != 0) stop_run(errors, "Error reading POLYGON ID LIST");
    if (contains(keyword, "END LIST")) return;
    for (const std::string& argument : arguments)
      s.polygonIDs.push_back(read_int(argument, errors, "Error reading POLYGON ID"));
  }
}

// The statistic named last decides: a bin count set by NBINS or CDF asks for equal bins, so the
// proportions of an earlier MEDIAN or CDF AT no longer apply (their count would not match it).
void equal_bins(JessamorSettings& s) {
  s.medianFlag = false;
  s.cdfAtFlag = false;
  s.CDFvalue.clear();
}

void read_statistic(std::string_view key, const std::vector<std::string>& arguments, JessamorSettings& s,
                    ErrorList& errors) {
  if (arguments.empty()) stop_run(errors, "Input file, missing argument for keyword " + std::string(key));
  for (size_t k = 0; k < arguments.size(); ++k) {
    const ArgumentParts a = split(arguments[k]);
    if (!is_blank(a.name)) {
      const std::string_view name = trim(a.name);
      if (name == "NBINS" || name == "CDF NBINS") {
        s.nbins = read_int(a.value, errors, "Error reading NBINS");
        equal_bins(s);
      }
      continue;
    }
    const std::string_view value = trim(a.value);
    if (value == "MEAN") {
      s.meanFlag = true;
    } else if (value == "MEDIAN") {
      s.medianFlag = true;
      s.cdfAtFlag = true;
      s.CDFvalue.assign(1, 0.5f);
      s.nbins = 1;
    } else if (value == "CDF") {
      s.nbins = 100;
      equal_bins(s);
    } else if (contains(value, "CDF AT")) {
      // The first proportion follows "AT" in this argument; every later argument is one more.
      s.cdfAtFlag = true;
      s.medianFlag = false;
      s.CDFvalue.clear();
      s.CDFvalue.reserve(10);
      const std::string_view first = value.substr(value.find("AT") + 2);
      s.CDFvalue.push_back(read_proportion(first, errors, "Input file, Error reading CDF AT value"));
      for (size_t j = k + 1; j < arguments.size(); ++j)
        s.CDFvalue.push_back(
            read_proportion(arguments[j], errors, "Input file, Error reading multiple CDF AT values"));
      s.nbins = static_cast<std::int32_t>(s.CDFvalue.size());
      return;
    }
    // "CATEGORICAL" is accepted and sets nothing; other values are passed over.
  }
}

void read_raster(const std::vector<std::string>& arguments, JessamorSettings& s, ErrorList& errors) {
  SUMMARYRASTER_TYPE entry;
  for (const std::string& argument : arguments) {
    const ArgumentParts a = split(argument);
    const std::string_view name = trim(a.name);
    if (one_of(name, {"FILE", "File", "file", "INPUT FILE"})) {
      entry.fileName = ArgumentFileName(a.value);
    } else if (one_of(name, {"FIELD NAME", "OUTPUT FIELD NAME"})) {
      entry.fieldName = a.value;
    } else if (one_of(name, {"LENGTH", "len", "LEN", "Len", "Length", "length"})) {
      entry.length = read_int(a.value, errors, "Error reading len");
      // A field needs room for at least one character.
      if (entry.length < 1) stop_run(errors, "LENGTH must be at least 1: " + a.value);
    } else if (one_of(name, {"DECCNT", "deccnt", "DecCnt", "DecimalCount", "DecimalCnt"})) {
      entry.decimals = read_int(a.value, errors, "Error reading deccnt");
      // The value texts hold 0 to 15 decimals; any other count would leave them blank.
      if (entry.decimals < 0 || entry.decimals > 15)
        stop_run(errors, "DECCNT must lie between 0 and 15: " + a.value);
    } else if (one_of(name, {"OUTPUT CSV FILE", "CSV FILE", "OUTPUT CSV"})) {
      entry.tableName = ArgumentFileName(a.value);
      s.rasterTableFlag = true;
    }
  }
  s.rasters.push_back(std::move(entry));
}

// One POLYGON SUMMARY block, up to its end line or the end of the file.
void read_summary_block(INPUTFILETYPE& inputFile, JessamorSettings& s, ErrorList& errors) {
  std::string keyword;
  std::vector<std::string> arguments;
  while (true) {
    inputFile.GetLine(&keyword, &arguments);
    if (inputFile.status != 0) return;
    const std::string_view key = trim_right(keyword);
    if (one_of(key, {"END SUMMARY", "END POLYGON SUMMARY", "END POLY SUMMARY"})) return;
    if (one_of(key, {"INPUT POLYGON SHAPEFILE", "INPUT POLY SHAPEFILE", "INPUT SHAPEFILE"})) {
      read_polygon_shapefile(key, arguments, s, errors);
    } else if (one_of(key, {"POLYGON ID LIST", "ID LIST"})) {
      read_id_list(inputFile, s, errors);
    } else if (key == "OUTPUT STAT") {
      read_statistic(key, arguments, s, errors);
    } else if (key == "RASTER") {
      read_raster(arguments, s, errors);
    } else if (key == "OUTPUT SHAPEFILE") {
      s.outputShapefile = output_name(key, arguments, errors);
      s.outputShapefileFlag = true;
    } else if (one_of(key, {"OUTPUT JOIN CSV FILE", "OUTPUT JOIN FILE", "OUTPUT JOIN CSV"})) {
      s.joinCsv = output_name(key, arguments, errors);
      s.joinCsvFlag = true;
    } else {
      inputFile.PassOverLine();
    }
  }
}

// The statistic line; a negative bin count without a named statistic stops the run.
std::string statistic_line(const JessamorSettings& s, ErrorList& errors) {
  if (s.meanFlag) return "Getting mean";
  if (s.medianFlag) return "Getting median";
  if (s.cdfAtFlag) {
    if (s.CDFvalue.size() == 1) return "Getting CDF at " + proportion_text(s.CDFvalue.front());
    std::string line = "Getting CDF at";
    for (size_t k = 0; k + 1 < s.CDFvalue.size(); ++k) line += " " + proportion_text(s.CDFvalue[k]) + ",";
    return line + " and " + proportion_text(s.CDFvalue.back());
  }
  if (s.nbins < 1) stop_run(errors, "Output statistic not specified");
  return "Getting CDF, nbins = " + format_i(s.nbins, 12);
}

}  // namespace

std::string proportion_text(float p) {
  return std::string(trim_left(format_f(static_cast<double>(p), 6, 3)));
}

void ReadJessamorKeywords(INPUTFILETYPE& inputFile, DEM_TYPE& dem, JessamorSettings& s, ErrorList& errors) {
  KeywordReading reading(inputFile);
  // The keywords this reader takes, so that one written without its colon is named.
  reading.knows({"DEM FILE", "PATH", "DATA DIRECTORY", "DATA PATH", "DIRECTORY", "DEM ID", "DATA ID",
                 "APPEND NEW FIELDS", "KEEP EXISTING FIELDS", "KEEP OLD FIELDS", "POLYGON SUMMARY",
                 "POLY SUMMARY"});
  std::string keyword;
  std::vector<std::string> arguments;
  while (reading.next(keyword, arguments)) {
    const std::string_view key = trim_right(keyword);
    if (key == "DEM FILE") {
      if (arguments.empty()) stop_run(errors, "Input file, DEM FILE missing required argument");
      dem.DEMfile = split(arguments.front()).value;
    } else if (one_of(key, {"PATH", "DATA DIRECTORY", "DATA PATH", "DIRECTORY"})) {
      if (arguments.empty())
        stop_run(errors, "Input File, missing required argument for keyword " + std::string(key));
      dem.path = split(arguments.front()).value;
    } else if (one_of(key, {"DEM ID", "DATA ID"})) {
      if (arguments.empty())
        stop_run(errors, "Input File, missing required argument for keyword " + std::string(key));
      dem.DEMID = split(arguments.front()).value;
    } else if (one_of(key, {"APPEND NEW FIELDS", "KEEP EXISTING FIELDS", "KEEP OLD FIELDS"})) {
      s.appendFlag = arguments.empty() || StringIsTrue(arguments.front());
    } else if (one_of(key, {"POLYGON SUMMARY", "POLY SUMMARY"})) {
      read_summary_block(inputFile, s, errors);
      // A block left open at the end of the file ends the reading: past the end the cursor rests on
      // the last line, which would open the block again and again.
      if (inputFile.status != 0) break;
    } else {
      inputFile.PassOverLine();
    }
  }
}

void CheckAndSummarise(const JessamorSettings& s, DEM_TYPE& dem, ErrorList& errors, Console& console) {
  if (!s.meanFlag && s.nbins == 0) stop_run(errors, "No output statistic specified");
  if (is_blank(s.polygonShapefile)) stop_run(errors, "No polygon shapefile specified");
  dem.ReadDEMHeader();
  if (dem.status != 0) stop_run(errors, "readDEMheader failed");

  console.free_line("Input DEM ............ : " + dem.DEMfile);
  console.free_line("Input polygon shapefile: " + s.polygonShapefile);
  if (!is_blank(s.idFieldName)) console.free_line("Polygon ID field name  : " + s.idFieldName);
  console.free_line(statistic_line(s, errors));
  console.empty_line();
  console.free_line("RASTER LIST: ");
  console.free_line(std::string(75, '='));
  for (const SUMMARYRASTER_TYPE& r : s.rasters)
    console.free_line(r.fileName + ", OUTPUT FIELD NAME: " + r.fieldName);
  console.free_line(std::string(75, '-'));
  if (s.outputShapefileFlag) console.free_line("Output shapefile       : " + s.outputShapefile);
  console.empty_line();
}

}  // namespace kestrand::jessamor
