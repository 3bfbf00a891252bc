// Wing painting walks up the D8 flow paths from each side neighbour of a channel cell with an
// explicit list of cells waiting to be expanded (no recursion: a flow path as long as the grid
// cannot overflow the call stack). A cell is taken only while its wing cell is 0, and each cell
// drains to one cell, so every cell is painted at most once and the painted values, distances and
// bounds do not depend on the order of the visit.
#include "channel/inflow/wings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "channel/inflow/upslope_front.h"
#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "Wings in ChannelNode_Module";
constexpr std::string_view kWingChanFile = "wingchan";
constexpr std::string_view kWingChanText = "wingChan";

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

void widen(WingExtent* e, int c, int r) {
  if (e == nullptr) return;
  e->minCol = std::min(e->minCol, c);
  e->maxCol = std::max(e->maxCol, c);
  e->minRow = std::min(e->minRow, r);
  e->maxRow = std::max(e->maxRow, r);
}

// Cells of grids that all live in memory on one frame, read and written in their arrays.
struct MemoryCells {
  const std::int32_t* d8;
  std::int64_t* wing;
  float* flow;        // nullptr: no flow-distance grid
  float* slope;       // nullptr: no slope grid
  const float* elev;  // read only with `slope`
  WingExtent* extent;
  std::int32_t code(std::int64_t i, int, int) const { return d8[i]; }
  std::int64_t mark_at(std::int64_t i, int, int) const { return wing[i]; }
  bool paint(std::int64_t i, int c, int r, std::int64_t value, float distance, float channelElev) {
    wing[i] = value;
    widen(extent, c, r);
    if (flow != nullptr) flow[i] = distance;
    if (slope != nullptr) slope[i] = (elev[i] - channelElev) / distance;
    return true;
  }
};

// Cells of grids of which one at least lives in a scratch file (or off the D8 layer's frame):
// through the grid services, which report their own failures.
struct ServiceCells {
  const I4GRID_TYPE& d8;
  I8GRID_TYPE& wing;
  R4GRID_TYPE* flow;
  R4GRID_TYPE* slope;
  const R4GRID_TYPE& elev;
  WingExtent* extent;
  std::int32_t code(std::int64_t, int c, int r) const { return ExtractI4ValueColRow(d8, c, r); }
  std::int64_t mark_at(std::int64_t, int c, int r) const { return ExtractI8ValueColRow(wing, c, r); }
  bool paint(std::int64_t, int c, int r, std::int64_t value, float distance, float channelElev) {
    SetI8CellColRow(wing, c, r, value);
    if (wing.status != 0) return false;
    widen(extent, c, r);
    if (flow != nullptr) SetR4CellColRow(*flow, c, r, distance);
    if (slope != nullptr)
      SetR4CellColRow(*slope, c, r, (ExtractR4ValueColRow(elev, c, r) - channelElev) / distance);
    return true;
  }
};

// Creates `grid` anew on the DEM's frame with every cell `initial`, cell access asked for in case
// it lands in a scratch file.
template <typename T>
void create_on_dem(GridT<T>& grid, const DEM_TYPE& dem, float initial) {
  if (grid.sized) DestroyGrid(grid);
  grid = GridT<T>();
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = initial;
  o.cellAccess = true;
  CreateGrid(grid, o);
}

bool same_frame(const GRID_HEADER& a, const GRID_HEADER& b) {
  return a.ncols == b.ncols && a.nrows == b.nrows;
}

}  // namespace

