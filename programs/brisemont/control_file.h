// Brisemont's start-up: the control folder from the command line, the banner, and the control
// file "id_list.txt" (shapefile name, grid prefix, statistic type, basin IDs) with the names
// derived from it. Texts are kept without trailing blanks; their leading blanks stay. Every
// failure writes one console line and throws RunStopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kestrand::brisemont {

inline constexpr const char* kDefaultControlPath = "c:\\work\\Kestrand\\cdf\\";
inline constexpr const char* kControlFileName = "id_list.txt";
// Only the first 10 characters of the type line count.
inline constexpr size_t kStatTypeWidth = 10;

// The statistic types and their codes (`CDF_MODE`).
enum CdfMode : std::int32_t { kUnknownMode = 0, kAllCdf = 1, kEachCdf = 2, kAllMean = 3, kEachMean = 4 };

// The control values, set once at the start of the run.
struct ControlValues {
  std::string CONTROL_PATH;  // the control folder, ending in its separator
  std::string SHAPE_FILE;    // line 1: the polygon shapefile's full name
  std::string SHAPE_BASE;    // SHAPE_FILE without its last 4 characters
  std::string GRID_ID;       // the text after the first "_" of the shapefile's file name
  std::string DATA_PATH;     // SHAPE_FILE up to and including its last separator
  std::string GRID_PREFIX;   // line 2
  std::string STAT_TYPE;     // line 3, its first 10 characters
  std::int32_t CDF_MODE = kUnknownMode;
  std::vector<std::int32_t> ID_LIST;  // the requested basin IDs in file order

  std::int32_t N_IDS() const { return static_cast<std::int32_t>(ID_LIST.size()); }
};

// The control folder: the first argument (whole; default kDefaultControlPath) with a "\" appended
// behind its last non-blank character unless that is already a separator; blank gives "\".
std::string control_folder(const std::vector<std::string>& args);

// The three banner lines.
void write_banner(std::string_view control_path, Console& console);

// Sets SHAPE_FILE and the names derived from it (SHAPE_BASE, GRID_ID, DATA_PATH).
void set_shape_names(ControlValues& control, std::string_view line1);

// The code of a type line (its first 10 characters, leading and trailing blanks ignored, case
// significant); kUnknownMode when it names none of "A", "I", "AMEAN", "IMEAN".
CdfMode cdf_mode_of(std::string_view type_line);

// The basin IDs of `lines` from index `first` on: one integer, the first item of its line, per
// line; blank lines and lines whose first item is empty (a leading comma or slash) are passed
// over; the first line whose first item is no 32-bit integer ends the list. `stopLine` (when given)
// gets the index of that line, or lines.size() when the list runs to the end.
std::vector<std::int32_t> read_basin_ids(const std::vector<std::string>& lines, size_t first,
                                         size_t* stopLine = nullptr);

// Reads "id_list.txt" in control.CONTROL_PATH and sets every other control value; stops the run
// on an unreadable file, an unknown type or an empty ID list.
void ReadControlFile(ControlValues& control, Console& console);

}  // namespace kestrand::brisemont
