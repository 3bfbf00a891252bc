// Synthetic V-shaped valleys for the valley-width and valley-floor tests, built in memory: a DEM
// of one or more parallel valleys side by side, each with a single channel down its middle column
// from the northern to the southern row, its sides rising at a constant side slope to the ridges
// between valleys; D8 codes toward the channels and down them; and a node list with one node per
// channel cell (in each valley, the first node is the outlet on the southern row), accumulation-
// like areas, channel width and depth, and fitted elevations equal to the channel cells' elevations.
// The analytic valley-floor width at a height of k channel depths is 2 k depth / side slope.
// Columns and rows are 1-based, row 1 the northern row; lengths in metres.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "channel/channel_node_list.h"
#include "channel/channels.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand::testing {

struct VValleyOptions {
  int halfWidth = 25;  // columns either side of a channel column
  int nrows = 60;
  int valleys = 1;  // parallel valleys, west to east
  double cellsize = 10.0;
  float sideSlope = 0.37f;    // rise per metre across the valley
  float gradient = 0.002f;    // rise per metre up the valley (northward)
  float base = 100.0f;        // elevation of the channels at the southern row
  float channelWidth = 5.0f;  // metres
  float channelDepth = 1.0f;  // metres
  double xmin = 500000.0;
  double ymin = 4000000.0;
};

class VValley {
 public:
  VValleyOptions o;
  DEM_TYPE dem;               // `elev` and `D8` in memory; path and DEM ID set
  CHANNELNODELIST_TYPE list;  // path and data ID as the DEM's

  int valley_width_cols() const { return 2 * o.halfWidth + 1; }
  int ncols() const { return o.valleys * valley_width_cols(); }
  // The channel column of valley v (0-based, west to east).
  int channel_col(int v = 0) const { return v * valley_width_cols() + o.halfWidth + 1; }
  // The node on row r of valley v (its row nrows is its first node, the outlet).
  std::int64_t node_of_row(int r, int v = 0) const {
    return static_cast<std::int64_t>(v) * o.nrows + (o.nrows - r + 1);
  }
  int row_of_node(std::int64_t n) const { return o.nrows - static_cast<int>((n - 1) % o.nrows); }

  float elevation(int c, int r) const {
    const int v = (c - 1) / valley_width_cols();
    const double u = std::fabs(static_cast<double>(c - channel_col(v))) * o.cellsize;
    const double y = static_cast<double>(o.nrows - r) * o.cellsize;
    return o.base + static_cast<float>(o.gradient * y) + static_cast<float>(o.sideSlope * u);
  }
  // The analytic floor width at `depths` channel depths above the channel.
  double floor_width(double depths) const { return 2.0 * depths * o.channelDepth / o.sideSlope; }

  // Builds the valleys; `dir` is the data path (with its trailing separator) and `id` the DEM ID.
  void build(const std::string& dir, const std::string& id,
             const VValleyOptions& options = VValleyOptions()) {
    o = options;
    const int nc = ncols();
    const int nr = o.nrows;
    dem.SetHeader(nc, nr, o.xmin, o.ymin, o.cellsize);
    dem.path = dir;
    dem.DEMID = id;
    CreateGridOptions g;
    g.ncols = nc;
    g.nrows = nr;
    g.xmin = o.xmin;
    g.ymin = o.ymin;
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
    list.SetExtent(o.xmin, o.ymin, std::nullopt, std::nullopt, nc, nr, o.cellsize);
    list.path = dir;
    list.data_id = id;
    for (int v = 0; v < o.valleys; ++v)
      for (int r = 1; r <= nr; ++r) {
        const std::int64_t n = node_of_row(r, v);
        CHANNELNODE_TYPE& nd = list.node[n];
        nd.col = channel_col(v);
        nd.row = r;
        nd.dem_x = o.xmin + (channel_col(v) - 0.5) * o.cellsize;
        nd.dem_y = o.ymin + (nr - r + 0.5) * o.cellsize;
        nd.area = static_cast<float>(static_cast<std::int64_t>(r) * valley_width_cols());  // rows 1 to r
        nd.elev = elevation(channel_col(v), r);
        nd.fit_elev.own(nd.elev);
        nd.width.own(o.channelWidth);
        nd.depth.own(o.channelDepth);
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
