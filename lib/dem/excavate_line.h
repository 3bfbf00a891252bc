// Line excavation (`ExcavateLine`): the lines of a polyline shapefile are burnt into the DEM's
// elevation layer. Every cell a line crosses is lowered to the lowest valid elevation on that
// line's cells; with a radius, the cells around the line are lowered along a ramp running from the
// line's lowest elevation back up to the untouched surface at the radius. Valid cells are only ever
// lowered and nodata cells never change. Columns and rows are 1-based, row 1 the northern row;
// coordinates and the radius are metres (the DEM header's metre frame, also for a feet DEM).
// Failures: an unreadable shapefile ends the run (the error list's stop); other failures leave the
// DEM's `status` -1 after a printed report; 0 on success.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;
class LINEVECTORTYPE;

// The cells of the straight segment from (x1, y1) to (x2, y2) on `frame`, in the order of the
// integer line rule (from the end with the smaller column, or row for a steep segment; the same
// cells from either end). An end on the grid takes its own cell; an end off the grid is moved to
// the segment's crossing with the grid's edge (`clipLine`). The lists are empty when an end has no
// cell on the grid. `cols` and `rows` are cleared first.
void GetLineCells(const GRID_HEADER& frame, double x1, double y1, double x2, double y2,
                  std::vector<std::int32_t>& cols, std::vector<std::int32_t>& rows);

// The footprint of a line cell: f = nint(radius / cellsize) (0 for a radius not above 0), and for
// each offset (di, dj) with di^2 + dj^2 <= f^2 the weight 1 - sqrt(di^2 + dj^2) * cellsize / radius
// in single precision, clamped to 0 or more; 0 outside the disc. The matrix covers offsets up to
// `half` = min(f, the grid's larger side) in each direction: farther offsets never reach a cell.
struct ExcavationWeights {
  std::int64_t f = 0;
  int half = 0;
  std::vector<float> w;    // (2 half + 1)^2 weights, column offset fastest
  std::vector<int> reach;  // per row offset dj (index dj + half): the largest |di| of a weight
                           // above 0, or -1 when the row has none
  float at(int di, int dj) const {
    return w[static_cast<size_t>(dj + half) * static_cast<size_t>(2 * half + 1) +
             static_cast<size_t>(di + half)];
  }
};
// Throws std::bad_alloc when the matrix cannot be had.
ExcavationWeights excavation_weights(float radius, double cellsize, int ncols, int nrows);

// The frame lines are read and placed on: the DEM's header, in metres (a feet DEM's header not yet
// converted is converted in the copy). The elevation layer of a feet DEM keeps its header in feet,
// so it is never used to place lines.
GRID_HEADER excavation_frame(const DEM_TYPE& dem);

// Excavates the records of `table` (coordinates in metres on `frame`) one after another into
// `elev` (the frame's columns and rows), each record reading the layer as the records before it
// left it. A record's lowest valid elevation over its cells (each part's segments walked on their
// own) is its level m; with f = 0 its valid cells are set to m; otherwise each valid cell z within
// the footprint of a line cell takes the lowest of z and z + (m - z) * weight, over the line cells
// whose footprint covers it. The footprints of one record are held in 64 x 64 tiles of their own,
// so the work and memory of a record grow with its line, not with the grid. False when a write to
// a scratch-file layer failed (reported). Peak memory: the record's cells (8 bytes each) and its
// tiles (16 KiB each).
bool excavate_lines(R4GRID_TYPE& elev, const GRID_HEADER& frame, const LINEVECTORTYPE& table,
                    const ExcavationWeights& weights);

// Reads the polyline shapefile `shapefile` (base name; a trailing ".shp" is passed over) on the
// DEM's metre frame and excavates its lines into `elev` with `radius` (metres). With `debug` the
// layer is then written as path + "lineExcavateChk" and " Created flt raster " and the name is
// written. The elevation layer must be loaded.
void ExcavateLine(DEM_TYPE& dem, std::string_view shapefile, float radius, bool debug);

}  // namespace kestrand
