#include "channel/valley/inflow_window.h"

#include <cmath>
#include <new>

#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kGetInflowRoutine = "GetInflowGrid in ValWidthUtilities";

// The facets below a cell: first neighbour (a side step), second neighbour (a diagonal step), the
// base angle in right angles and the sign of the facet angle.
struct Facet {
  int c1, r1, c2, r2;
  float af, ac;
};
constexpr Facet kFacets[8] = {{0, -1, 1, -1, 0.0f, 1.0f},  {1, 0, 1, -1, 1.0f, -1.0f},
                              {1, 0, 1, 1, 1.0f, 1.0f},    {0, 1, 1, 1, 2.0f, -1.0f},
                              {0, 1, -1, 1, 2.0f, 1.0f},   {-1, 0, -1, 1, 3.0f, -1.0f},
                              {-1, 0, -1, -1, 3.0f, 1.0f}, {0, -1, -1, -1, 4.0f, -1.0f}};

// The D8 code for the direction g (0 to 8) in eighths of a turn clockwise from north.
constexpr std::int16_t kCodeOfTurn[9] = {3, 2, 1, 8, 7, 6, 5, 4, 3};

constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kSqrt2 = 1.4142135f;

// The distance field: the distance from the centre in cells (single precision), 0.1 at the centre.
// The window's values depend only on the offset, so the field is computed where it is read.
float distance_field(int i, int j) {
  if (i == 0 && j == 0) return 0.1f;
  return std::sqrt(static_cast<float>(i * i + j * j));
}

// The D8 code of the steepest descent from window cell (i, j) toward the centre.
std::int16_t steepest_code(int i, int j, int C) {
  const float e0 = distance_field(i, j);
  float best = 0.0f;
  float bestR = 0.0f;
  int bestFacet = -1;
  for (int f = 0; f < 8; ++f) {
    const Facet& k = kFacets[f];
    const int i1 = i + k.c1, j1 = j + k.r1, i2 = i + k.c2, j2 = j + k.r2;
    if (i1 < -C || i1 > C || j1 < -C || j1 > C || i2 < -C || i2 > C || j2 < -C || j2 > C) continue;
    const float e1 = distance_field(i1, j1);
    const float e2 = distance_field(i2, j2);
    float r = 0.0f, s = 0.0f;
    if (e0 > e1) {
      const float s1 = e0 - e1;
      if (e1 > e2) {
        const float s2 = e1 - e2;
        r = std::atan2(s2, s1);
        if (r > kQuarterPi) {
          r = kQuarterPi;
          s = (e0 - e2) / kSqrt2;
        } else {
          s = std::sqrt(s1 * s1 + s2 * s2);
        }
      } else {
        r = 0.0f;
        s = s1;
      }
    } else if (e0 > e2) {
      r = kQuarterPi;
      s = (e0 - e2) / kSqrt2;
    } else {
      continue;
    }
    if (bestFacet < 0 || s > best) {
      best = s;
      bestR = r;
      bestFacet = f;
    }
  }
  if (bestFacet < 0) return 0;  // not met inside a window of distances from its centre
  const float g = (kFacets[bestFacet].af * kHalfPi + kFacets[bestFacet].ac * bestR) / kQuarterPi;
  long turn = std::lround(g);
  if (turn < 0) turn = 0;
  if (turn > 8) turn = 8;
  return kCodeOfTurn[turn];
}

}  // namespace

int inflow_window_half_size(double cellsize) {
  return static_cast<int>(std::trunc(5000.0 / cellsize)) + 1;
}

void GetInflowGrid(const GRID_HEADER& dem, InflowWindow& window, int& status, std::optional<int> radius) {
  status = -1;
  window = InflowWindow();
  const int C = inflow_window_half_size(dem.cellsize);
  const int built = radius && *radius >= 0 && *radius < C ? *radius : C;
  const int n = 2 * built + 1;
  try {
    window.codes.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kGetInflowRoutine, .objectName = "inflow"});
    return;
  }
  window.C = C;
  window.built = built;
  for (int j = -built; j <= built; ++j) {
    std::int16_t* row = window.codes.data() + static_cast<size_t>(j + built) * static_cast<size_t>(n);
    for (int i = -built; i <= built; ++i) row[i + built] = (i == 0 && j == 0) ? 0 : steepest_code(i, j, C);
  }
  status = 0;
}

}  // namespace kestrand
