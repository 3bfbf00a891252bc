// Brisemont's control folder, banner and control file.
#include "brisemont/control_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/console_stop.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_marks.h"

namespace kestrand::brisemont {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_line_blank(char c) {
  return c == ' ' || c == '\t';
}

// The whole text of an existing file (letter-case rule); false when it cannot be read.
bool read_whole_file(std::string_view user_path, std::string& text) {
  note_input_file(user_path);
  std::ifstream in(resolve_path(user_path), std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

std::string control_folder(const std::vector<std::string>& args) {
  const std::string given = args.empty() ? std::string(kDefaultControlPath) : args.front();
  const std::string_view text = trim_right(given);
  if (text.empty()) return "\\";
  // Both separators end a folder (a Linux path names one with "/").
  if (is_separator(text.back())) return std::string(text);
  return std::string(text) + "\\";
}

void write_banner(std::string_view control_path, Console& console) {
  console.free_line(" Program Brisemont");
  console.free_line(" Source Brisemont3");
  console.free_line(" Using path " + std::string(trim_right(control_path)));
}

void set_shape_names(ControlValues& control, std::string_view line1) {
  control.SHAPE_FILE = std::string(trim_right(line1));
  const size_t length = control.SHAPE_FILE.size();
  // The last 4 characters go, whatever they are (the extension ".shp" in a well-formed line).
  control.SHAPE_BASE = length > 4 ? control.SHAPE_FILE.substr(0, length - 4) : std::string();
  control.DATA_PATH = directory_part(control.SHAPE_FILE);
  // The grid ID follows the first "_" of the file name, never of its folders.
  const std::string name = file_part(control.SHAPE_BASE);
  const size_t underscore = name.find('_');
  control.GRID_ID =
      std::string(trim_right(underscore == std::string::npos ? name : name.substr(underscore + 1)));
}

CdfMode cdf_mode_of(std::string_view type_line) {
  const std::string_view type = trim(type_line.substr(0, std::min(type_line.size(), kStatTypeWidth)));
  if (type == "A") return kAllCdf;
  if (type == "I") return kEachCdf;
  if (type == "AMEAN") return kAllMean;
  if (type == "IMEAN") return kEachMean;
  return kUnknownMode;
}

std::vector<std::int32_t> read_basin_ids(const std::vector<std::string>& lines, size_t first,
                                         size_t* stopLine) {
  std::vector<std::int32_t> ids;
  if (stopLine != nullptr) *stopLine = lines.size();
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    size_t pos = 0;
    while (pos < line.size() && is_line_blank(line[pos])) ++pos;
    if (pos == line.size()) continue;                    // a blank line
    if (line[pos] == ',' || line[pos] == '/') continue;  // an empty first item gives no ID
    // The item ends at a blank, a comma or a slash; a quoted text is no integer.
    size_t end = pos;
    while (end < line.size() && !is_line_blank(line[end]) && line[end] != ',' && line[end] != '/') ++end;
    std::int32_t id = 0;
    if (line[pos] == '\'' || line[pos] == '"' || !parse_list_int(line.substr(pos, end - pos), id)) {
      if (stopLine != nullptr) *stopLine = i;
      break;
    }
    ids.push_back(id);
  }
  return ids;
}

void ReadControlFile(ControlValues& control, Console& console) {
  const std::string name = std::string(trim_right(control.CONTROL_PATH)) + kControlFileName;
  if (!file_exists(name)) stop_with_line(console, " Unable to open file " + name);
  std::string text;
  if (!read_whole_file(name, text)) stop_with_line(console, " Unable to read " + name);
  if (const std::string refusal = drop_byte_order_mark(text, name); !refusal.empty())
    stop_with_line(console, " " + refusal);
  const std::vector<std::string> lines = split_text_lines(text);
  if (lines.size() < 3) stop_with_line(console, " Unable to read " + name);

  set_shape_names(control, lines[0]);
  control.GRID_PREFIX = std::string(trim_right(lines[1]));
  control.STAT_TYPE = std::string(trim_right(lines[2].substr(0, std::min(lines[2].size(), kStatTypeWidth))));

  // The type is tested before the IDs are counted.
  control.CDF_MODE = cdf_mode_of(lines[2]);
  if (control.CDF_MODE == kUnknownMode) stop_with_line(console, " Unknown type indicated in " + name);
  size_t stop = lines.size();
  control.ID_LIST = read_basin_ids(lines, 3, &stop);
  // The list ends at the first line that gives no whole number: the user learns which one, and
  // that the lines after it were not read.
  if (stop < lines.size())
    console.free_line(" WARNING: the basin ID list of " + name + " ends at line " + std::to_string(stop + 1) +
                      ", which gives no whole number: " + std::string(trim(lines[stop])));
  if (control.ID_LIST.empty()) stop_with_line(console, " No input basins specified in " + name);
}

}  // namespace kestrand::brisemont
