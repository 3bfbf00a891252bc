// The check that a DEM is in map units before a program measures lengths and slopes on it: a DEM
// whose .prj beside it names a geographic system (degrees) is refused, and a DEM without a .prj
// whose frame can only be degrees is warned about. Names are the DEM's file names with or without
// ".flt"/".hdr"; frames are the header's (corners and cell size in its units). The refusal ends the
// run (one console line, then RunStopped); the warning is one console line per file and run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/grid_header.h"

namespace kestrand {

// The command a user runs to bring a DEM in degrees into the suite projected.
inline constexpr std::string_view kImportDemCommand = "tools/import-dem <raster> <data directory> <DEM ID>";

// True when a coordinate-system text (WKT 1 or 2, as a .prj holds it) is geographic: it names a
// geographic system (GEOGCS, or GEOGCRS or GEODCRS) and no projected one (PROJCS, PROJCRS).
bool wkt_is_geographic(std::string_view wkt);

// A DEM's frame as its header gives it: counts, lower-left corner and cell size.
struct MapFrame {
  std::int64_t ncols = 0;
  std::int64_t nrows = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double cellsize = 0.0;
};
MapFrame map_frame(const GRID_HEADER& header);

// True when a frame can only be in degrees: cells below 0.01 and every corner within -180..180
// east and -90..90 north.
bool frame_looks_like_degrees(const MapFrame& frame);

// The line that refuses the DEM `demFile` in degrees (its .prj `prjFile`).
std::string degrees_refusal_line(std::string_view demFile, std::string_view prjFile);

// Checks the DEM `demFile` with the frame read from its header, before any work: a geographic .prj
// beside it ends the run with the refusal line; without a .prj, a frame in degrees gets one
// WARNING line (once per file in a run). A projected DEM, or one whose .prj names no system this
// check knows, passes silently.
void check_dem_map_units(std::string_view demFile, const MapFrame& frame);
inline void check_dem_map_units(std::string_view demFile, const GRID_HEADER& header) {
  check_dem_map_units(demFile, map_frame(header));
}

}  // namespace kestrand
