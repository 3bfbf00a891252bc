// The channel-edge mapper `MAP_EDGES` of Mirrabel: reads the channel-edge shapefile "cw_" + grid ID
// (".dbf" for its record count, ".shp" for its rings) in the data directory, lays its rings over the
// grid and returns `TA`, the framed grid (columns 0..NCOLS + 1, rows 0..NROWS + 1) of the share of
// each cell that the rings' areas do not cover: 1.0 where no line touches a cell. It writes nothing on
// success; a missing or unreadable file or a vertex outside the grid writes its message (for a vertex,
// also a line naming the ".shp", the record with its ID, the point, and one giving the grid's extent)
// and " Return to stop", reads one console line and ends the run (RunStopped).
#pragma once

#include <cstdint>
#include <string>

#include "mirrabel/crossing_lists.h"
#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

// What the mapper needs of Mirrabel's program data: the data directory with its closing separator,
// the grid ID (both used without trailing blanks) and the grid frame, XMAX and YMAX being the x of
// the east edge and the y of the north edge (XLL + NCOLS x CELLSIZE, YLL + NROWS x CELLSIZE).
// NCOLS, NROWS and CELLSIZE must be positive.
struct EdgeMapFrame {
  std::string DATAPATH;
  std::string GRIDID;
  std::int32_t NCOLS = 0;
  std::int32_t NROWS = 0;
  double XLL = 0.0;
  double YLL = 0.0;
  float CELLSIZE = 0.0f;
  double XMAX = 0.0;
  double YMAX = 0.0;
};

// The frame's far edges computed from the others (XMAX, YMAX in double precision).
void set_far_edges(EdgeMapFrame& frame);

// The channel-edge file names: TRIM(DATAPATH) + "cw_" + TRIM(GRIDID) + `extension`.
std::string channel_edge_file(const EdgeMapFrame& frame, const std::string& extension);

// The line work of the mapper, up to the end of its recording pass: the files opened and read twice,
// every touched cell numbered in `IGRID` and its crossing list filled. Failures end the run as above.
CrossingLists record_channel_edges(const EdgeMapFrame& frame);

// The finish of the mapper: every framed cell of TA, border ring included, from covered share to
// uncovered share 1 - MIN(share, 1).
void uncovered_share(FramedGrid<float>& TA);

// The whole mapper: `TA` as described above.
FramedGrid<float> MAP_EDGES(const EdgeMapFrame& frame);

}  // namespace kestrand::mirrabel
