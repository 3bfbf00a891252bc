// The settings of the DEM conditioning chain that the set-up reads from a keyword file and the
// flow-direction driver and the flow accumulation read later: channel masks, nodata masks and the
// channel-initiation thresholds. Lengths are metres (the DEM's metre frame), gradients rise over
// run, areas in square metres. Plain values: nothing here reports or fails.
#pragma once

#include <string>

namespace kestrand {

// One CHANNEL MASK line: a polyline shapefile or a float raster (without extension) whose cells
// are dug by up to `dig` + cell size x gradient within `radius` (map units), for channel cells
// whose gradient is at most `maxSlope`; `init` also marks them for channel initiation.
struct CHANNELMASK_TYPE {
  std::string file;
  float dig = 1.0f;
  float radius = 25.0f;
  float maxSlope = 0.1f;
  bool init = false;
};

// One NODATA MASK line: the cells inside (`inside`) or outside the polygons of the shapefile
// `file` whose elevation is below `cutoff` become nodata.
struct NODATAMASK_TYPE {
  bool inside = true;
  float cutoff = 1.0e30f;
  std::string file;
};

// The module-wide settings of the set-up. Every value is cleared (0.0, `useSpecificArea` true) at
// the start of each set-up; the defaults that follow "0.0, then" in the keyword table are applied
// after the whole file is read to settings still exactly 0.0.
struct DEM_SetupSettings {
  bool useSpecificArea = true;  // USE SPECIFIC DRAINAGE AREA
  float areaSlopeLow = 0.0f;    // AREA SLOPE THRESHOLD LOW GRADIENT (required)
  float areaSlopeHigh = 0.0f;   // AREA SLOPE THRESHOLD HIGH GRADIENT (required)
  float slopeExponent = 0.0f;   // SLOPE EXPONENT, default 2.0
  float lowGradLimit = 0.0f;    // LOW GRADIENT UPPER LIMIT, default 0.25
  float highGradLimit = 0.0f;   // HIGH GRADIENT LOWER LIMIT, default 0.4
  float planCurvLow = 0.0f;     // PLAN CURVATURE THRESHOLD LOW GRADIENT
  float planCurvHigh = 0.0f;    // PLAN CURVATURE THRESHOLD HIGH GRADIENT
  float minFlowLength = 0.0f;   // MINIMUM THRESHOLD FLOW LENGTH (m), default 3 x cell size
  float cutLength = 0.0f;       // WENDLOW EXCAVATE LENGTH, default max(50, 5 x cell size)
  float cutDepth = 0.0f;        // WENDLOW EXCAVATE DEPTH, default 5.0
  // Derived by the set-up: highGradLimit - lowGradLimit, and the rise of the least plan curvature
  // per unit of gradient between the two limits (0.0 when the limits are equal).
  float gradRange = 0.0f;
  float planCurvSlope = 0.0f;
};

}  // namespace kestrand
