// The watershed program's run state and its keyword reader (`GetInput`): the DEM's names, the
// reach shapefile, the output raster name, the pour-point mode and list with their basin
// identifiers, then the pour points' locations, drainage areas and painting order (pour_points.h).
// Pour points are numbered from 1 in input-file order; arrays hold pour point k at index k - 1.
// Every failure is fatal: ReportError with the fatal flag writes the lines and throws RunStopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "grid/grid.h"
#include "inputfile/error_list.h"

namespace kestrand::watershed {

// What one run holds from the keyword reader to the end.
struct WatershedState {
  DEM_TYPE dem;
  I4GRID_TYPE basinGrid;
  std::int32_t pourPointCount = 0;
  std::vector<std::int32_t> basinID;
  std::vector<double> X;
  std::vector<double> Y;
  // Pour-point numbers (1-based) in ascending order of drainage area, equal areas in input order.
  std::vector<std::int32_t> iorder;
  std::string basinGridFile;
  bool pourPointsByReach = false;
  ErrorList errors;
};

// Reads the input file `path`, checks what the run needs, resolves the DEM, writes the summary
// and prepares the pour points. Returns only when every pour point has its place in `iorder`.
void GetInput(const std::string& path, WatershedState& state);

// Ends the run with "Unable to allocate memory for object" and the array's name.
[[noreturn]] void stop_allocation(ErrorList& errors, const std::string& object);

}  // namespace kestrand::watershed
