// Line excavation. The cells of each record are listed once (every part's segments walked by the
// integer line rule shared with the line rasteriser); the record's footprint keeps, per cell, the
// largest weight of any line cell covering it, which gives the lowest candidate (the candidate
// z + (m - z) * weight falls as the weight grows, in single precision too). Records are applied to
// the layer one after another.
#include "dem/excavate_line.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <unordered_map>

#include "datatable/rasterize_lines.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "dem/elev_cells.h"
#include "dem/region_paint.h"
#include "grid/grid_access.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kExcavateRoutine = "ExcavateLine in DEM_Module";
constexpr float kNoLevel = 1.0e30f;

// The largest weight of the footprints of one record, per cell, in 64 x 64 tiles made as the
// footprints reach them. Cleared between records; the tiles' storage is kept for the next.
class FootprintTiles {
 public:
  static constexpr int kBits = 6;
  static constexpr int kSide = 1 << kBits;
  static constexpr int kCells = kSide * kSide;

  void clear() {
    index_.clear();
    used_ = 0;
  }

  // Raises the weights of cells (c0..c1, r) to `weight(c)` where that is larger (c0 <= c1, all
  // on the grid).
  template <typename Weight>
  void raise_row(int c0, int c1, int r, Weight weight) {
    const int tr = (r - 1) >> kBits;
    const int lr = (r - 1) & (kSide - 1);
    int c = c0;
    while (c <= c1) {
      const int tc = (c - 1) >> kBits;
      const int end = std::min(c1, (tc + 1) * kSide);
      float* tile = tile_of(tc, tr) + static_cast<size_t>(lr) * kSide;
      for (; c <= end; ++c) {
        float& cell = tile[(c - 1) & (kSide - 1)];
        const float w = weight(c);
        if (w > cell) cell = w;
      }
    }
  }

  // Calls visit(col, row, weight) for every cell whose weight is above 0.
  template <typename Visit>
  bool for_each(Visit visit) const {
    for (std::uint32_t t = 0; t < used_; ++t) {
      const std::int64_t key = keys_[t];
      const int tr = static_cast<int>(key >> 32);
      const int tc = static_cast<int>(key & 0xffffffff);
      const float* tile = pool_.data() + static_cast<size_t>(t) * kCells;
      for (int lr = 0; lr < kSide; ++lr)
        for (int lc = 0; lc < kSide; ++lc) {
          const float w = tile[lr * kSide + lc];
          if (w > 0.0f && !visit(tc * kSide + lc + 1, tr * kSide + lr + 1, w)) return false;
        }
    }
    return true;
  }

 private:
  float* tile_of(int tc, int tr) {
    const std::int64_t key = (static_cast<std::int64_t>(tr) << 32) | static_cast<std::uint32_t>(tc);
    auto [it, fresh] = index_.try_emplace(key, used_);
    if (fresh) {
      if (used_ == keys_.size()) {
        keys_.push_back(key);
        pool_.resize(pool_.size() + kCells);
      } else {
        keys_[used_] = key;
      }
      std::fill_n(pool_.data() + static_cast<size_t>(used_) * kCells, kCells, 0.0f);
      ++used_;
    }
    return pool_.data() + static_cast<size_t>(it->second) * kCells;
  }

  std::unordered_map<std::int64_t, std::uint32_t> index_;
  std::vector<float> pool_;
  std::vector<std::int64_t> keys_;
  std::uint32_t used_ = 0;
};

// The cells of one record: each part's segments, vertex to vertex, in order.
void record_cells(const GRID_HEADER& frame, const SEGMENTTYPE& seg, std::vector<CellPos>& cells,
                  std::vector<std::int32_t>& cols, std::vector<std::int32_t>& rows) {
  cells.clear();
  const auto n = static_cast<std::int32_t>(std::min(seg.x.size(), seg.y.size()));
  if (n < 2) return;
  for (const auto& [p0, p1] : line_part_ranges(seg.parts, n)) {
    for (std::int32_t k = p0; k < p1; ++k) {
      const auto i = static_cast<size_t>(k - 1);
      GetLineCells(frame, seg.x[i], seg.y[i], seg.x[i + 1], seg.y[i + 1], cols, rows);
      for (size_t j = 0; j < cols.size(); ++j) cells.push_back({cols[j], rows[j]});
    }
  }
}

