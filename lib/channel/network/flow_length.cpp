// Flow length to the channel: for every cell whose D8 path reaches a channel cell of the network,
// the length of that path, the mean slope along it, and the reach and bank it drains to.
#include <array>
#include <cstdint>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_inflow_walk.h"
#include "datatable/data_table.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/upslope_paint.h"
#include "grid/grid.h"
#include "grid/grid_access.h"

namespace kestrand {

namespace {

constexpr const char* kFlowLength = "FlowLength in ChannelNetwork_Module";
constexpr float kNoFlowLength = -9999.0f;

// The step length of each D8 code (1..8): the cell size as a 4-byte real, times the square root
// of 2 as a 4-byte real on the diagonals.
std::array<float, 9> step_lengths(double cellsize) {
  const float cs = static_cast<float>(cellsize);
  std::array<float, 9> step{};
  for (size_t d = 1; d <= 8; ++d) step[d] = cs * kD8Distance[d];
  return step;
}

// The grids of one call, with the channel cell the current trace starts from. A traced cell's
// length is its downstream cell's length plus its own step: the walk reaches each cell from that
// downstream cell, whose length is then set (0 at the channel cell the trace starts from).
struct FlowGrids {
  const I4GRID_TYPE& d8;
  I4GRID_TYPE& mask;
  R4GRID_TYPE& flow;
  R4GRID_TYPE& slope;
  const R4GRID_TYPE& elev;
  std::array<float, 9> step;
  float z0 = 0.0f;  // elevation of the channel cell traced from
};

// Cells of grids that all live in memory, addressed by flat index.
struct FlowMemoryCells {
  FlowGrids& g;
  const std::int32_t* d8;
  std::int32_t* mask;
  float* flow;
  float* slope;
  const float* elev;
  D8Offsets offsets;
  explicit FlowMemoryCells(FlowGrids& grids)
      : g(grids),
        d8(grids.d8.cells.data()),
        mask(grids.mask.cells.data()),
        flow(grids.flow.cells.data()),
        slope(grids.slope.cells.data()),
        elev(grids.elev.cells.data()),
        offsets(d8_offsets(grids.d8)) {}
  std::int32_t code(std::int64_t i, int, int) const { return d8[i]; }
  void paint(std::int64_t i, int, int, std::int32_t v) { mask[i] = v; }
  bool ok() const { return true; }
  void channel(int c, int r) {
    const std::int64_t i = flat_index(g.d8, c, r);
    g.z0 = elev[i];
    flow[i] = 0.0f;
    slope[i] = 0.0f;
  }
  void traced(int c, int r) {
    const std::int64_t i = flat_index(g.d8, c, r);
    const std::int32_t d = d8[i];  // 1..8: the cell was reached through it
    const float length = flow[i + offsets.offset[static_cast<size_t>(d)]] + g.step[static_cast<size_t>(d)];
    flow[i] = length;
    slope[i] = (elev[i] - g.z0) / length;
  }
};

// Cells of grids of which one at least lives in a scratch file: through the grid services, which
// report their own failures (a failed write stops the walk).
struct FlowServiceCells {
  FlowGrids& g;
  bool failed = false;
  std::int32_t code(std::int64_t, int c, int r) const { return ExtractI4ValueColRow(g.d8, c, r); }
  void paint(std::int64_t, int c, int r, std::int32_t v) { set(g.mask, c, r, v); }
  bool ok() const { return !failed; }
  void set(I4GRID_TYPE& grid, int c, int r, std::int32_t v) {
    SetI4Cell(grid, c, r, v);
    if (grid.status != 0) failed = true;
  }
  void set(R4GRID_TYPE& grid, int c, int r, float v) {
    SetR4CellColRow(grid, c, r, v);
    if (grid.status != 0) failed = true;
  }
  void channel(int c, int r) {
    g.z0 = ExtractR4ValueColRow(g.elev, c, r);
    set(g.flow, c, r, 0.0f);
    set(g.slope, c, r, 0.0f);
  }
  void traced(int c, int r) {
    const std::int32_t d = ExtractI4ValueColRow(g.d8, c, r);
    const int dc = c + kD8ColStep[static_cast<size_t>(d)];
    const int dr = r + kD8RowStep[static_cast<size_t>(d)];
    const float length = ExtractR4ValueColRow(g.flow, dc, dr) + g.step[static_cast<size_t>(d)];
    set(g.flow, c, r, length);
    set(g.slope, c, r, (ExtractR4ValueColRow(g.elev, c, r) - g.z0) / length);
  }
};

}  // namespace

// The reaches, channel cells and inflowing neighbours are taken as the drainage wings take them
// (walk_reach_inflows), so traces happen in the same order and a later trace overwrites what an
// earlier one wrote where their areas overlap. By design, a trace does not stop at channel
// cells: where a channel cell drains into a hillslope cell that drains back into the channel
// further down, the trace from the lower channel cell climbs through the hillslope cell and
// overwrites the channel cells above it with traced values. Within one trace every cell is reached
// once, from the one cell it drains to, so the order in which the painter visits them does not
// change any value. A D8 cycle through a traced cell is reported and ends the call.
// Peak memory: the three output grids (12 bytes per cell) beside the D8 and elevation layers, and
// the painter's lists.
void CHANNELNETWORK_TYPE::FlowLength(DEM_TYPE& dem, R4GRID_TYPE& flowLengthGrid, I4GRID_TYPE& channelMaskGrid,
                                     R4GRID_TYPE& meanslope) {
  status = -1;
  if (flowLengthGrid.sized) DestroyGrid(flowLengthGrid);
  if (channelMaskGrid.sized) DestroyGrid(channelMaskGrid);
  if (meanslope.sized) DestroyGrid(meanslope);
  auto fail = [this](const char* message) {
    report_message(kFlowLength, message);
    status = -1;
  };
  const std::array<float, 9> step = step_lengths(dem.cellsize);
  bool loaded = false;
  if (const char* message = prepare_walk_d8(dem, dem, "GetD8 failed", loaded); message != nullptr)
    return fail(message);
  // The elevations are the caller's to load; without them no slope can be formed.
  if (!dem.elev.exists() || dem.elev.ncols != dem.ncols || dem.elev.nrows != dem.nrows)
    return fail("DEM elevations are not loaded");
  if (!give_cell_access(dem.elev)) return fail("Elevation setCellAccess failed");

  channelMaskGrid = ChannelMaskGrid(dem, true);
  if (channelMaskGrid.status != 0 || !give_cell_access(channelMaskGrid))
    return fail("channelMaskGrid failed");
  CreateGridOptions options;
  options.templateHeader = &dem;
  options.nodata = kNoFlowLength;
  options.initialValue = kNoFlowLength;
  CreateGrid(flowLengthGrid, options);
  if (flowLengthGrid.status != 0 || !give_cell_access(flowLengthGrid))
    return fail("CreateGrid failed for flowLengthGrid");
  CreateGrid(meanslope, options);
  if (meanslope.status != 0 || !give_cell_access(meanslope)) return fail("CreateGrid failed for meanslope");

  FlowGrids grids{dem.D8, channelMaskGrid, flowLengthGrid, meanslope, dem.elev, step};
  const bool inMemory = !dem.D8.onDisk && !channelMaskGrid.onDisk && !flowLengthGrid.onDisk &&
                        !meanslope.onDisk && !dem.elev.onDisk;
  UpslopePainter painter(channelMaskGrid);
  auto run = [&](auto& cells) {
    auto channel = [&](int c, int r) {
      cells.channel(c, r);
      if (cells.ok()) return true;
      fail("Writing the flow-length grids failed");
      return false;
    };
    auto trace = [&](int c, int r, std::int32_t label) {
      cells.paint(flat_index(channelMaskGrid, c, r), c, r, label);
      const bool whole =
          cells.ok() && painter.paint(cells, c, r, label, [&](int x, int y) { cells.traced(x, y); });
      if (!whole && cells.ok()) {
        fail("D8 flow directions form a cycle");
        return false;
      }
      if (!cells.ok()) {
        fail("Writing the flow-length grids failed");
        return false;
      }
      return true;
    };
    return walk_reach_inflows(
        *this, dem.D8, channelMaskGrid, [&](std::int64_t r) { return GetRecordID(r); }, channel, trace);
  };
  ReachInflowStop stop;
  if (inMemory) {
    FlowMemoryCells cells(grids);
    stop = run(cells);
  } else {
    FlowServiceCells cells{grids};
    stop = run(cells);
  }
  if (!stop.finished) {
    if (stop.message != nullptr) fail(stop.message);
    return;
  }
  status = 0;
}

}  // namespace kestrand
