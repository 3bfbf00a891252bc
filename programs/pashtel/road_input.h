// Pashtel's run settings (`RoadRunoffSettings`) and its keyword reader (`ReadRoadInput`): the DEM
// name, the road, reach and drain-point shapefiles, the road and reach ID fields, the output names
// and switches, the water-bar spacing table and the minimum section length and relief. Lengths are
// metres. Every error ends the run (RunStopped) after its one message line; only a missing grid of
// an earlier run is reported and passed over (the grids are then built anew).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dem/dem.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"

namespace kestrand::pashtel {

// One row of the water-bar spacing table: roads up to `gradient` (relief / length) get a drain at
// least every `spacing` metres.
struct WaterBarRow {
  float gradient = 0.0f;
  float spacing = 0.0f;
};

struct RoadRunoffSettings {
  std::string roadShapefile;
  std::vector<std::string> roadIdFields;
  bool roadIdFieldGiven = false;
  std::string reachShapefile;
  std::string reachIdField;
  std::string drainPointShapefile;
  double searchRadius = 30.0;
  std::string segmentOutput;
  std::string networkOutput;
  std::string drainPointOutput;
  std::string nodeOutput;
  std::string scratchDirectory;
  bool writeSegmentShapefile = true;
  bool writeNodalWings = false;
  bool writeFlowLength = false;
  bool writeMeanSlope = false;
  bool useExistingFiles = false;
  // Absent until a spacing keyword is read; rows in the order of the input lines.
  std::optional<std::vector<WaterBarRow>> waterBarTable;
  double minSegmentLength = 30.0;
  float minSegmentRelief = 0.5f;
};

// File prefixes of the three grids a run builds or reuses.
inline constexpr std::string_view kWingPrefix = "wingI8_";
inline constexpr std::string_view kFlowLengthPrefix = "flowLength_";
inline constexpr std::string_view kMeanSlopePrefix = "flowPathMeanSlope_";

// The DEM path, a prefix and the DEM ID (trimmed): the base name of a run's file.
std::string dem_file_name(const DEM_TYPE& dem, std::string_view prefix);

// Reads the keyword lines of `inputFile` (already loaded) into `settings` and the DEM's path, ID and
// file name. No completion: the defaults and checks after the last line are `CompleteRoadInput`'s.
void ReadRoadKeywords(INPUTFILETYPE& inputFile, RoadRunoffSettings& settings, DEM_TYPE& dem,
                      ErrorList& errors);

// After the keyword lines: resolves the DEM name, supplies the default file names, decides whether
// the grids of an earlier run can be reused, echoes the settings, sets the scratch directory and
// loads the DEM header and elevation grid.
void CompleteRoadInput(RoadRunoffSettings& settings, DEM_TYPE& dem, ErrorList& errors);

// Loads the keyword file `inputFileName`, reads it and completes the settings.
void ReadRoadInput(std::string_view inputFileName, RoadRunoffSettings& settings, DEM_TYPE& dem,
                   ErrorList& errors);

}  // namespace kestrand::pashtel
