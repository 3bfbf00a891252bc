#include "variants/sediment/shapefile_extent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "datatable/shapefile_format.h"
#include "platform/file_units.h"
#include "platform/text.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kGetRoutine = "SUBROUTINE GetShapefileExtent in MODULE G";
constexpr const char* kFromRoutine = "FUNCTION ExtentFromShapefile in MODULE Grid_Modul";

// Reads Xmin, Ymin, Xmax, Ymax of name.shp's main header; false after a report.
bool read_box(std::string_view name, ErrorList& errors, const char* routine, ShapeBox& box) {
  const std::string shpName = std::string(trim_right(name)) + ".shp";
  UnitHold unit(shpName);
  BinaryFile file;
  if (!file.open_existing(shpName)) {
    sediment::ReportError(errors, 1, {.routine = routine, .fileName = shpName});
    return false;
  }
  unsigned char bytes[32];
  if (!file.read_at(kShpOffBox, bytes, sizeof bytes)) {
    // A file too short to hold the main header's box.
    sediment::ReportError(errors, 5, {.routine = routine, .fileName = shpName});
    return false;
  }
  box = get_shape_box(bytes);
  return true;
}

// int(v) for the cell offsets: the fraction dropped, within the int range.
double whole(double v) {
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max());
  return std::trunc(std::clamp(v, -kLimit, kLimit));
}

// The corners of the frame of `box` on the DEM's lattice, widened by `buffer` and clipped to the DEM.
void frame_corners(const ShapeBox& box, const GRID_HEADER& dem, std::optional<double> buffer,
                   GRID_HEADER& h) {
  const double cs = dem.cellsize;
  h.xmin = whole((box.xmin - dem.xmin) / cs) * cs + dem.xmin;
  h.ymin = whole((box.ymin - dem.ymin) / cs) * cs + dem.ymin;
  h.xmax = (whole((box.xmax - dem.xmin) / cs) + 1.0) * cs + dem.xmin;
  h.ymax = (whole((box.ymax - dem.ymin) / cs) + 1.0) * cs + dem.ymin;
  if (buffer) {
    h.xmin = std::max(h.xmin - *buffer, dem.xmin);
    h.ymin = std::max(h.ymin - *buffer, dem.ymin);
    h.xmax = std::min(h.xmax + *buffer, dem.xmax);
    h.ymax = std::min(h.ymax + *buffer, dem.ymax);
  }
}

// The cell size and the counts of a frame whose corners are set.
void frame_size(const GRID_HEADER& dem, GRID_HEADER& h) {
  h.cellsize = dem.cellsize;
  h.sized = true;
  h.ncols = static_cast<int>(whole((h.xmax - h.xmin) / h.cellsize)) + 1;
  h.nrows = static_cast<int>(whole((h.ymax - h.ymin) / h.cellsize)) + 1;
}

}  // namespace

void GetShapefileExtent(GRID_HEADER& target, const GRID_HEADER& dem, std::string_view shapefileName,
                        ErrorList& errors, std::optional<double> buffer) {
  if (target.sized) {
    sediment::ReportError(errors, 1000, {.routine = kGetRoutine, .message1 = "Newgrid already exists"});
    return;
  }
  ShapeBox box;
  if (!read_box(shapefileName, errors, kGetRoutine, box)) return;
  frame_corners(box, dem, buffer, target);
  if (target.xmin >= target.xmax || target.ymin >= target.ymax) {
    sediment::ReportError(errors, 1000,
                          {.routine = kGetRoutine,
                           .message1 = "Shapefile does not overlap DEM",
                           .message2 = "Ensure that coordinate systems and datums match"});
    return;
  }
  frame_size(dem, target);
}

GRID_HEADER ExtentFromShapefile(std::string_view shapefileName, const GRID_HEADER& dem, ErrorList& errors,
                                std::optional<double> buffer) {
  GRID_HEADER h;
  ShapeBox box;
  if (!read_box(shapefileName, errors, kFromRoutine, box)) return h;
  frame_corners(box, dem, buffer, h);
  frame_size(dem, h);
  return h;
}

}  // namespace kestrand::sediment
