// Drainage wings of reaches: the hillslope cells whose D8 path enters a reach's own channel cells,
// painted into a grid by the side they enter from (negative labels on the left, positive on the
// right, looking downstream), and the wing areas of every reach counted from that grid.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_inflow_walk.h"
#include "datatable/data_table.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/upslope_paint.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kDelineateWings = "delineateWings in ChannelNetwork_Module";
constexpr const char* kWingArea = "WingArea in ChannelNetwork_Module";

}  // namespace

// Reaches in record order, each reach's vertices from its upstream end down (vertex 1 only at an
// outlet), each vertex's inflowing neighbours counter-clockwise from its outflow direction: the
// order in which paintings happen, and where they overlap (channel cells that do not follow the
// D8 directions) the last one wins. Each painting is the upslope area of one neighbour, so every
// hillslope cell is painted once from the channel cell its path reaches first. A D8 cycle through
// a painted neighbour is reported and ends the call (the plain painting would not end there).
// Peak memory: the wing grid (4 bytes per cell) beside the D8 layer, and the painter's lists.
void CHANNELNETWORK_TYPE::delineateWings(I4GRID_TYPE& wing, DEM_TYPE& dem, std::optional<bool> byID,
                                         std::optional<bool> byNum) {
  if (wing.sized) DestroyGrid(wing);
  wing.status = -1;
  auto fail = [&wing](const char* message) {
    report_message(kDelineateWings, message);
    wing.status = -1;
  };
  const bool idMode = byID ? *byID : !byNum.has_value();
  const bool numMode = byNum.value_or(false);
  if (idMode == numMode) {
    fail("byID and byNum cannot be the same");
    return;
  }
  std::int64_t outside = 0;
  wing = make_channel_mask(dem, false, outside);
  if (wing.status != 0) {
    fail("ChannelMaskGrid function failed");
    return;
  }
  bool loaded = false;
  if (const char* message = prepare_walk_d8(dem, wing, "DEM%GetD8 failed", loaded); message != nullptr) {
    fail(message);
    return;
  }
  I4GRID_TYPE& d8 = dem.D8;
  if (!give_cell_access(wing)) {
    fail("Wing grid setCellAccess failed");
    return;
  }

  const bool inMemory = !d8.onDisk && !wing.onDisk;
  UpslopeMemoryCells memory{inMemory ? d8.cells.data() : nullptr, inMemory ? wing.cells.data() : nullptr};
  UpslopeServiceCells service{d8, wing};
  UpslopePainter painter(wing);
  // Paints the neighbour (col, row) and its upslope area; false after a report.
  auto paint_from = [&](int col, int row, std::int32_t label) {
    bool whole = true;
    if (inMemory) {
      wing.val(col, row) = label;
      whole = painter.paint(memory, col, row, label);
    } else {
      SetI4Cell(wing, col, row, label);
      if (wing.status != 0) service.failed = true;
      if (service.ok()) whole = painter.paint(service, col, row, label);
    }
    if (!whole) {
      fail("D8 flow directions form a cycle");
      return false;
    }
    if (!inMemory && !service.ok()) {
      fail("Writing the wing grid failed");
      return false;
    }
    return true;
  };

  const ReachInflowStop stop = walk_reach_inflows(
      *this, d8, wing,
      [&](std::int64_t r) { return numMode ? wrap_narrow<std::int32_t>(r) : GetRecordID(r); },
      [](int, int) { return true; }, paint_from);
  if (!stop.finished) {
    if (stop.message != nullptr) fail(stop.message);
    return;
  }
  if (loaded) dem.DestroyLayer("D8");

  // Every vertex cell of every reach is a channel cell: 0.
  const std::int64_t n = RecordCount();
  std::int64_t missed = 0;
  bool failed = false;
  for (std::int64_t r = 1; r <= n; ++r) {
    if (!has_segment(r)) continue;
    const SEGMENTTYPE& s = segment[static_cast<size_t>(r - 1)];
    const size_t count = std::min(s.col.size(), s.row.size());
    for (size_t k = 0; k < count; ++k) {
      if (!wing.inside(s.col[k], s.row[k])) {
        ++missed;
      } else if (!wing.onDisk) {
        wing.val(s.col[k], s.row[k]) = 0;
      } else {
        SetI4Cell(wing, s.col[k], s.row[k], 0);
        if (wing.status != 0) failed = true;
      }
    }
  }
  if (missed > 0)
    console().free_line("WARNING: delineateWings; " + free_int(missed) +
                        " reach vertices lie outside the grid");
  wing.status = failed ? -1 : 0;
}

