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
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "Wings in ChannelNode_Module";
constexpr std::string_view kWingChanFile = "wingchan";
constexpr std::string_view kWingChanText = "wingChan";

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

// The wing grid's cells through the grid services (a scratch-file grid, a cell off the frame): a
// read off the frame answers -9999 and the reports keep the wording the wing grid's callers know.
constexpr access_detail::CellGetterText kWingGetter{"ExtractI8ValueColRow in Grid_Module", true};
constexpr access_detail::CellSetterText kWingSetter{"SetI8CellColRow in Grid_Module",
                                                    "Location outside grid extent", true, nullptr};
constexpr access_detail::CellSetterText kWingSetterXY{"SetI8CellXY in Grid_Module",
                                                      "Location outside grid extent", true, nullptr};

void set_wing(I4GRID_TYPE& wing, int c, int r, std::int32_t value) {
  access_detail::set_cell(wing, c, r, value, kWingSetter);
}

void widen(WingExtent* e, int c, int r) {
  if (e == nullptr) return;
  e->minCol = std::min(e->minCol, c);
  e->maxCol = std::max(e->maxCol, c);
  e->minRow = std::min(e->minRow, r);
  e->maxRow = std::max(e->maxRow, r);
}

// The D8 codes the painting reads: the DEM's layer, or one byte a cell taken from it before the
// layer is released (codes 1..8 kept, any other value 0: the painting only asks whether a cell has
// a direction and which). Off the frame a read gives what the layer gives there, by column and row
// its nodata, by map coordinates -9999, in the same byte form.
class D8Codes {
 public:
  explicit D8Codes(const I4GRID_TYPE& layer) : layer_(&layer) {}

