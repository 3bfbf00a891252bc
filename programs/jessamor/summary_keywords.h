// Jessamor's keyword reader and the checks and console lines that precede the computation: the
// DEM (file, or path and DEM ID), the POLYGON SUMMARY blocks (polygon shapefile and ID field, the
// polygon ID lists, the statistic, the rasters with their fields and tables, the output shapefile
// and join CSV) and APPEND NEW FIELDS. Lists are numbered from 1 where the program shows numbers.
// Every failure stops the run (RunStopped) after its report; nothing is read or written afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"

namespace kestrand::jessamor {

// One raster of the RASTER lines.
struct SUMMARYRASTER_TYPE {
  std::int32_t length = 15;     // width of the output fields and most characters of a table value
  std::int32_t decimals = 5;    // decimal count of the output fields and table values
  std::int32_t firstField = 0;  // table field number of the raster's first output field (set later)
  std::string fileName;         // raster name without extension
  std::string tableName;        // its own CSV table without ".csv"; blank: none
  std::string fieldName;        // output field name, or the stem of the output field names
};

// The settings one run reads from its keyword file.
struct JessamorSettings {
  std::string polygonShapefile;  // without extension
  std::string idFieldName;
  std::vector<std::int32_t> polygonIDs;  // the POLYGON ID LIST entries in the order given
  bool meanFlag = false;
  bool medianFlag = false;
  bool cdfAtFlag = false;
  // With the CDF-at flag the number of proportions in `CDFvalue`; otherwise the number of equal
  // bins of the cumulative distribution; 0: no distribution asked for.
  std::int32_t nbins = 0;
  std::vector<float> CDFvalue;
  bool appendFlag = false;
  std::vector<SUMMARYRASTER_TYPE> rasters;
  bool rasterTableFlag = false;  // some raster names its own CSV table
  std::string outputShapefile;
  bool outputShapefileFlag = false;
  std::string joinCsv;
  bool joinCsvFlag = false;
};

// Reads every keyword line of `inputFile`: the DEM names go into `dem`, the rest into `settings`.
void ReadJessamorKeywords(INPUTFILETYPE& inputFile, DEM_TYPE& dem, JessamorSettings& settings,
                          ErrorList& errors);

// The checks after the keyword file is closed (a statistic asked for, a polygon shapefile named,
// the DEM header read into `dem`), then the run's summary lines on `console`; a negative bin count
// without mean, median or CDF-at stops the run at the statistic line.
void CheckAndSummarise(const JessamorSettings& settings, DEM_TYPE& dem, ErrorList& errors, Console& console);

// A proportion as the console and the tables write it: three decimals, leading blanks dropped.
std::string proportion_text(float p);

}  // namespace kestrand::jessamor
