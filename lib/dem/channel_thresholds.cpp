// The threshold stage: the threshold of one cell, the coefficient files read a row at a time, the
// stage's pass over the grid and the no-initiation polygons burnt into it (see channel_thresholds.h).
#include "dem/channel_thresholds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/accumulation_reports.h"
#include "dem/dem.h"
#include "dem/flow_accumulation.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/endian.h"
#include "platform/text.h"

namespace kestrand {

// The mark is applied last, on top of the gradient rule, so a forced mark replaces even a
// threshold the cell earned itself. Only the negative-gradient return comes before it.
float channel_threshold(const ThresholdParams& p, float S, float P, float a, float b, int m, bool useMask,
                        const InitMarkRule& rule) {
  if (S < 0.0f) return 0.0f;
  float least = 0.0f;
  if (S <= p.sLow) {
    least = p.pLow;
  } else if (S < p.sHigh) {
    least = p.pLow + (S - p.sLow) * p.g;
  } else {
    least = p.pHigh;
  }
  // S is zeroed rather than returning 0, so a marked cell with too little curvature still reaches
  // the mark rule below.
  if (P < least) S = 0.0f;
  // The coefficient interpolated between a at sLow and b at sHigh, over S^n.
  auto between = [&](float s) {
    // With sLow 0.25, sHigh 0.4, a = 100 and b = 200, s = 0.325 gives (40 - 50 + 32.5) / 0.15 =
    // 150 before the division by s^n. At the limits it yields a and b, so the threshold has no
    // jump there. When sLow equals sHigh no gradient lies between them, and dS = 0 is never
    // divided by.
    return ((p.sHigh * a - p.sLow * b + s * (b - a)) / p.dS) / std::pow(s, p.n);
  };
  float T = 0.0f;
  if (S >= p.sHigh) {
    T = b / std::pow(S, p.n);
  } else if (S > p.sLow) {
    T = between(S);
  } else if (S > p.sMin) {
    T = a / std::pow(S, p.n);
  }
  if (useMask) {
    if (m == rule.forced) {
      T = rule.forcedValue;
    } else if (m >= 1 && T == 0.0f) {
      float t = 0.0f;
      if (S >= p.sHigh) {
        t = b / std::pow(S, p.n);
      } else if (S > p.sLow) {
        t = between(S);
      } else {
        // S may be 0 here, so sMin stands in as the divisor's base; the very large quotient that
        // follows is cut to the cap.
        t = a / std::pow(std::max(p.sMin, S), p.n);
      }
      T = std::min(rule.cap, t);
    }
  }
  return T;
}

namespace flow_accumulation {

bool CoefficientFile::open(const std::string& fileName, const GRID_HEADER& frame) {
  name = fileName;
  if (!file.open_existing(name)) {
    report_now(1, {.routine = kAccumulateRoutine, .fileName = name});
    return false;
  }
  // The 64-bit factor comes first so the whole product is 64-bit: 30000 by 30000 cells need 3.6e9
  // bytes, beyond a 32-bit int.
  const std::int64_t want = std::int64_t{4} * frame.ncols * frame.nrows;
  if (file.size() != want) {
    report_now(3, {.routine = kAccumulateRoutine, .fileName = name});
    return false;
  }
  // This buffer's length is the row length read_row works from, so open must succeed first.
  bytes.resize(static_cast<size_t>(frame.ncols) * 4);
  return true;
}
bool CoefficientFile::read_row(int r, std::vector<float>& out) {
  const size_t n = bytes.size() / 4;
  // Row 3 of a 500-column file starts at byte 2 * 2000 = 4000.
  if (!file.read_at(static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(bytes.size()), bytes.data(),
                    bytes.size())) {
    report_now(3, {.routine = kAccumulateRoutine, .fileName = name});
    return false;
  }
  out.resize(n);
  get_le_array(bytes.data(), out.data(), n);
  return true;
}

bool threshold_stage(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, CoefficientFile* rhoLow, CoefficientFile* rhoHigh,
                     DEM_ModuleState& st, const AccumulationDialect& dialect) {
  const DEM_SetupSettings& s = st.settings;
  ThresholdParams p;
  p.n = s.slopeExponent;
  p.sLow = s.lowGradLimit;
  p.sHigh = s.highGradLimit;
  p.pLow = s.planCurvLow;
  p.pHigh = s.planCurvHigh;
  p.dS = s.gradRange;
  p.g = s.planCurvSlope;
  // This is the gradient at which areaSlopeHigh / S^n would reach the largest 32-bit float. It
  // comes from the setting even when coefficient files supply the cell values.
  p.sMin = std::pow(s.areaSlopeHigh / 3.4028235e38f, 1.0f / p.n);
  const bool useMask = st.useInitMask;
  const bool specific = s.useSpecificArea;
  const float cellsize = static_cast<float>(dem.cellsize);
  const float cellArea = static_cast<float>(dem.cellsize * dem.cellsize);
  const size_t ncols = static_cast<size_t>(dem.ncols);
  // Without coefficient files, low and high keep these uniform values for every row.
  std::vector<float> slope, plan, low(ncols, s.areaSlopeLow), high(ncols, s.areaSlopeHigh), bcon, line(ncols);
  for (int r = 1; r <= dem.nrows; ++r) {
    ExtractR4Row(dem.plan, r, plan);
    if (dem.plan.status != 0) {
      report("getRow failed for plan");
      return false;
    }
    ExtractR4Row(dem.grad, r, slope);
    if (dem.grad.status != 0) {
      report("getRow failed for slope");
      return false;
    }
    // rhoHigh is used whenever rhoLow is given, so callers pass both or neither.
    if (rhoLow != nullptr && (!rhoLow->read_row(r, low) || !rhoHigh->read_row(r, high))) return false;
    if (specific) ExtractR4Row(dem.bcon, r, bcon);
    for (size_t c = 0; c < ncols; ++c) {
      const int m = useMask ? ExtractI1ValueColRow(st.initMask, static_cast<int>(c) + 1, r) : 0;
      float T = channel_threshold(p, slope[c], plan[c], low[c], high[c], m, useMask, dialect.markRule);
      if (dialect.keepSmallThresholds && !(T > 1.0f)) {
        // Forced initiation (1.0) and thresholds of at most one cell stay as they are.
      } else if (specific) {
        // A bcon of 0 or less counts as 1. For example, T = 500 with bcon 12 and cellsize 10
        // becomes 600 cells.
        const float b = bcon[c] <= 0.0f ? 1.0f : bcon[c];
        T = b * T / cellsize;
      } else {
        // The same T = 500 on 10 m cells becomes 500 / 100 = 5 cells.
        T = T / cellArea;
      }
      line[c] = T;
    }
    SetR4row(checkGrid, r, line);
  }
  return true;
}

// Files are applied in turn, so when one fails the zeros burnt from earlier files stay in
// checkGrid. An empty list changes nothing and succeeds.
bool no_initiation_stage(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, const std::vector<std::string>& files) {
  std::vector<std::int32_t> mask;
  std::vector<float> line;
  for (const std::string& file : files) {
    const std::string name(trim_right(file));
    POLYVECTORTYPE poly;
    ReadPolygonShapefile(poly, name);
    if (poly.status != 0) {
      poly.DestroyPolyVector();
      report("Error reading noinit shapefile " + name);
      return false;
    }
    I4GRID_TYPE raster;
    RasterizePoly(poly, raster, 1, std::nullopt, std::nullopt, &dem);
    // The polygons are released before the raster's status is tested, so both outcomes free them.
    poly.DestroyPolyVector();
    if (raster.status != 0) {
      if (raster.sized) DestroyGrid(raster);
      report("Error rasterizing noinit poly");
      return false;
    }
    for (int r = 1; r <= checkGrid.nrows; ++r) {
      ExtractI4Row(raster, r, mask);
      ExtractR4Row(checkGrid, r, line);
      // The mask is indexed by checkGrid's columns, which therefore has to share the DEM frame the
      // raster was made on.
      for (size_t c = 0; c < line.size(); ++c)
        if (mask[c] >= 1) line[c] = 0.0f;
      SetR4row(checkGrid, r, line);
    }
    DestroyGrid(raster);
  }
  return true;
}

}  // namespace flow_accumulation

}  // namespace kestrand
