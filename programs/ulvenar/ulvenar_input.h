// Ulvenar's keyword reader and the completion of its settings: the reach shapefile, the cover and
// soil rasters, the node-builder's parameter directory and extension, the target wing width and the
// largest OFE count, and the DEM names (path, ID, files, length scale, gradient raster). Every
// keyword error stops the run through ReportError with the fatal flag (RunStopped).
#pragma once

#include <cstdint>
#include <string>

#include "dem/dem.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"

namespace kestrand::ulvenar {

// The settings of one run. Texts are kept trimmed; lengths in metres.
struct UlvenarSettings {
  std::string reachShapefile;       // "INPUT SHAPEFILE", without extension
  std::string coverRaster;          // "COVER RASTER", without extension
  std::string soilRaster;           // "SOIL RASTER", without extension
  std::string parameterDirectory;   // "PARAMETER FILE DIRECTORY"
  std::string parameterExtension;   // "PARAMETER FILE EXTENSION"
  std::string valleyParameterFile;  // "VALLEY PARAMETER FILE": read and kept, not used by this program
  float targetWingWidth = 50.0f;    // "TARGET DRAINAGE WING WIDTH"
  std::int32_t maxOfeCount = 0;     // "MAXIMUM NUMBER OF OFE"; 0: not given
  std::string parameterFile;        // built by the completion
  std::string instructionFile;
};

// Reads every keyword line of `inputFile` from its cursor to its end into `settings` and the DEM's
// names (path, ID, file names, reference set, length scale, gradient file). Unknown keywords are
// passed over; named files are checked as their lines are read.
void ReadUlvenarKeywords(INPUTFILETYPE& inputFile, UlvenarSettings& settings, DEM_TYPE& dem,
                         ErrorList& errors);

// After the last line: checks the required settings, resolves the DEM (its header is read), fills
// the default length scale and gradient name, echoes the inputs and builds the names of the
// node-builder's parameter and instruction files.
void CompleteUlvenarSettings(UlvenarSettings& settings, DEM_TYPE& dem, ErrorList& errors, Console& console);

// The default gradient raster name: path, "grad_", the length scale rounded to a whole number
// (halves away from zero, every digit written), "_" and the DEM ID. False when the length scale is
// not a finite number that a whole number can hold.
bool default_gradient_name(const std::string& path, double lengthScale, const std::string& demID,
                           std::string& name);

}  // namespace kestrand::ulvenar
