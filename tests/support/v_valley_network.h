// The shared synthetic V-valley (synthetic_dem.h) as an in-memory channel network, for the
// valley-width and valley-floor tests: the DEM of one or more parallel valleys side by side, each
// with a single channel down its floor's middle column from the northern to the southern row; D8
// codes toward the channels and down them; and a node list with one node per channel cell (in each
// valley, the first node is the outlet on the southern row), accumulation-like areas, channel
// width and depth, and fitted elevations equal to the channel cells' elevations. The analytic
// valley-floor width at a height of k channel depths is the shape's floor_width_at_step(k).
// Columns and rows are 1-based, row 1 the northern row; lengths in metres. Header-only: link
// kestrand_channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/channels.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "tests/support/synthetic_dem.h"

namespace kestrand::testing {

class VValleyNetwork {
 public:
  VValley o;                  // the shape
  DEM_TYPE dem;               // `elev` and `D8` in memory; path and DEM ID set
  CHANNELNODELIST_TYPE list;  // path and data ID as the DEM's

  // The shape the network tests start from: one valley of 51 columns (25 either side of the
  // channel) and 60 rows of 10 m, side slope 0.37, fall 0.002, channel 5 m wide and 1 m deep,
  // floor at 100 m in the southern row, lower-left corner (500000, 4000000).
  static VValley defaults() {
    VValley v;
    v.ncols = 51;
    v.nrows = 60;
    v.cellsize = 10.0;
    v.sideSlope = 0.37;
    v.downSlope = 0.002;
    v.floorCells = 1;
    v.floorElevation = 100.0;
    v.channelWidth = 5.0;
    v.channelDepth = 1.0;
    v.xll = 500000.0;
    v.yll = 4000000.0;
    return v;
  }

  int valley_width_cols() const { return o.ncols; }
  int ncols() const { return o.grid_cols(); }
  // The channel column of valley v (0-based, west to east).
  int channel_col(int v = 0) const { return o.channel_col(v); }
  // The node on row r of valley v (its row nrows is its first node, the outlet).
  std::int64_t node_of_row(int r, int v = 0) const {
    return static_cast<std::int64_t>(v) * o.nrows + (o.nrows - r + 1);
  }
  int row_of_node(std::int64_t n) const { return o.nrows - static_cast<int>((n - 1) % o.nrows); }

  float elevation(int c, int r) const { return o.elevation(c, r); }
  // The analytic floor width at `depths` channel depths above the channel.
  double floor_width(double depths) const { return o.floor_width_at_step(depths); }

  // Builds the valleys; `dir` is the data path (with its trailing separator) and `id` the DEM ID.
  // The shape's floor must be one cell wide (the channel).
  void build(const std::string& dir, const std::string& id, const VValley& shape = defaults()) {
    if (shape.floorCells != 1) throw std::invalid_argument("VValleyNetwork: the floor must be one cell wide");
    o = shape;
    const int nc = ncols();
    const int nr = o.nrows;
    dem.SetHeader(nc, nr, o.xll, o.yll, o.cellsize);
    dem.path = dir;
    dem.DEMID = id;
    CreateGridOptions g;
    g.ncols = nc;
    g.nrows = nr;
    g.xmin = o.xll;
    g.ymin = o.yll;
    g.cellsize = o.cellsize;
    g.initialValue = 0.0f;
    g.onDisk = false;
    CreateGrid(dem.elev, g);
    CreateGrid(dem.D8, g);
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c) {
        const int centre = channel_col((c - 1) / valley_width_cols());
        dem.elev.val(c, r) = elevation(c, r);
        dem.D8.val(c, r) = c < centre ? 1 : c > centre ? 5 : 7;
      }
    list.FreeNodeArray();
    const std::int64_t nodes = static_cast<std::int64_t>(o.valleys) * nr;
    list.Initialize(nodes);
    list.SetExtent(o.xll, o.yll, std::nullopt, std::nullopt, nc, nr, o.cellsize);
    list.path = dir;
    list.data_id = id;
    for (int v = 0; v < o.valleys; ++v)
      for (int r = 1; r <= nr; ++r) {
        const std::int64_t n = node_of_row(r, v);
        CHANNELNODE_TYPE& nd = list.node[n];
        nd.col = channel_col(v);
        nd.row = r;
        nd.dem_x = o.xll + (channel_col(v) - 0.5) * o.cellsize;
        nd.dem_y = o.yll + (nr - r + 0.5) * o.cellsize;
        nd.area = static_cast<float>(static_cast<std::int64_t>(r) * valley_width_cols());  // rows 1 to r
        nd.elev = elevation(channel_col(v), r);
        nd.fit_elev.own(nd.elev);
        nd.width.own(static_cast<float>(o.channelWidth));
        nd.depth.own(static_cast<float>(o.channelDepth));
        nd.down = r == nr ? 0 : n - 1;
        if (r > 1) {
          nd.up = {n + 1};
          nd.num_up = 1;
        }
      }
    GetChannels(list, nullptr, true, false, true);
  }
};

}  // namespace kestrand::testing
