/*
 * Spreads one channel node's influence outward over the valley cells and keeps, for each cell, the
 * node with the largest weight so far. SpreadFromNode walks the inflow window backwards from the
 * centre, so each cell is reached along a single route, and a cell that fails a test also cuts off
 * everything behind it. The weights combine a distance kernel with integer_power of the height
 * term. Watershed numbers come through watershed_at, which reads whichever storage
 * compact_watersheds left in place.
 */
#include "channel/valley/radial_spreading.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dem/d8.h"
#include "grid/grid_access.h"

namespace kestrand {

std::int32_t ValleyWidthRun::watershed_at(int c, int r) const {
  if (!wsCells.empty())
    return wsBase +
           static_cast<std::int32_t>(wsCells[static_cast<size_t>(r - 1) * static_cast<size_t>(wsGrid.ncols) +
                                             static_cast<size_t>(c - 1)]);
  if (!wsGrid.onDisk) return wsGrid.val(c, r);
  return ExtractI4ValueColRow(wsGrid, c, r);
}

// Replaces the 32-bit watershed grid by 16-bit offsets from its smallest value. False means the
// grid was left as it was, not that the run failed. With values from -1 to 65534 the span is
// 65535, which still fits; the base is -1 and watershed 0 is stored as 1.
bool ValleyWidthRun::compact_watersheds(const std::vector<std::int64_t>& roots, std::int64_t kept) {
  I4GRID_TYPE& g = wsGrid;
  if (g.onDisk || !g.exists() || g.cells.empty()) return false;
  const auto [lo, hi] = std::minmax_element(g.cells.begin(), g.cells.end());
  if (static_cast<std::int64_t>(*hi) - static_cast<std::int64_t>(*lo) > 65535) return false;
  const std::int32_t base = *lo;
  const std::int64_t leading =
      std::min<std::int64_t>(std::max<std::int64_t>(kept, 0), static_cast<std::int64_t>(roots.size()));
  std::vector<std::int32_t> rootIDs;
  std::vector<std::uint16_t> cells;
  try {
    rootIDs.resize(static_cast<size_t>(leading));
    cells.resize(g.cells.size());
  } catch (const std::bad_alloc&) {
    return false;  // the grid serves as it is
  }
  // The root watersheds must be read now, because the lookup needs the grid cells that are
  // released below.
  for (std::int64_t c = 1; c <= leading; ++c) {
    const std::int64_t root = roots[static_cast<size_t>(c - 1)];
    rootIDs[static_cast<size_t>(c - 1)] = ExtractI4ValueXY(g, list.GetNodeDEMX(root), list.GetNodeDEMY(root));
  }
  for (size_t i = 0; i < cells.size(); ++i)
    cells[i] = static_cast<std::uint16_t>(static_cast<std::int64_t>(g.cells[i]) - base);
  wsBase = base;
  wsCells = std::move(cells);
  rootWatershed = std::move(rootIDs);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  CellVector<std::int32_t>().swap(g.cells);
  return true;
}

// Squares the base once per bit of the exponent: 0.5 to the power 3 multiplies 0.5 by 0.25 for
// 0.125. An exponent of 0 gives 1 for every x. The exponent is widened before negation so that the
// smallest 32-bit value does not overflow.
float integer_power(float x, std::int32_t n) {
  const bool invert = n < 0;
  std::int64_t e = n < 0 ? -static_cast<std::int64_t>(n) : n;
  float result = 1.0f;
  float base = x;
  while (e > 0) {
    if (e & 1) result *= base;
    base *= base;
    e >>= 1;
  }
  return invert ? 1.0f / result : result;
}

void SpreadFromNode(ValleyWidthRun& run, std::int64_t n) {
  const CHANNELNODELIST_TYPE& list = run.list;
  const int col0 = list.GetNodeCol(n);
  const int row0 = list.GetNodeRow(n);
  const std::int32_t channel = list.GetNodeChannelID(n);
  const float nodata = run.nodata;
  const float zRef = run.zRef;
  const float hMax = run.hMax;
  const float radius = run.searchRadius;
  // Offsets the kernels and the inflow window both hold; the search radius lies within them.
  const int reach = std::min(run.distKernel.K, run.inflow.built);

  // The node's own cell.
  run.nodeWeight.at(0, 0) = run.weight.at(0, 0);
  run.written.emplace_back(0, 0);
  if (run.whichID.contains(col0, row0)) run.whichID.at(col0, row0) = static_cast<std::int32_t>(n);

  std::vector<SpreadStep>& stack = run.stack;
  stack.clear();
  stack.push_back({0, 0, 0.0f});
  while (!stack.empty()) {
    const SpreadStep s = stack.back();
    stack.pop_back();
    const int di = s.di, dj = s.dj;
    float t = s.t;
    if (di != 0 || dj != 0) {
      const int c = col0 + di, r = row0 + dj;
      const float v = run.elev[static_cast<size_t>(run.flat(c, r))];
      if (v <= nodata) continue;
      const float rise = std::fabs(v - zRef);
      // t carries the largest departure from zRef along the route, so lower ground behind a ridge
      // keeps the ridge's penalty. With hMax 4 and departures 1, 3, 2, the last cell has l = 0.75
      // and, for an exponent of 2, a factor of 0.0625.
      if (rise > t) t = rise;
      const float l = t / hMax;
      if (l >= 1.0f) continue;
      const float w = integer_power(1.0f - l, run.par.awe) * run.weight.at(di, dj);
      run.nodeWeight.at(di, dj) = w;
      run.written.emplace_back(di, dj);
      float& best = run.wmax.at(c, r);
      // On equal weights the node that came first keeps the cell.
      if (w > best) {
        best = w;
        run.whichID.at(c, r) = static_cast<std::int32_t>(n);
      }
    }
    const bool farFromNode = di > 5 || di < -5 || dj > 5 || dj < -5;
    for (int d = 1; d <= 8; ++d) {
      const int ni = di + kD8ColStep[static_cast<size_t>(d)], nj = dj + kD8RowStep[static_cast<size_t>(d)];
      // The tests are pure, so their order does not show; the one that turns away most
      // neighbours (only the cells whose way to the centre leads through this one) comes first.
      if (ni < -reach || ni > reach || nj < -reach || nj > reach) continue;
      // A neighbour is entered only if its code points back to this cell. Having one code, it has
      // one parent, so no visited marks are needed.
      if (run.inflow.at(ni, nj) != kD8Opposite[static_cast<size_t>(d)]) continue;
      const float dist = run.distKernel.at(ni, nj);
      if (dist > radius) continue;
      const int c = col0 + ni, r = row0 + nj;
      // Must precede the flat index, which is used to read the per-cell arrays.
      if (c < run.nodeColMin || c > run.nodeColMax || r < run.nodeRowMin || r > run.nodeRowMax) continue;
      const std::int64_t k = run.flat(c, r);
      // A cell whose distTochan is 10 is accepted only up to 30 from this node, leaving it to
      // nearer nodes beyond that.
      if (dist > 3.0f * run.distTochan[static_cast<size_t>(k)]) continue;
      const float v = run.elev[static_cast<size_t>(k)];
      if (std::isnan(v) || v <= nodata) continue;
      // The distance test looks at the cell being left: a step from offset 5 to 6 may enter a
      // marked cell, a step from 6 may not.
      if (farFromNode && run.marked[static_cast<size_t>(k)]) continue;
      if (run.watershed_at(c, r) != run.watershed) continue;
      const std::int64_t F = run.closestNode[static_cast<size_t>(k)];
      if (list.GetNodeChannelID(F) != channel) continue;
      if (std::fabs(v - run.fit_of(F)) > hMax) continue;
      if (std::fabs(v - zRef) > hMax) continue;
      stack.push_back({ni, nj, t});
    }
  }
}

}  // namespace kestrand
