#include "quenfall/keywords.h"

#include <string_view>

#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::quenfall {

namespace {

// The value of a one-value line: the first argument's text after its first "=", or the whole
// argument; blanks after the "=" kept (removed with `dropLeading`). A line without arguments gives a
// blank value.
std::string line_value(const std::vector<std::string>& args, bool dropLeading) {
  if (args.empty()) return std::string();
  const std::string& a = args.front();
  const size_t eq = a.find('=');
  std::string_view v = eq == std::string::npos ? std::string_view(a) : std::string_view(a).substr(eq + 1);
  v = trim_right(v);
  if (dropLeading) v = trim_left(v);
  return std::string(v);
}

// A key = value argument: the key before the first "=" without trailing blanks (blank without "="),
// the value after it without leading and trailing blanks.
struct KeyValue {
  std::string key;
  std::string value;
  bool hasEquals = false;
};

KeyValue key_value(std::string_view argument) {
  KeyValue kv;
  const size_t eq = argument.find('=');
  if (eq == std::string_view::npos) return kv;
  kv.hasEquals = true;
  kv.key = std::string(trim_right(argument.substr(0, eq)));
  kv.value = std::string(trim(argument.substr(eq + 1)));
  return kv;
}

void road_line(const std::vector<std::string>& args, QuenfallSettings& s) {
  for (const std::string& a : args) {
    const KeyValue kv = key_value(a);
    if (!kv.hasEquals) {
      s.roadShapefile = a;  // a bare name ends the line
      return;
    }
    if (is_one_of(kv.key, {"FILE", "File"})) {
      s.roadShapefile = kv.value;
    } else if (is_one_of(kv.key, {"ID FIELD", "ID Field", "ID FIELD NAME"})) {
      s.idField = kv.value;
    }
  }
}

void grid_line(const std::vector<std::string>& args, QuenfallSettings& s, ErrorList& errors) {
  GridEntry g;
  for (const std::string& a : args) {
    const KeyValue kv = key_value(a);
    if (kv.key == "FILE") {
      g.file = kv.value;
    } else if (kv.key == "TYPE") {
      g.type = fixed_width(kv.value, 4);
    } else if (is_one_of(kv.key, {"OUTPUT FIELD", "FIELD NAME"})) {
      g.field = kv.value;
    } else if (is_one_of(kv.key, {"LEN", "len", "Len"})) {
      if (!read_list_int(kv.value, g.length)) stop_run(errors, "Error reading output field length");
    } else if (is_one_of(kv.key, {"deccnt", "DECCNT", "DecCnt"})) {
      if (!read_list_int(kv.value, g.decCnt)) stop_run(errors, "Error reading output decimal count");
    }
  }
  if (is_blank(g.file)) stop_run(errors, "Grid name not specified");
  // The grid at fault is named by its file.
  if (is_blank(g.type)) stop_run(errors, "Grid type not specified for " + std::string(trim_right(g.file)));
  if (is_blank(g.field))
    stop_run(errors, "Grid output field name not specified for " + std::string(trim_right(g.file)));
  if (trim_right(g.field).size() > 10)
    console().free_line("Grid field name " + std::string(trim_right(g.field)) +
                        " will be truncated to 10 characters");
  std::string_view file = trim_right(g.file);
  if (file.size() >= 4 && file.substr(file.size() - 4) == ".flt")
    g.file = std::string(file.substr(0, file.size() - 4));
  if (!file_exists(g.file + ".flt") || !file_exists(g.file + ".hdr"))
    stop_run(errors, "Cannot find " + g.file);
  s.grids.push_back(std::move(g));
}

}  // namespace

void ReadQuenfallKeywords(INPUTFILETYPE& inputFile, QuenfallSettings& s, ErrorList& errors) {
  KeywordReading reading(inputFile);
  // The keywords this reader takes, so that one written without its colon is named.
  reading.knows({"PATH", "DATA ID", "DEM ID", "ROAD SEGMENT SHAPEFILE", "ROAD SHAPEFILE", "GRID",
                 "ANALYSIS GRID", "OUTPUT CSV FILE", "OUTPUT SHAPEFILE"});
  std::string keyword;
  std::vector<std::string> args;
  while (reading.next(keyword, args)) {
    const std::string_view k = trim_right(keyword);
    if (k == "PATH") {
      s.dataPath = line_value(args, false);
    } else if (k == "DATA ID" || k == "DEM ID") {
      s.demID = line_value(args, false);
    } else if (k == "ROAD SEGMENT SHAPEFILE" || k == "ROAD SHAPEFILE") {
      road_line(args, s);
    } else if (k == "GRID" || k == "ANALYSIS GRID") {
      grid_line(args, s, errors);
    } else if (k == "OUTPUT CSV FILE") {
      s.csvName = line_value(args, true);
    } else if (k == "OUTPUT SHAPEFILE") {
      s.shapefileName = line_value(args, true);
    } else {
      inputFile.PassOverLine();
    }
  }
  // This reader is the keyword file's only one: its unknown keywords are named before the checks.
  const std::string fileName = inputFile.fileName;
  inputFile.CloseInputFile();
  ReportUnknownKeywords(fileName);
  if (is_blank(s.dataPath)) stop_run(errors, "Data path not specified");
  if (is_blank(s.demID)) stop_run(errors, "Data ID not specified");
  if (is_blank(s.roadShapefile)) stop_run(errors, "Road shapefile not specified");
  if (is_blank(s.csvName) && is_blank(s.shapefileName)) stop_run(errors, "No output file specified");
}

}  // namespace kestrand::quenfall
