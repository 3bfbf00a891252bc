/*
 * Drains depressions in place, either by cutting a path out of them or by raising them to a level.
 * Both routines use the sign of an elevation as state, negative for drained and positive for not.
 * The cutting walk also borrows the positive sign to mark the path it is on, and leaves the path
 * cells negative when it ends. The fill spreads through positive cells below the level, so drained
 * cells bound it.
 */
#include "variants/oldclass/depression_cuts.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "dem/d8.h"
#include "dem/region_paint.h"

namespace kestrand::oldclass {

namespace {

constexpr const char* kExcavateRoutine =
    "SUBROUTINE excavate, CONTAINED in SUBROUTINE Flood in MODULE DEM_class";
constexpr const char* kFill2Routine = "Fill2 in DEM_module";

// The step factor of direction k of the order S, SW, W, NW, N, NE, E, SE (1..8).
inline float step_factor(int k) {
  return kSouthFirstDistance[static_cast<size_t>(k)];
}

}  // namespace

void excavate(DEM_TYPE& dem, ErrorList& floodErrors, int col, int row, int stepIndex, float maxLength,
              float maxDepth, float& level, int& cutCount) {
  const float zA = std::fabs(dem.elevationColRow(col, row));
  // Nothing has been written yet, so this refusal leaves the grid as it was.
  if (zA - level > maxDepth) {
    level = -1.0f;
    return;
  }
  const float cells = maxLength / static_cast<float>(dem.cellsize);
  const long capacity =
      std::max(1L, std::isfinite(cells) && std::fabs(cells) < 1.0e9f ? std::lround(cells) : 1L);
  std::vector<CellPos> path;
  try {
    path.reserve(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    ReportError(floodErrors, 200, {.routine = kExcavateRoutine, .message = "chold, rhold", .print = false});
    return;
  }
  R4GRID_TYPE& elev = dem.elev;
  path.push_back({col, row});
  elev.SetR4Cell(col, row, zA);

  // The step from the depression cell into the spill cell counts in the length.
  float length = static_cast<float>(dem.cellsize) * (stepIndex == 2 ? 1.4142135f : 1.0f);
  bool refused = false;
  int c = col;
  int r = row;
  while (c > 1 && c < dem.ncols && r > 1 && r < dem.nrows) {
    float best = -1.0e30f;
    int choice = 0;
    for (int k = 1; k <= 8; ++k) {
      const int nc = c + kSouthFirstColStep[static_cast<size_t>(k)];
      const int nr = r + kSouthFirstRowStep[static_cast<size_t>(k)];
      if (nc == col && nr == row) continue;
      const float v = dem.elevationColRow(nc, nr);
      // Among negative values the largest has the least magnitude, so -9 beats -12. Cells already
      // on the path are positive and fail the test, which keeps the walk from turning back on
      // itself.
      if (v < 0.0f && v >= best) {
        best = v;
        choice = k;
      }
    }
    if (choice == 0) {
      refused = true;
      break;
    }
    const float u = std::fabs(best);
    if (u - level > maxDepth) {
      refused = true;
      break;
    }
    length += static_cast<float>(dem.cellsize) * step_factor(choice);
    if (length > maxLength) {
      refused = true;
      break;
    }
    c += kSouthFirstColStep[static_cast<size_t>(choice)];
    r += kSouthFirstRowStep[static_cast<size_t>(choice)];
    path.push_back({c, r});
    elev.SetR4Cell(c, r, u);
    if (level >= u) break;
  }
  // A refused path skips the cut below, since level is no longer positive, but its cells still get
  // their negative signs back.
  if (refused) level = -1.0f;

  for (const CellPos& p : path) elev.SetR4Cell(p.col, p.row, -std::fabs(dem.elevationColRow(p.col, p.row)));
  if (level > 0.0f) {
    // Values are negative here, so max keeps the lower ground: with level 5 a cell at -7 becomes
    // -5 and one at -4 stays.
    for (const CellPos& p : path)
      elev.SetR4Cell(p.col, p.row, std::max(-level, dem.elevationColRow(p.col, p.row)));
    cutCount += static_cast<int>(path.size());
  }
}

void Fill2(DEM_TYPE& dem, int col, int row, float level, int& filledCount) {
  struct Member {
    DEM_TYPE& dem;
    float level;
    int& count;
    void start(int c, int r) { dem.elev.SetR4Cell(c, r, level); }
    int front(int, int) const { return 0; }
    bool join(int c, int r, int) {
      const float z = dem.elevationColRow(c, r);
      // A raised cell equals level and fails this test, so none is counted twice and the fill
      // comes to an end.
      if (!(z > 0.0f && z < level)) return false;
      ++count;
      dem.elev.SetR4Cell(c, r, level);
      return true;
    }
  } m{dem, level, filledCount};
  PaintQueue queue;
  if (!paint_region(queue, m, kSouthFirstOrder, PaintBounds::clamp, dem.ncols, dem.nrows, col, row))
    report_now(200, {.routine = kFill2Routine, .message = "holdEdge in fill2"});
}

}  // namespace kestrand::oldclass
