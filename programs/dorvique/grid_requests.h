// Dorvique's keyword reader: the grid requests (one per BUILD GRID line, in input-file order), the
// run settings they set (length scale, build flags, GEP limits, mask value, reach shapefile) and
// the DEM's names. Every keyword error is fatal: it goes through ReportError with the fatal flag,
// which writes the message and throws RunStopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"

namespace kestrand::dorvique {

// The stored grid names.
inline constexpr const char* kGEP = "GEP";
inline constexpr const char* kWings = "WINGS";
inline constexpr const char* kSlope = "SLOPE";
inline constexpr const char* kPlanCurv = "PLANCURV";
inline constexpr const char* kProfCurv = "PROFCURV";
inline constexpr const char* kBcontour = "Bcontour";
inline constexpr const char* kPIN = "PIN";
inline constexpr const char* kD8 = "D8";
inline constexpr const char* kMask = "MASK";

// One grid request. `name` stays blank when the input file's grid name is not recognised;
// `given` keeps the name as the input file gave it, so a request that is not made can be named.
struct GRIDREQUEST_TYPE {
  std::string name;
  std::string outputFile;
  bool byReach = true;
  std::string given;
};

// The run settings; the build flags only ever go from false to true.
struct DorviqueSettings {
  float lengthScale = 0.0f;  // 0: not set
  bool gradient = false;
  bool planCurvature = false;
  bool profileCurvature = false;
  bool bcontour = false;
  bool pin = false;
  bool gep = false;
  bool channelNodeMask = false;
  bool flowAngle = false;
  std::int32_t maskValue = 0;
  float minSlope = 0.0f;
  float maxValue = 3.4028235e38f;
  std::string reachShapefile;

  // True when the surface-metric pass has anything to compute.
  bool needsSurfaceMetrics() const {
    return gradient || planCurvature || profileCurvature || bcontour || pin || gep;
  }
};

// Reads every keyword line of `inputFile` from its current line to its end: the DEM's path, ID and
// file name into `dem`, one request per block line into `requests`, and the settings.
void ReadDorviqueKeywords(INPUTFILETYPE& inputFile, DEM_TYPE& dem, std::vector<GRIDREQUEST_TYPE>& requests,
                          DorviqueSettings& settings, ErrorList& errors);

}  // namespace kestrand::dorvique