template <typename Cells>
bool excavate_records(Cells& cells, float nodata, int ncols, int nrows, const GRID_HEADER& frame,
                      const LINEVECTORTYPE& table, const ExcavationWeights& weights) {
  std::vector<CellPos> line;
  std::vector<std::int32_t> cols, rows;
  FootprintTiles tiles;
  for (std::int64_t n = 1; n <= table.nrecords && cells.ok(); ++n) {
    if (!table.has_segment(n)) continue;
    record_cells(frame, table.segment[static_cast<size_t>(n - 1)], line, cols, rows);
    if (line.empty()) continue;

    // The record's level: its lowest valid elevation (a NaN never counts).
    float level = kNoLevel;
    for (const CellPos& p : line) {
      const float v = cells.get(p.col, p.row);
      if (v != nodata && v < level) level = v;
    }
    if (!(level < kNoLevel)) continue;

    if (weights.f < 1) {
      for (const CellPos& p : line) {
        if (cells.get(p.col, p.row) != nodata) cells.set(p.col, p.row, level);
      }
      continue;
    }

    tiles.clear();
    const int h = weights.half;
    for (const CellPos& p : line) {
      for (int dj = -h; dj <= h; ++dj) {
        const int r = p.row + dj;
        if (r < 1 || r > nrows) continue;
        const int reach = weights.reach[static_cast<size_t>(dj + h)];
        if (reach < 0) continue;
        const int c0 = std::max(1, p.col - reach);
        const int c1 = std::min(ncols, p.col + reach);
        if (c0 > c1) continue;
        const int pc = p.col;
        tiles.raise_row(c0, c1, r, [&](int c) { return weights.at(c - pc, dj); });
      }
    }
    tiles.for_each([&](int c, int r, float w) {
      const float z = cells.get(c, r);
      if (z == nodata) return true;
      const float candidate = z + (level - z) * w;
      if (candidate < z) cells.set(c, r, candidate);
      return cells.ok();
    });
  }
  return cells.ok();
}

}  // namespace

void GetLineCells(const GRID_HEADER& frame, double x1, double y1, double x2, double y2,
                  std::vector<std::int32_t>& cols, std::vector<std::int32_t>& rows) {
  cols.clear();
  rows.clear();
  int ca = 0, ra = 0, cb = 0, rb = 0;
  frame.GetColRow(x1, y1, ca, ra);
  frame.GetColRow(x2, y2, cb, rb);
  const bool onA = frame.inside(ca, ra);
  const bool onB = frame.inside(cb, rb);
  if (!onA || !onB) {
    // An end off the grid moves to the segment's crossing with the grid's edge. The clipped
    // columns and rows decide (never the map coordinates, which may be negative anywhere); an end
    // without a crossing keeps -9999 and the segment gives no cell.
    LINESEGMENT_TYPE s;
    s.x[0] = x1;
    s.x[1] = x2;
    s.y[0] = y1;
    s.y[1] = y2;
    frame.clipLine(s);
    if (!onA) {
      ca = s.col[0];
      ra = s.row[0];
    }
    if (!onB) {
      cb = s.col[1];
      rb = s.row[1];
    }
    if (!frame.inside(ca, ra) || !frame.inside(cb, rb)) return;
  }
  for_each_line_cell(ca, ra, cb, rb, frame.ncols, frame.nrows, [&](int c, int r) {
    cols.push_back(c);
    rows.push_back(r);
    return true;
  });
}

