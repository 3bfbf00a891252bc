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

// The distances from the centre of the window cells around (i, j): row offset j - 1, j and j + 1
// (`rows` 0, 1, 2), each from column offset i - 1 to i + 1 (index 0 to 2), as distance_field gives
// them.
struct Around {
  const float* rows[3];
  float at(int di, int dj) const { return rows[dj + 1][di + 1]; }
};

// The D8 code of the steepest descent from window cell (i, j) toward the centre, from the distances
// around it; `inside` when every neighbour lies inside the window (no offset beyond C).
std::int16_t steepest_code(int i, int j, int C, const Around& e, bool inside) {
  const float e0 = e.at(0, 0);
  float best = 0.0f;
  float bestR = 0.0f;
  int bestFacet = -1;
  for (int f = 0; f < 8; ++f) {
    const Facet& k = kFacets[f];
    if (!inside) {
      const int i1 = i + k.c1, j1 = j + k.r1, i2 = i + k.c2, j2 = j + k.r2;
      if (i1 < -C || i1 > C || j1 < -C || j1 > C || i2 < -C || i2 > C || j2 < -C || j2 > C) continue;
    }
    const float e1 = e.at(k.c1, k.r1);
    const float e2 = e.at(k.c2, k.r2);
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

std::int16_t inflow_window_code(int i, int j, int C) {
  if (i == 0 && j == 0) return 0;
  float rows[3][3];
  for (int dj = -1; dj <= 1; ++dj)
    for (int di = -1; di <= 1; ++di) rows[dj + 1][di + 1] = distance_field(i + di, j + dj);
  return steepest_code(i, j, C, Around{{rows[0], rows[1], rows[2]}}, false);
}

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
  // The distances of three window rows (offsets j - 1 .. j + 1), from column offset -built - 1 to
  // built + 1, each computed once rather than for every facet of every cell around it.
  std::vector<float> distances;
  try {
    distances.resize(3 * static_cast<size_t>(n + 2));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kGetInflowRoutine, .objectName = "inflow"});
    window = InflowWindow();
    return;
  }
  const auto distance_row = [&](int j) {
    return distances.data() + static_cast<size_t>(((j % 3) + 3) % 3) * static_cast<size_t>(n + 2);
  };
  const auto fill_row = [&](int j) {
    float* d = distance_row(j);
    for (int i = -built - 1; i <= built + 1; ++i) d[i + built + 1] = distance_field(i, j);
  };
  fill_row(-built - 1);
  fill_row(-built);
  for (int j = -built; j <= built; ++j) {
    fill_row(j + 1);
    const float* up = distance_row(j - 1) + 1;
    const float* mid = distance_row(j) + 1;
    const float* down = distance_row(j + 1) + 1;
    std::int16_t* row = window.codes.data() + static_cast<size_t>(j + built) * static_cast<size_t>(n);
    const bool rowInside = j > -C && j < C;
    for (int i = -built; i <= built; ++i) {
      if (i == 0 && j == 0) {
        row[i + built] = 0;
        continue;
      }
      const size_t at = static_cast<size_t>(i + built);
      const Around around{{up + at - 1, mid + at - 1, down + at - 1}};
      row[i + built] = steepest_code(i, j, C, around, rowInside && i > -C && i < C);
    }
  }
  status = 0;
}

}  // namespace kestrand
