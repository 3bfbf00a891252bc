// Halbrune's keyword reader: `ReadYieldInput` fills the run's settings (fire-probability inputs,
// recovery windows, one yield-quantile table per severity level, the wing identification, the
// reference frame, the output quantiles and names) from the loaded input file, checks that the
// files named exist and writes the settings summary. Severity levels are numbered 1..n (level 0,
// unburned, only for the tables); every failure stops the run (RunStopped) after its report.
#pragma once

#include <string>
#include <vector>

#include "grid/grid.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "variants/sediment/error_report.h"

namespace kestrand::halbrune {

// One flame-height probability raster of the FLAME HEIGHT RASTER LIST.
struct FLAMEHEIGHTRASTER_TYPE {
  float flameHeight = 0.0f;  // 9999.0 for an open upper class (">")
  std::string file;          // without extension
};

// The settings one run works from. Arrays numbered 1..n in the keyword file are held 0-based
// (entry k at [k - 1]); `WEPPoutFile` is indexed by level 0..n directly.
struct YieldSettings {
  std::string annualFireProbFile;
  std::vector<FLAMEHEIGHTRASTER_TYPE> flameHeightGrid;
  bool flameHeightListRead = false;
  int nSeverity = 0;
  std::vector<float> flameHeightBound;    // ascending; empty unless FLAME HEIGHT SEVERITY LIST
  std::vector<R4GRID_TYPE> severityProb;  // read here only from a severity raster list
  // The raster whose frame each severity grid has: its list entry, or the annual raster.
  std::vector<std::string> severityProbFile;
  bool severityRasterListRead = false;
  std::vector<float> recoveryWindow;     // empty unless RECOVERY WINDOW LIST
  std::vector<std::string> WEPPoutFile;  // levels 0..n; empty unless INPUT WEPP CSV LIST
  std::string wingIDRasterFile;
  std::string wingPolygonFile;
  std::string wingIDField;
  bool overwriteFlag = false;
  bool writeWingShapefile = false;
  bool appendFlag = false;
  GRID_HEADER referenceHeader;
  bool referenceRead = false;
  std::vector<double> outQuant;  // fractions
  std::string outWingCsvFile;
  std::string outWingShapefile;
  std::string outReachCsvFile;
  std::vector<std::string> outSeverityProbFile;  // levels 1..n, blank: not written
};

void ReadYieldInput(INPUTFILETYPE& inputFile, YieldSettings& settings, ErrorList& errors, Console& console);

}  // namespace kestrand::halbrune
