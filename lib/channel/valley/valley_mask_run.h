// The working state of one `ValleyFloorMask` call, shared by its per-channel steps: the options and
// their switches, the kernel, the accepted valley-floor records by channel, the mask grid and the
// width sums per reach; and the grids of one channel on the channel's own frame (its extent, DEM
// cell size). DEM and channel-grid columns and rows are 1-based, row 1 the northern row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "channel/valley/valley_floor_mask.h"
#include "grid/grid.h"

namespace kestrand {

// An accepted record: the node whose valley holds the cell, the cell's offsets from the node's cell
// and its height above the valley-floor reference elevation.
struct ValleyFloorRecord {
  std::int64_t node = 0;
  std::int32_t dcol = 0;
  std::int32_t drow = 0;
  float height = 0.0f;
};

// One channel of the valley file and what the first pass found for it.
struct ValleyMaskChannel {
  std::int32_t id = 0;
  std::int64_t firstRecord = 0;
  std::int32_t count = 0;
  size_t blockStart = 0;  // its accepted records in `valFloor`
  size_t blockCount = 0;
  double xmin = 0.0, ymin = 0.0, xmax = -9999.0, ymax = -9999.0;  // lower-left corners
  std::int64_t root = -9999;
};

struct ValleyMaskRun {
  ValleyMaskRun(CHANNELNODELIST_TYPE& l, DEM_TYPE& d, const ValleyFloorMaskOptions& o)
      : list(l), dem(d), opt(o) {}
  ~ValleyMaskRun() {
    if (valleyMask.sized) DestroyGrid(valleyMask);
  }
  ValleyMaskRun(const ValleyMaskRun&) = delete;
  ValleyMaskRun& operator=(const ValleyMaskRun&) = delete;

  CHANNELNODELIST_TYPE& list;
  DEM_TYPE& dem;
  const ValleyFloorMaskOptions& opt;
  bool areaTest = false, widthTest = false, radiusTest = false;
  bool debug = false;
  float maxRadius = 2500.0f;
  int R = 0;
  OffsetSquare<float> dist;
  double cellsize = 0.0;
  std::vector<ValleyFloorRecord> valFloor;
  std::vector<ValleyMaskChannel> channels;
  I4GRID_TYPE valleyMask;
  std::vector<float> reachLen;  // alongside `opt.valWidth->width`
};

// The grids of one channel on its frame: `ncols` x `nrows` cells of the DEM's size from the
// lower-left corner (xmin, ymin); DEM cell (C, R) is channel cell (C - c0, R - r0).
struct ChannelFloor {
  ~ChannelFloor() { release(); }
  void release() {
    if (valByNode.sized) DestroyGrid(valByNode);
    if (valMask.sized) DestroyGrid(valMask);
    if (fromSource.sized) DestroyGrid(fromSource);
  }
  double xmin = 0.0, ymin = 0.0;
  int ncols = 0, nrows = 0;
  int c0 = 0, r0 = 0;
  I8GRID_TYPE valByNode;
  I4GRID_TYPE valMask;
  R4GRID_TYPE fromSource;
  bool inside(int c, int r) const { return c >= 1 && c <= ncols && r >= 1 && r <= nrows; }
};

// A grid on the channel frame, all `fill`, in memory; false after "CreateGrid failed for <name>".
template <typename T>
bool make_channel_grid(GridT<T>& grid, const ChannelFloor& frame, const DEM_TYPE& dem, float fill,
                       const char* name);

}  // namespace kestrand
