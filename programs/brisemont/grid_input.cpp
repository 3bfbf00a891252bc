// Brisemont's grid header reader and float grid file.
#include "brisemont/grid_input.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>

#include "grid/raster_header.h"
#include "platform/console_stop.h"
#include "platform/endian.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::brisemont {

namespace {

enum class Key { None, Ncols, Nrows, Xll, Yll, Cellsize, Nodata };

// Only the all-lower-case and the all-upper-case spellings count.
Key key_of(std::string_view item) {
  if (item == "ncols" || item == "NCOLS") return Key::Ncols;
  if (item == "nrows" || item == "NROWS") return Key::Nrows;
  if (item == "xllcorner" || item == "XLLCORNER") return Key::Xll;
  if (item == "yllcorner" || item == "YLLCORNER") return Key::Yll;
  if (item == "cellsize" || item == "CELLSIZE") return Key::Cellsize;
  if (iequals(item, "NODATA_VALUE")) return Key::Nodata;
  return Key::None;
}

}  // namespace

std::string grid_file_name(const ControlValues& control, std::string_view extension, bool with_folder) {
  std::string name = with_folder ? control.DATA_PATH : std::string();
  name += control.GRID_PREFIX;
  name += '_';
  name += control.GRID_ID;
  name += extension;
  return name;
}

namespace {

// The five frame keys of a header, each once with a readable value; the frame itself is not judged.
bool parse_grid_keys(const std::vector<std::string>& lines, GridGeometry& grid) {
  bool seen[7] = {};
  for (const std::string& line : lines) {
    size_t pos = 0;
    std::string item;
    if (!next_list_item(line, pos, item)) continue;  // a blank line
    const Key key = key_of(item);
    if (key == Key::None) continue;
    std::string value;
    if (!next_list_item(line, pos, value)) return false;
    bool ok = false;
    switch (key) {
      case Key::Ncols:
        ok = parse_list_int(value, grid.ncols);
        break;
      case Key::Nrows:
        ok = parse_list_int(value, grid.nrows);
        break;
      case Key::Xll:
        ok = parse_list_real(value, grid.xllcorner);
        break;
      case Key::Yll:
        ok = parse_list_real(value, grid.yllcorner);
        break;
      case Key::Cellsize:
        ok = parse_list_real(value, grid.cellsize);
        break;
      case Key::Nodata: {
        float nodata = 0.0f;
        ok = parse_list_real(value, nodata);
        grid.nodata = nodata;
        break;
      }
      case Key::None:
        break;
    }
    if (!ok) return false;
    seen[static_cast<int>(key)] = true;
  }
  for (int k = 1; k <= 5; ++k)
    if (!seen[k]) return false;
  return std::isfinite(grid.xllcorner) && std::isfinite(grid.yllcorner);
}

}  // namespace

bool parse_grid_header(const std::vector<std::string>& lines, GridGeometry& grid) {
  // A frame that cannot place a point on the grid is refused here, before any division by it.
  return parse_grid_keys(lines, grid) && raster_frame_fault(grid.ncols, grid.nrows, grid.cellsize).empty();
}

GridGeometry ReadGridHeader(const ControlValues& control, Console& console) {
  const std::string shown = grid_file_name(control, ".hdr", false);
  const std::string name = grid_file_name(control, ".hdr", true);
  note_input_file(name);
  std::ifstream in(resolve_path(name), std::ios::binary);
  if (!file_exists(name) || !in) stop_with_line(console, " Error opening " + shown);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GridGeometry grid;
  if (in.bad() || !parse_grid_keys(split_text_lines(text), grid))
    stop_with_line(console, " Error reading " + shown);
  // The frame, and the grid file's length against it, are judged as every raster read of the suite
  // judges them, and refused with the reason before any basin is read.
  std::string fault = raster_frame_fault(grid.ncols, grid.nrows, grid.cellsize);
  if (fault.empty())
    fault = raster_data_fault(grid_file_name(control, ".flt", true), grid.ncols, grid.nrows, 4);
  if (!fault.empty()) stop_with_line(console, " " + header_fault_line(name, fault));
  return grid;
}

bool GridFile::open(const std::string& name, const GridGeometry& grid) {
  name_ = name;
  ncols_ = grid.ncols;
  nrows_ = grid.nrows;
  return file_.open_existing(name);
}

bool GridFile::read_row(std::int32_t row, std::span<float> values) {
  if (row < 1 || row > nrows_ || values.size() < static_cast<size_t>(ncols_)) return false;
  const size_t n = static_cast<size_t>(ncols_);
  bytes_.resize(4 * n);
  const std::int64_t offset = static_cast<std::int64_t>(row - 1) * 4 * static_cast<std::int64_t>(ncols_);
  if (!file_.read_at(offset, bytes_.data(), bytes_.size())) return false;
  get_le_array(bytes_.data(), values.data(), n);
  return true;
}

void OpenGridFile(const ControlValues& control, const GridGeometry& grid, GridFile& file, Console& console) {
  const std::string name = grid_file_name(control, ".flt", true);
  if (!file_exists(name) || !file.open(name, grid)) stop_with_line(console, " Unable to open file " + name);
  // Every basin reads rows of this file; one shorter than the frame is refused before any work.
  const std::int64_t needed =
      4 * static_cast<std::int64_t>(grid.ncols) * static_cast<std::int64_t>(grid.nrows);
  if (file_size(name) < needed) stop_with_line(console, " Unable to read " + name);
}

}  // namespace kestrand::brisemont
