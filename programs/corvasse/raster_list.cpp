#include "corvasse/raster_list.h"

#include <string>
#include <string_view>

#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "variants/sediment/arguments.h"

namespace kestrand::corvasse {

namespace {

bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// A free-form real read from an argument's value; the run stops with `message` and the value
// when it holds none.
float read_real(const std::string& value, ErrorList& errors, const char* message) {
  float v = 0.0f;
  if (!read_list_real(value, v)) stop_run(errors, message + value);
  return v;
}

// One entry line: each argument, split into name, value and operator, is tested in turn.
void read_entry(const std::vector<std::string>& arguments, CorvasseSettings& s, ErrorList& errors) {
  s.rasters.emplace_back();
  const int index = static_cast<int>(s.rasters.size());
  RASTERENTRY_TYPE& entry = s.rasters.back();
  for (const std::string& argument : arguments) {
    std::string name, value, op;
    sediment::SplitArgument(argument, name, value, &op);
    if (contains(value, "REFERENCE")) {
      s.referenceIndex = index;
    } else if (contains(name, "THRESHOLD")) {
      entry.op = op;
      entry.threshold = read_real(value, errors, "Error reading THRESHOLD value ");
    } else if (contains(name, "RESET")) {
      entry.reset = read_real(value, errors, "Error reading RESET value ");
    } else {
      entry.fileName = sediment::ArgumentFileName(value);
      if (!FltFileExists(entry.fileName)) stop_run(errors, "Cannot find flt raster " + entry.fileName);
    }
  }
}

}  // namespace

void ReadCorvasseKeywords(INPUTFILETYPE& inputFile, CorvasseSettings& s, ErrorList& errors) {
  KeywordReading reading(inputFile);
  // The keywords this reader takes, so that one written without its colon is named.
  reading.knows({"INPUT RASTER FILE LIST", "SCALAR MULTIPLIER", "SCALER MULTIPLIER", "SCALAR", "SCALER",
                 "OUTPUT RASTER FILE"});
  std::string keyword;
  std::vector<std::string> arguments;
  while (reading.next(keyword, arguments)) {
    const std::string_view key = trim_right(keyword);
    if (key == "INPUT RASTER FILE LIST") {
      while (true) {
        inputFile.GetLine(&keyword, &arguments);
        if (inputFile.status != 0) stop_run(errors, "Error reading INPUT RASTER FILE LIST");
        if (contains(keyword, "END")) break;
        read_entry(arguments, s, errors);
      }
    } else if (key == "SCALAR MULTIPLIER" || key == "SCALER MULTIPLIER" || key == "SCALAR" ||
               key == "SCALER") {
      if (arguments.empty()) stop_run(errors, "Input file, missing argument for keyword " + std::string(key));
      std::string name, value;
      sediment::SplitArgument(arguments.front(), name, value);
      s.scalarMultiplier = read_real(value, errors, "Error reading scalar MULTIPLIER ");
    } else if (key == "OUTPUT RASTER FILE") {
      if (arguments.empty()) stop_run(errors, "Input file, missing argument for keyword " + std::string(key));
      s.outputFile = sediment::ArgumentFileName(arguments.front());
    } else {
      inputFile.PassOverLine();
    }
  }
  // This reader is the keyword file's only one: its unknown keywords are named before the checks.
  inputFile.EndKeywordReading();
  ReportUnknownKeywords(inputFile.fileName);
  // The product is the run's only output: without a name there is nothing to write it to.
  if (is_blank(s.outputFile)) stop_run(errors, "Input file, OUTPUT RASTER FILE not specified");
}

}  // namespace kestrand::corvasse
