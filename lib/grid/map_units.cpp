// The .prj is read whole and its keywords found ignoring letter case; only a keyword followed by
// an opening bracket counts, so a system's name holding a keyword's letters changes nothing. The
// files already warned about are the module's run-wide state, reset at each run's start.
#include "grid/map_units.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/console.h"
#include "platform/console_stop.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// The files of this run whose frames were warned about.
struct MapUnitsState {
  std::set<std::string> warned;
  void reset() { warned.clear(); }
};

MapUnitsState& map_units_state() {
  static MapUnitsState state;
  return state;
}

[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { map_units_state().reset(); });

// The DEM's name without a ".flt" or ".hdr" ending (either letter case) and trailing blanks.
std::string dem_stem(std::string_view demFile) {
  std::string stem(trim(demFile));
  if (stem.size() > 4) {
    std::string end = stem.substr(stem.size() - 4);
    for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (end == ".flt" || end == ".hdr") stem.resize(stem.size() - 4);
  }
  return stem;
}

// True when `upper` (an upper-case text) holds `keyword` followed, after blanks, by "[" or "(".
bool has_keyword(const std::string& upper, std::string_view keyword) {
  for (size_t at = upper.find(keyword); at != std::string::npos; at = upper.find(keyword, at + 1)) {
    // Inside a longer keyword (BASEGEOGCRS within a PROJCRS) it is found too; the projected
    // keyword then decides.
    size_t k = at + keyword.size();
    while (k < upper.size() && (upper[k] == ' ' || upper[k] == '\t' || upper[k] == '\r' || upper[k] == '\n'))
      ++k;
    if (k < upper.size() && (upper[k] == '[' || upper[k] == '(')) return true;
  }
  return false;
}

}  // namespace

bool wkt_is_geographic(std::string_view wkt) {
  std::string upper(wkt);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const bool projected =
      has_keyword(upper, "PROJCS") || has_keyword(upper, "PROJCRS") || has_keyword(upper, "PROJECTEDCRS");
  const bool geographic = has_keyword(upper, "GEOGCS") || has_keyword(upper, "GEOGCRS") ||
                          has_keyword(upper, "GEODCRS") || has_keyword(upper, "GEOGRAPHICCRS") ||
                          has_keyword(upper, "GEODETICCRS");
  return geographic && !projected;
}

MapFrame map_frame(const GRID_HEADER& header) {
  return {.ncols = header.ncols,
          .nrows = header.nrows,
          .xmin = header.xmin,
          .ymin = header.ymin,
          .cellsize = header.cellsize};
}

bool frame_looks_like_degrees(const MapFrame& frame) {
  if (!(frame.cellsize > 0.0 && frame.cellsize < 0.01) || frame.ncols < 1 || frame.nrows < 1) return false;
  const double west = frame.xmin;
  const double south = frame.ymin;
  const double east = frame.xmin + static_cast<double>(frame.ncols) * frame.cellsize;
  const double north = frame.ymin + static_cast<double>(frame.nrows) * frame.cellsize;
  return west >= -180.0 && east <= 180.0 && south >= -90.0 && north <= 90.0;
}

std::string degrees_refusal_line(std::string_view demFile, std::string_view prjFile) {
  return "The DEM " + std::string(demFile) + " is in degrees (" + std::string(prjFile) +
         " names a geographic coordinate system); lengths and slopes need a projected DEM: import it with " +
         std::string(kImportDemCommand) + ", which projects it to UTM";
}

void check_dem_map_units(std::string_view demFile, const MapFrame& frame) {
  const std::string stem = dem_stem(demFile);
  if (stem.empty()) return;
  const std::string prj = stem + ".prj";
  if (file_exists(prj)) {
    note_input_file(prj);
    std::ifstream in(resolve_path(prj), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (wkt_is_geographic(text)) stop_with_line(console(), degrees_refusal_line(stem, prj));
    return;
  }
  if (!frame_looks_like_degrees(frame)) return;
  if (!map_units_state().warned.insert(stem).second) return;
  console().free_line("WARNING: " + stem + " has no .prj and a frame that can only be degrees (cells of " +
                      free_real(frame.cellsize) +
                      ", corners within -180..180 and -90..90): lengths and slopes are taken in map units, "
                      "so they mix degrees and metres; project it with " +
                      std::string(kImportDemCommand));
}

}  // namespace kestrand
