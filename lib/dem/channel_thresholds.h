// The threshold stage of the accumulation: the area threshold at which a channel starts in each
// cell, from its gradient, plan curvature and initiation mark (`channel_threshold`), with the
// optional per-cell coefficient files and the no-initiation polygons. Areas in square metres per
// unit of the scaling before they become cells; columns and rows 1-based, row 1 northern. Failures
// of the stage's steps are reported at once under "AccumulateFlow in DEM_Modul".
#pragma once

#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/file_units.h"

namespace kestrand {

class DEM_TYPE;
struct DEM_ModuleState;
struct AccumulationDialect;

// The channel-initiation settings of the threshold stage (from the set-up's settings).
struct ThresholdParams {
  float n = 2.0f;      // slope exponent
  float sLow = 0.25f;  // gradient up to which the low coefficient applies
  float sHigh = 0.4f;  // gradient from which the high coefficient applies
  float pLow = 0.0f;   // least plan curvature at gradients up to sLow
  float pHigh = 0.0f;  // least plan curvature at gradients from sHigh
  float dS = 0.15f;    // sHigh - sLow
  float g = 0.0f;      // (pHigh - pLow) / dS (0 when dS is 0)
  float sMin = 0.0f;   // (rhoHigh / 3.4028235e38)^(1/n): the least gradient given a threshold
};

// How the initiation marks act on the threshold: a cell marked `forced` takes `forcedValue`; a
// cell with another positive mark and no threshold of its own takes at most `cap`. The defaults are
// the shared rule (water-body centre lines 2); the road-runoff build forces its points' mark 3 to 1.
struct InitMarkRule {
  int forced = 2;
  float forcedValue = 500.0f;
  float cap = 500.0f;
};

// The area threshold (square metres per unit of the scaling, before it is turned into cells) of one
// cell of gradient S, plan curvature P, area-slope coefficients a (low) and b (high) and initiation
// mark m (0 none, 1 channel mask, 2 water-body centre line; ignored when `useMask` is false):
// a / S^n up to sLow, b / S^n from sHigh (both limits included), the coefficient interpolated
// between; 0 for a negative gradient, a gradient at most sMin, or a plan curvature below the least
// one for the gradient (the cell's gradient then counts as 0). With the default rule mark 2 gives
// 500 and mark 1 gives a cell without a threshold min(500, a / max(sMin, S)^n) (or the high and
// interpolated forms). A negative gradient gives 0 whatever the mark.
float channel_threshold(const ThresholdParams& p, float S, float P, float a, float b, int m, bool useMask,
                        const InitMarkRule& rule = {});

namespace flow_accumulation {

// A raw threshold-coefficient file: rows of ncols little-endian real32, checked for its size.
struct CoefficientFile {
  BinaryFile file;
  std::string name;
  std::vector<unsigned char> bytes;
  // Opens `fileName` (code 1 when it cannot, 3 when its size is not the frame's); false after the
  // report.
  bool open(const std::string& fileName, const GRID_HEADER& frame);
  // Row `r` (1-based) into `out`; false after the report (code 3).
  bool read_row(int r, std::vector<float>& out);
};

// The threshold stage: `checkGrid` row by row. False after a report.
bool threshold_stage(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, CoefficientFile* rhoLow, CoefficientFile* rhoHigh,
                     DEM_ModuleState& st, const AccumulationDialect& dialect);

// The no-initiation polygons: `checkGrid` becomes 0 in the cells of each file's polygons, one file
// at a time (read, burnt on the DEM frame, applied row by row). False after a report.
bool no_initiation_stage(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, const std::vector<std::string>& files);

}  // namespace flow_accumulation

}  // namespace kestrand