  // Takes the layer's codes into bytes. False (nothing taken) when they cannot be allocated.
  bool take(const I4GRID_TYPE& layer) {
    try {
      bytes_.resize(layer.cells.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::transform(layer.cells.begin(), layer.cells.end(), bytes_.begin(), byte_of);
    frame_.SetHeader(layer.ncols, layer.nrows, layer.xmin, layer.ymin, layer.cellsize);
    frame_.xmax = layer.xmax;
    frame_.ymax = layer.ymax;
    outside_ = byte_of(real_to_int<std::int32_t>(layer.nodata));
    layer_ = nullptr;
    return true;
  }

  bool readsLayer() const { return layer_ != nullptr; }
  bool inMemory() const { return layer_ == nullptr || !layer_->onDisk; }
  bool onFrameOf(const GRID_HEADER& g) const {
    const GRID_HEADER& f = layer_ != nullptr ? *layer_ : frame_;
    return f.ncols == g.ncols && f.nrows == g.nrows;
  }
  // The layer's cells in memory: 4-byte codes (nullptr when held in bytes) or bytes.
  const std::int32_t* layerCells() const { return layer_ != nullptr ? layer_->cells.data() : nullptr; }
  const std::int8_t* byteCells() const { return layer_ != nullptr ? nullptr : bytes_.data(); }

  std::int32_t at(int col, int row) const {
    if (layer_ != nullptr) return ExtractI4ValueColRow(*layer_, col, row);
    if (!frame_.inside(col, row)) return outside_;
    return bytes_[static_cast<size_t>(flat_index(frame_, col, row))];
  }
  std::int32_t at_xy(double x, double y) const {
    if (layer_ != nullptr) return ExtractI4ValueXY(*layer_, x, y);
    if (!access_detail::in_extent(frame_, x, y)) return -9999;
    int col = 0, row = 0;
    frame_.GetColRow(x, y, col, row);
    if (!frame_.inside(col, row)) return -9999;
    return bytes_[static_cast<size_t>(flat_index(frame_, col, row))];
  }

 private:
  static std::int8_t byte_of(std::int32_t code) {
    return code >= 1 && code <= 8 ? static_cast<std::int8_t>(code) : std::int8_t{0};
  }

  const I4GRID_TYPE* layer_;
  std::vector<std::int8_t> bytes_;
  GRID_HEADER frame_;
  std::int8_t outside_ = 0;
};

// Cells of grids that all live in memory on one frame, read and written in their arrays.
struct MemoryCells {
  const std::int32_t* d8;      // the D8 codes in 4 bytes, or nullptr and
  const std::int8_t* d8bytes;  // the codes in one byte
  std::int32_t* wing;
  float* flow;        // nullptr: no flow-distance grid
  float* slope;       // nullptr: no slope grid
  const float* elev;  // read only with `slope`
  WingExtent* extent;
  std::int32_t code(std::int64_t i, int, int) const { return d8 != nullptr ? d8[i] : d8bytes[i]; }
  std::int64_t mark_at(std::int64_t i, int, int) const { return wing[i]; }
  bool paint(std::int64_t i, int c, int r, std::int64_t value, float distance, float channelElev) {
    wing[i] = static_cast<std::int32_t>(value);  // a node number or its negative: checked to fit
    widen(extent, c, r);
    if (flow != nullptr) flow[i] = distance;
    if (slope != nullptr) slope[i] = (elev[i] - channelElev) / distance;
    return true;
  }
};

// Cells of grids of which one at least lives in a scratch file (or off the D8 layer's frame):
// through the grid services, which report their own failures.
struct ServiceCells {
  const D8Codes& d8;
  I4GRID_TYPE& wing;
  R4GRID_TYPE* flow;
  R4GRID_TYPE* slope;
  const R4GRID_TYPE& elev;
  WingExtent* extent;
  std::int32_t code(std::int64_t, int c, int r) const { return d8.at(c, r); }
  std::int64_t mark_at(std::int64_t, int c, int r) const { return wing_cell(wing, c, r); }
  bool paint(std::int64_t, int c, int r, std::int64_t value, float distance, float channelElev) {
    set_wing(wing, c, r, static_cast<std::int32_t>(value));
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

// Sets the cell of node `i` by its DEM coordinates (a node off the frame is reported).
void set_node_cell(I4GRID_TYPE& wing, const CHANNELNODELIST_TYPE& list, std::int64_t i, std::int32_t value) {
  access_detail::set_cell_xy(wing, list.GetNodeDEMX(i), list.GetNodeDEMY(i), value, kWingSetterXY);
}

bool same_frame(const GRID_HEADER& a, const GRID_HEADER& b) {
  return a.ncols == b.ncols && a.nrows == b.nrows;
}

bool is_channel_node(CHANNELNODELIST_TYPE& list, std::int64_t i) {
  return list.GetNodeChannelID(i) >= 1 && list.GetDownNode(i) >= 0;
}

// The grids and options one call paints with, handed from phase to phase.
struct WingRun {
  CHANNELNODELIST_TYPE& list;
  DEM_TYPE& dem;
  const D8Codes& d8;
  I4GRID_TYPE& wing;
  R4GRID_TYPE* flowDist;
  R4GRID_TYPE* slope;
  WingExtent* wingExtent;
  std::int64_t n;  // nodes looked at: the list's count, at most its array
};

// The cell access and the painter the node loop shares.
struct WingPainting {
  bool inMemory;
  MemoryCells& memory;
  ServiceCells& service;
  UpslopeFrontPainter& painter;
  const std::array<float, 9>& step;
};

// Derives the D8 layer when the DEM has none yet. False after a reported failure.
bool ensure_d8(DEM_TYPE& dem) {
  if (!dem.D8.exists()) {
    GetD8(dem);
    if (dem.status != 0) {
      report("GetD8 failed");
      return false;
    }
  }
  return true;
}

// A wing grid of zeros (its no-data value) on the DEM's frame, and an empty extent to widen.
bool create_wing_grid(DEM_TYPE& dem, I4GRID_TYPE& wing, WingExtent* wingExtent) {
  create_on_dem(wing, dem, 0.0f);
  if (wing.status != 0) {
    report("CreateGrid failed for wingI8");
    return false;
  }
  wing.nodata = 0.0f;

  if (wingExtent != nullptr) {
    wingExtent->minCol = INT_MAX;
    wingExtent->minRow = INT_MAX;
    wingExtent->maxCol = -9999;
    wingExtent->maxRow = -9999;
  }
  return true;
}

// Marks the channel cells with their node numbers, whatever the options: they stop every path that
// reaches them. In debug mode the marked grid is written out beside the DEM.
void mark_channel_cells(WingRun& run) {
  for (std::int64_t i = 1; i <= run.n; ++i) {
    if (is_channel_node(run.list, i)) set_node_cell(run.wing, run.list, i, static_cast<std::int32_t>(i));
  }

  if (channel_node_module_state().debugMode) {
    const std::string path(trim(run.dem.path));
    WritefltI8(run.wing, path + std::string(kWingChanFile));
    if (run.wing.status != 0)
      report("writeflt failed for " + path + std::string(kWingChanText));
    else
      console().free_line("Wrote flt raster " + path + std::string(kWingChanText));
  }
}

// Creates the flow-distance and slope grids asked for and opens the D8 layer to cell access when it
// lives in a scratch file. False after a reported failure.
bool prepare_side_grids(WingRun& run) {
  if (run.flowDist != nullptr) {
    create_on_dem(*run.flowDist, run.dem, -9999.0f);
    if (run.flowDist->status != 0) {
      report("CreateGrid failed for flowDist");
      return false;
    }
  }
  if (run.slope != nullptr) {
    create_on_dem(*run.slope, run.dem, -9999.0f);
    if (run.slope->status != 0) {
      report("CreateGrid failed for slope");
      return false;
    }
  }
  if (run.d8.readsLayer() && run.dem.D8.onDisk && !run.dem.D8.cellAccess) {
    run.dem.D8.setCellAccess();
    if (run.dem.D8.status != 0) {
      report("DEM%D8%setCellAccess failed");
      return false;
    }
  }
  return true;
}

// The arrays themselves when every grid the painting touches is in memory on the wing's frame: true
// with `memory` pointing into them, false when the painting goes through the grid services.
bool memory_cells(WingRun& run, MemoryCells& memory) {
  DEM_TYPE& dem = run.dem;
  I4GRID_TYPE& wing = run.wing;
  R4GRID_TYPE* flowDist = run.flowDist;
  R4GRID_TYPE* slope = run.slope;
  const bool inMemory = run.d8.inMemory() && !wing.onDisk && run.d8.onFrameOf(wing) &&
                        (flowDist == nullptr || (!flowDist->onDisk && same_frame(*flowDist, wing))) &&
                        (slope == nullptr || (!slope->onDisk && dem.elev.exists() && !dem.elev.onDisk &&
                                              same_frame(*slope, wing) && same_frame(dem.elev, wing)));
  if (inMemory) {
    memory = MemoryCells{run.d8.layerCells(),
                         run.d8.byteCells(),
                         wing.cells.data(),
                         flowDist != nullptr ? flowDist->cells.data() : nullptr,
                         slope != nullptr ? slope->cells.data() : nullptr,
                         slope != nullptr ? dem.elev.cells.data() : nullptr,
                         run.wingExtent};
  }
  return inMemory;
}

// Starts a wing at each of the seven neighbours other than the downstream one that drain into node
// `i`'s cell, turning counter-clockwise from the downstream one: left bank (-) until the channel
// cell of the node's own channel upstream, right bank (+) after it. False after a reported failure.
bool paint_node_sides(WingRun& run, WingPainting& p, std::int64_t i, std::int32_t c, std::int32_t d, int col,
                      int row, float channelElev) {
  std::int64_t side = -1;
  for (int k = 1; k <= 7; ++k) {
    const int e = d + k > 8 ? d + k - 8 : d + k;
    const int nc = col + kD8ColStep[static_cast<size_t>(e)];
    const int nr = row + kD8RowStep[static_cast<size_t>(e)];
    if (run.d8.at(nc, nr) != kD8Opposite[static_cast<size_t>(e)]) continue;
    const std::int64_t w = wing_cell(run.wing, nc, nr);
    if (w == 0) {
      // In memory the first cells of all wings are painted in node order here and the rest
      // spreads from them all at once below: a wing holds the cells whose flow path reaches
      // its first cell, which no later first cell or channel cell can take from it, so the
      // grids come out as painting each wing whole in node order gives them. A scratch-file
      // grid paints each wing whole, so that a failed write stops at once.
      run.wing.status = 0;
      const float first = p.step[static_cast<size_t>(e)];
      const bool painted = p.inMemory ? p.painter.start(p.memory, nc, nr, side * i, first, channelElev)
                                      : p.painter.start(p.service, nc, nr, side * i, first, channelElev) &&
                                            p.painter.spread(p.service);
      if (!painted || run.wing.status != 0) {
        report("paintWing failed");
        return false;
      }
    } else if (run.list.GetNodeChannelID(w) == c) {
      side = 1;
    }
  }
  return true;
}

// Paints the wings of every node the options select, node by node, with the flow distance and
// slope at each channel cell set to 0. False after a reported failure.
bool paint_wings(WingRun& run, const std::array<float, 9>& step, bool byReach, bool byFlag) {
  CHANNELNODELIST_TYPE& list = run.list;
  DEM_TYPE& dem = run.dem;
  MemoryCells memory{};
  const bool inMemory = memory_cells(run, memory);
  ServiceCells service{run.d8, run.wing, run.flowDist, run.slope, dem.elev, run.wingExtent};
  UpslopeFrontPainter painter(run.wing, step);
  WingPainting painting{inMemory, memory, service, painter, step};

  try {
    for (std::int64_t i = 1; i <= run.n; ++i) {
      if (list.GetDownNode(i) < 0) continue;
      if (byReach && list.GetNodeReach(i) < 1) continue;
      if (byFlag && !list.IsFlagged(i)) continue;
      const std::int32_t c = list.GetNodeChannelID(i);
      if (c < 1) continue;
      const double x = list.GetNodeDEMX(i);
      const double y = list.GetNodeDEMY(i);
      const std::int32_t d = run.d8.at_xy(x, y);
      if (d < 1) continue;
      // The channel elevation only feeds the slope grid; without one the elevations need not be loaded.
      const float channelElev = run.slope != nullptr ? ExtractR4ValueXY(dem.elev, x, y) : 0.0f;
      if (run.flowDist != nullptr) SetR4CellXY(*run.flowDist, x, y, 0.0f);
      if (run.slope != nullptr) SetR4CellXY(*run.slope, x, y, 0.0f);
      int col = 0, row = 0;
      dem.GetColRow(x, y, col, row);
      widen(run.wingExtent, col, row);
      if (!paint_node_sides(run, painting, i, c, d, col, row, channelElev)) return false;
    }
    if (inMemory) painter.spread(memory);
  } catch (const std::bad_alloc&) {
    report("paintWing failed");
    return false;
  }
  return true;
}

// Sets the extent's map coordinates from its cells and, with only flagged nodes painted, clears
// the channel cells of the nodes not flagged.
void finish_wings(WingRun& run, bool byFlag) {
  WingExtent* wingExtent = run.wingExtent;
  if (wingExtent != nullptr) {
    run.wing.GetXY(wingExtent->minCol, wingExtent->minRow, wingExtent->xMin, wingExtent->yMax);
    run.wing.GetXY(wingExtent->maxCol, wingExtent->maxRow, wingExtent->xMax, wingExtent->yMin);
  }
  if (byFlag) {
    for (std::int64_t i = 1; i <= run.n; ++i) {
      if (is_channel_node(run.list, i) && !run.list.IsFlagged(i)) set_node_cell(run.wing, run.list, i, 0);
    }
  }
}

}  // namespace

std::int64_t wing_cell(const I4GRID_TYPE& wing, int col, int row) {
  return access_detail::get_cell(wing, col, row, std::int32_t{-9999}, kWingGetter);
}

std::string too_many_wing_nodes_text(std::int64_t nodes) {
  return "Channel node list of " + std::to_string(nodes) + " nodes: a wing grid numbers at most " +
         std::to_string(kMaxWingNodes) + " nodes";
}

void Wings(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, I4GRID_TYPE& wing, R4GRID_TYPE* flowDist,
           R4GRID_TYPE* slope, std::optional<bool> reachNodesOnly, std::optional<bool> flaggedOnly,
           WingExtent* wingExtent, bool releaseD8) {
  list.status = -1;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  if (n > kMaxWingNodes) {
    report(too_many_wing_nodes_text(n));
    return;
  }
  if (!ensure_d8(dem)) return;
  // A layer in memory the caller no longer needs goes before the wing grids are made; without room
  // for its bytes it stays and is read as it is.
  D8Codes d8(dem.D8);
  if (releaseD8 && !dem.D8.onDisk &&
      dem.D8.cells.size() == static_cast<size_t>(dem.D8.ncols) * static_cast<size_t>(dem.D8.nrows) &&
      d8.take(dem.D8)) {
    dem.DestroyLayer("D8");
  }

  const std::array<float, 9> step = d8_step_lengths(dem.cellsize);

  if (!create_wing_grid(dem, wing, wingExtent)) return;

  WingRun run{list, dem, d8, wing, flowDist, slope, wingExtent, n};
  mark_channel_cells(run);
  if (!prepare_side_grids(run)) return;

  const bool byReach = reachNodesOnly.value_or(false);
  const bool byFlag = flaggedOnly.value_or(false);
  if (!paint_wings(run, step, byReach, byFlag)) return;

  finish_wings(run, byFlag);
  list.status = 0;
}

}  // namespace kestrand
