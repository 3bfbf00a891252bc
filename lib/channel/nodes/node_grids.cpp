/*
 * Turns the linked node list into rasters by making a zero-filled grid and walking the nodes in
 * ascending number, so the result depends on node order. One function writes node numbers straight
 * into cells; the other hands each outlet's DEM position to the D8 basin routine, which reports
 * back through the DEM's status.
 */
#include "channel/nodes/node_grids.h"

#include "dem/basins.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand {

I8GRID_TYPE IDgrid(const CHANNELNODELIST_TYPE& list, const GRID_HEADER* templateHeader) {
  I8GRID_TYPE grid;
  CreateGridOptions o;
  if (templateHeader != nullptr) {
    o.templateHeader = templateHeader;
  } else {
    o.ncols = list.ncols;
    o.nrows = list.nrows;
    o.xmin = list.xmin;
    o.ymin = list.ymin;
    o.cellsize = list.cellsize;
  }
  o.initialValue = 0.0f;
  o.cellAccess = true;
  CreateGrid(grid, o);
  if (grid.status != 0) {
    report_now(1000, {.routine = "IDgrid in ChannelNode_Module", .message = "CreateGrid failed for IDgrid"});
    return grid;
  }
  // The smaller of the two counts bounds the loop, so a list whose nnodes is still -1 writes
  // nothing.
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    const int c = list.GetNodeCol(i);
    const int r = list.GetNodeRow(i);
    // Direct cell access needs the grid in memory and the cell inside it.
    if (!grid.onDisk && grid.inside(c, r))
      grid.val(c, r) = i;
    else
      SetI8CellColRow(grid, c, r, i);  // reports a cell off the grid
  }
  // Set whatever happened in the loop, so an off-grid node does not fail the grid.
  grid.status = 0;
  return grid;
}

void delineateWatersheds(const CHANNELNODELIST_TYPE& list, I4GRID_TYPE& watershedGrid, DEM_TYPE& dem) {
  DestroyGrid(watershedGrid);
  watershedGrid = I4GRID_TYPE();
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  CreateGrid(watershedGrid, o);
  if (watershedGrid.status != 0) {
    report_now(1000, {.routine = "delineateWatersheds in ChannelNode_Module",
                      .message = "CreateGrid failed for watershedGrid"});
    return;
  }
  std::int32_t outlets = 0;
  bool failed = false;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    // Only 0 marks an outlet; pruned nodes carry -1 and are skipped.
    if (list.GetDownNode(i) != 0) continue;
    ++outlets;
    const std::int32_t reach = list.GetNodeReach(i);
    // Outlets with reaches 7, 0 and 4 get labels 7, 2 and 4, because the ordinal also counts
    // outlets that have a reach.
    delineateBasinD8(dem, watershedGrid, reach > 0 ? reach : outlets, list.GetNodeDEMX(i),
                     list.GetNodeDEMY(i));
    if (dem.status != 0) {
      // delineateBasinD8 has reported why. Without a D8 layer every further outlet would fail alike.
      failed = true;
      if (!dem.D8.exists()) break;
    }
  }
  watershedGrid.status = failed ? -1 : 0;
}

}  // namespace kestrand