void Wings(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, I8GRID_TYPE& wing, R4GRID_TYPE* flowDist,
           R4GRID_TYPE* slope, std::optional<bool> reachNodesOnly, std::optional<bool> flaggedOnly,
           WingExtent* wingExtent) {
  list.status = -1;
  if (!dem.D8.exists()) {
    GetD8(dem);
    if (dem.status != 0) {
      report("GetD8 failed");
      return;
    }
  }

  const std::array<float, 9> step = d8_step_lengths(dem.cellsize);

  create_on_dem(wing, dem, 0.0f);
  if (wing.status != 0) {
    report("CreateGrid failed for wingI8");
    return;
  }
  wing.nodata = 0.0f;

  if (wingExtent != nullptr) {
    wingExtent->minCol = INT_MAX;
    wingExtent->minRow = INT_MAX;
    wingExtent->maxCol = -9999;
    wingExtent->maxRow = -9999;
  }

  // Channel cells, whatever the options: they stop every path that reaches them.
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  auto channel_node = [&](std::int64_t i) {
    return list.GetNodeChannelID(i) >= 1 && list.GetDownNode(i) >= 0;
  };
  for (std::int64_t i = 1; i <= n; ++i) {
    if (channel_node(i)) SetI8CellXY(wing, list.GetNodeDEMX(i), list.GetNodeDEMY(i), i);
  }

  if (channel_node_module_state().debugMode) {
    const std::string path(trim(dem.path));
    WritefltI8(wing, path + std::string(kWingChanFile));
    if (wing.status != 0)
      report("writeflt failed for " + path + std::string(kWingChanText));
    else
      console().free_line("Wrote flt raster " + path + std::string(kWingChanText));
  }

  if (flowDist != nullptr) {
    create_on_dem(*flowDist, dem, -9999.0f);
    if (flowDist->status != 0) {
      report("CreateGrid failed for flowDist");
      return;
    }
  }
  if (slope != nullptr) {
    create_on_dem(*slope, dem, -9999.0f);
    if (slope->status != 0) {
      report("CreateGrid failed for slope");
      return;
    }
  }
  if (dem.D8.onDisk && !dem.D8.cellAccess) {
    dem.D8.setCellAccess();
    if (dem.D8.status != 0) {
      report("DEM%D8%setCellAccess failed");
      return;
    }
  }

  // The arrays themselves when every grid the painting touches is in memory on the wing's frame.
  const bool inMemory = !dem.D8.onDisk && !wing.onDisk && same_frame(dem.D8, wing) &&
                        (flowDist == nullptr || (!flowDist->onDisk && same_frame(*flowDist, wing))) &&
                        (slope == nullptr || (!slope->onDisk && dem.elev.exists() && !dem.elev.onDisk &&
                                              same_frame(*slope, wing) && same_frame(dem.elev, wing)));
  MemoryCells memory{};
  if (inMemory) {
    memory = MemoryCells{dem.D8.cells.data(),
                         wing.cells.data(),
                         flowDist != nullptr ? flowDist->cells.data() : nullptr,
                         slope != nullptr ? slope->cells.data() : nullptr,
                         slope != nullptr ? dem.elev.cells.data() : nullptr,
                         wingExtent};
  }
  ServiceCells service{dem.D8, wing, flowDist, slope, dem.elev, wingExtent};
  UpslopeFrontPainter painter(wing, step);

  const bool byReach = reachNodesOnly.value_or(false);
  const bool byFlag = flaggedOnly.value_or(false);
  try {
    for (std::int64_t i = 1; i <= n; ++i) {
      if (list.GetDownNode(i) < 0) continue;
      if (byReach && list.GetNodeReach(i) < 1) continue;
      if (byFlag && !list.IsFlagged(i)) continue;
      const std::int32_t c = list.GetNodeChannelID(i);
      if (c < 1) continue;
      const double x = list.GetNodeDEMX(i);
      const double y = list.GetNodeDEMY(i);
      const std::int32_t d = ExtractI4ValueXY(dem.D8, x, y);
      if (d < 1) continue;
      // The channel elevation only feeds the slope grid; without one the elevations need not be loaded.
      const float channelElev = slope != nullptr ? ExtractR4ValueXY(dem.elev, x, y) : 0.0f;
      if (flowDist != nullptr) SetR4CellXY(*flowDist, x, y, 0.0f);
      if (slope != nullptr) SetR4CellXY(*slope, x, y, 0.0f);
      int col = 0, row = 0;
      dem.GetColRow(x, y, col, row);
      widen(wingExtent, col, row);

      // The seven neighbours other than the downstream one, turning counter-clockwise from it: left
      // bank (-) until the channel cell of the node's own channel upstream, right bank (+) after it.
      std::int64_t side = -1;
      for (int k = 1; k <= 7; ++k) {
        const int e = d + k > 8 ? d + k - 8 : d + k;
        const int nc = col + kD8ColStep[static_cast<size_t>(e)];
        const int nr = row + kD8RowStep[static_cast<size_t>(e)];
        if (ExtractI4ValueColRow(dem.D8, nc, nr) != kD8Opposite[static_cast<size_t>(e)]) continue;
        const std::int64_t w = ExtractI8ValueColRow(wing, nc, nr);
        if (w == 0) {
          // In memory the first cells of all wings are painted in node order here and the rest
          // spreads from them all at once below: a wing holds the cells whose flow path reaches
          // its first cell, which no later first cell or channel cell can take from it, so the
          // grids come out as painting each wing whole in node order gives them. A scratch-file
          // grid paints each wing whole, so that a failed write stops at once.
          wing.status = 0;
          const float first = step[static_cast<size_t>(e)];
          const bool painted = inMemory ? painter.start(memory, nc, nr, side * i, first, channelElev)
                                        : painter.start(service, nc, nr, side * i, first, channelElev) &&
                                              painter.spread(service);
          if (!painted || wing.status != 0) {
            report("paintWing failed");
            return;
          }
        } else if (list.GetNodeChannelID(w) == c) {
          side = 1;
        }
      }
    }
    if (inMemory) painter.spread(memory);
  } catch (const std::bad_alloc&) {
    report("paintWing failed");
    return;
  }

  if (wingExtent != nullptr) {
    wing.GetXY(wingExtent->minCol, wingExtent->minRow, wingExtent->xMin, wingExtent->yMax);
    wing.GetXY(wingExtent->maxCol, wingExtent->maxRow, wingExtent->xMax, wingExtent->yMin);
  }
  if (byFlag) {
    for (std::int64_t i = 1; i <= n; ++i) {
      if (channel_node(i) && !list.IsFlagged(i))
        SetI8CellXY(wing, list.GetNodeDEMX(i), list.GetNodeDEMY(i), 0);
    }
  }
  list.status = 0;
}

}  // namespace kestrand