// Wing cells are counted per reach in 64-bit integers (a count in 4-byte reals stops growing at
// 2^24 cells; below that both give the same areas). Peak memory: the wing grid and the D8 layer
// (4 bytes per cell each) and 16 bytes per reach.
void CHANNELNETWORK_TYPE::WingArea(DEM_TYPE& dem, I4GRID_TYPE* wing) {
  status = -1;
  I4GRID_TYPE tempGrid;
  I4GRID_TYPE* grid = wing;
  if (grid == nullptr) {
    CreateGridOptions options;
    options.templateHeader = &dem;
    options.initialValue = 0.0f;
    CreateGrid(tempGrid, options);
    if (tempGrid.status != 0) {
      report_now(1000, {.message = "CreateGrid failed for tempGrid"});
      if (tempGrid.sized) DestroyGrid(tempGrid);
      return;
    }
    grid = &tempGrid;
  }
  delineateWings(*grid, dem, std::nullopt, true);
  if (grid->status != 0) {
    report_message(kWingArea, "delineateWings function failed");
    if (tempGrid.sized) DestroyGrid(tempGrid);
    status = -1;
    return;
  }
  const std::int64_t n = RecordCount();
  std::vector<std::int64_t> right, left;
  try {
    right.assign(static_cast<size_t>(n) + 1, 0);
    left.assign(static_cast<size_t>(n) + 1, 0);
  } catch (const std::bad_alloc&) {
    report_allocation(kWingArea, "wing counts");
    if (tempGrid.sized) DestroyGrid(tempGrid);
    return;
  }
  auto count = [&](const std::int32_t* cells, std::int64_t size) {
    for (std::int64_t i = 0; i < size; ++i) {
      const std::int32_t w = cells[i];
      if (w > 0) {
        if (w <= n) ++right[static_cast<size_t>(w)];
      } else if (w < 0) {
        if (-static_cast<std::int64_t>(w) <= n) ++left[static_cast<size_t>(-static_cast<std::int64_t>(w))];
      }
    }
  };
  if (!grid->onDisk) {
    count(grid->cells.data(), grid->cellCount());
  } else {
    if (!grid->rowAccess) grid->setRowAccess();
    std::vector<std::int32_t> row;
    for (int r = 1; r <= grid->nrows; ++r) {
      ExtractI4Row(*grid, r, row);
      count(row.data(), static_cast<std::int64_t>(row.size()));
    }
  }
  const float a = static_cast<float>(dem.cellsize * dem.cellsize);
  const float h = 0.5f * a;
  for (std::int64_t r = 1; r <= n && r <= reach.size(); ++r) {
    // The channel cells the reach owns: its vertices, less the one it shares with its downstream
    // reach (a reach without vertices owns none).
    std::int32_t m = std::max(SegmentPointCount(r), 0);
    if (DownReach(r) > 0) m = std::max(m - 1, 0);
    const float half = static_cast<float>(m) * h;
    REACHTYPE& rr = reach[r];
    rr.rightWingArea = static_cast<float>(right[static_cast<size_t>(r)]) * a + half;
    rr.leftWingArea = static_cast<float>(left[static_cast<size_t>(r)]) * a + half;
  }
  if (tempGrid.sized) DestroyGrid(tempGrid);
  status = 0;
}

}  // namespace kestrand