ExcavationWeights excavation_weights(float radius, double cellsize, int ncols, int nrows) {
  ExcavationWeights out;
  if (radius > 0.0f && cellsize > 0.0) {
    const double q = static_cast<double>(radius) / cellsize;
    constexpr double kHuge = 4.0e18;
    out.f = q < kHuge ? static_cast<std::int64_t>(q + 0.5) : static_cast<std::int64_t>(kHuge);
  }
  if (out.f < 1) return out;
  out.half = static_cast<int>(std::min<std::int64_t>(out.f, std::max({ncols, nrows, 1})));
  const int h = out.half;
  const auto side = static_cast<size_t>(2 * h + 1);
  out.w.assign(side * side, 0.0f);
  out.reach.assign(side, -1);
  const double f2 = static_cast<double>(out.f) * static_cast<double>(out.f);
  for (int dj = -h; dj <= h; ++dj) {
    for (int di = -h; di <= h; ++di) {
      const std::int64_t d2 = static_cast<std::int64_t>(di) * di + static_cast<std::int64_t>(dj) * dj;
      if (static_cast<double>(d2) > f2) continue;
      const float s = std::sqrt(static_cast<float>(d2));
      const auto along = static_cast<float>(static_cast<double>(s) * cellsize);
      const float w = 1.0f - along / radius;
      if (!(w > 0.0f)) continue;  // the ring beyond the radius keeps 0
      out.w[static_cast<size_t>(dj + h) * side + static_cast<size_t>(di + h)] = w;
      int& reach = out.reach[static_cast<size_t>(dj + h)];
      reach = std::max(reach, std::abs(di));
    }
  }
  return out;
}

GRID_HEADER excavation_frame(const DEM_TYPE& dem) {
  GRID_HEADER frame;
  frame.sized = dem.sized;
  frame.ncols = dem.ncols;
  frame.nrows = dem.nrows;
  frame.xmin = dem.xmin;
  frame.ymin = dem.ymin;
  frame.xmax = dem.xmax;
  frame.ymax = dem.ymax;
  frame.cellsize = dem.cellsize;
  frame.nodata = dem.nodata;
  frame.units = dem.units;
  frame.convertedToMeters = dem.convertedToMeters;
  if ((dem.units == 'f' || dem.units == 'F') && !dem.convertedToMeters) frame_feet_to_metres(frame);
  return frame;
}

bool excavate_lines(R4GRID_TYPE& elev, const GRID_HEADER& frame, const LINEVECTORTYPE& table,
                    const ExcavationWeights& weights) {
  if (!elev.onDisk) {
    MemoryElev cells(elev);
    return excavate_records(cells, elev.nodata, elev.ncols, elev.nrows, frame, table, weights);
  }
  DiskElev cells(elev);
  return excavate_records(cells, elev.nodata, elev.ncols, elev.nrows, frame, table, weights);
}

void ExcavateLine(DEM_TYPE& dem, std::string_view shapefile, float radius, bool debug) {
  dem.status = -1;
  R4GRID_TYPE& elev = dem.elev;
  if (!elev.exists()) {
    report_now(1000, {.routine = kExcavateRoutine, .message = "Elevation grid not loaded"});
    return;
  }
  if (elev.ncols != dem.ncols || elev.nrows != dem.nrows) {
    report_now(1000, {.routine = kExcavateRoutine, .message = "Elevation grid does not match the DEM frame"});
    return;
  }
  if (elev.onDisk) {
    elev.setCellAccess();
    if (elev.status != 0) {
      report_now(1000, {.routine = kExcavateRoutine, .message = "elev%setCellAccess failed"});
      return;
    }
  }

  const GRID_HEADER frame = excavation_frame(dem);
  const std::string name(trim_right(shapefile));
  std::string base = name;
  if (base.size() >= 4) {
    const std::string_view tail = std::string_view(base).substr(base.size() - 4);
    if (tail == ".shp" || tail == ".SHP") base.resize(base.size() - 4);
  }
  LINEVECTORTYPE table;
  ReadPolylineShapefile(table, base, &frame);
  if (table.status != 0) {
    ErrorList errors;
    ReportError(errors, 1000, {.message = "readPolylineShapefile failed for " + name, .stop = true});
    return;
  }

  ExcavationWeights weights;
  try {
    weights = excavation_weights(radius, frame.cellsize, frame.ncols, frame.nrows);
  } catch (const std::bad_alloc&) {
    table.DestroyLineVector();
    ErrorList errors;
    ReportError(errors, 200, {.message = "Transition matrix in ExcavateLine", .stop = true});
    return;
  }

  const bool written = excavate_lines(elev, frame, table, weights);
  table.DestroyLineVector();
  if (!written) return;

  if (debug) {
    const std::string check = std::string(trim_right(dem.path)) + "lineExcavateChk";
    WritefltR4(elev, check);
    if (elev.status == 0) console().free_line("Created flt raster " + check);
  }
  dem.status = 0;
}

}  // namespace kestrand
