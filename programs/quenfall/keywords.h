// Quenfall's run settings and its keyword reader: data path, DEM ID, road shapefile and its ID field,
// the output CSV and shapefile names, and the list of grids to sample (file, type, output field,
// length, decimal count), read from the keyword input file. Keywords match exactly (case matters,
// trailing blanks ignored). Every failure is fatal: one message line through the run's error list,
// which ends the run (RunStopped).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputfile/error_list.h"
#include "inputfile/input_file.h"

namespace kestrand::quenfall {

// One grid line. `type` holds up to 4 characters ("I4" and "R4" are sampled).
struct GridEntry {
  std::string file;
  std::string type = "    ";
  std::string field;
  std::int32_t length = 12;
  std::int32_t decCnt = 3;
};

struct QuenfallSettings {
  std::string dataPath;
  std::string demID;
  std::string roadShapefile;
  std::string idField = "SegmentID";
  std::string csvName;
  std::string shapefileName;
  std::vector<GridEntry> grids;
};

// Walks the file's lines into `settings`, closes the file and makes the checks that follow the
// loop. Grid lines are checked as they are read.
void ReadQuenfallKeywords(INPUTFILETYPE& inputFile, QuenfallSettings& settings, ErrorList& errors);

}  // namespace kestrand::quenfall
