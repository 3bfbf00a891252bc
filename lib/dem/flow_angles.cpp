// Flow angles: the scan over the flooded elevation layer, the facet angle of ordinary cells, and
// the collection of each flat for the flat drainer. Buffers of small flats are reused from flat to
// flat, those of large flats given back once the flat is drained; the neighbour table of a flat
// comes from a position index whose memory follows the flat's cells (flat_cell_index.h).
// Peak memory: the layers (elevations, angles, contour curvature: 12 bytes a cell) and, for the
// largest flat, about 100 bytes a flat cell while its surface is built.
#include "dem/flow_angles.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/elev_cells.h"
#include "dem/flat_cell_index.h"
#include "dem/flats.h"
#include "dem/lane_arctangent.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/memory_hint.h"
#include "platform/threads.h"

namespace kestrand {

namespace {

constexpr const char* kFlowRoutine = "FLOW called by GetFlowDirections in DEM_Module";
constexpr const char* kAngle1Routine = "angle1 in DEM_Module";

inline int dc(int k) {
  return kSouthFirstColStep[static_cast<size_t>(k)];
}
inline int dr(int k) {
  return kSouthFirstRowStep[static_cast<size_t>(k)];
}

// The angle that points at neighbour k of the south-first order (S, SW, W, NW, N, NE, E, SE).
const std::array<float, 9> kPointAt = {0.0f,
                                       static_cast<float>(kPi),
                                       static_cast<float>(5.0 * kPi / 4.0),
                                       static_cast<float>(3.0 * kPi / 2.0),
                                       static_cast<float>(7.0 * kPi / 4.0),
                                       0.0f,
                                       static_cast<float>(kPi / 4.0),
                                       static_cast<float>(kPi / 2.0),
                                       static_cast<float>(3.0 * kPi / 4.0)};

// Writes angles into `aspect`: straight in memory, else through the cell setter.
struct AspectOut {
  R4GRID_TYPE& g;
  void set(int c, int r, float v) {
    if (!g.onDisk)
      g.val(c, r) = v;
    else
      SetR4CellColRow(g, c, r, v);
  }
};

// The fewest cells of a layer for each thread of the scan.
constexpr std::int64_t kCellsPerThread = 1 << 14;

// Flats of more cells than this give their buffers back once drained.
constexpr std::size_t kKeptFlatBuffer = std::size_t{1} << 16;

template <typename Cells>
class FlowRun {
 public:
  FlowRun(DEM_TYPE& dem, Cells& cells, bool markBcon)
      : dem_(dem), cells_(cells), aspect_{dem.aspect}, markBcon_(markBcon) {}

  // False when the scan stopped early (reported).
  bool run() { return scan_rows(1, dem_.elev.nrows); }

  // The scan of rows r0 .. r1. With `events` (one list a row, the layer in memory) the flats and
  // the reports of undefined directions are not acted on but noted in their row's list in column
  // order (a flat's cell as its column, a report as minus its column), for `act_on_events`; every
  // other cell gets its angle, which depends on the magnitudes of its block alone, so rows may be
  // scanned in any order and on several threads at once, each with a run of its own.
  bool scan_rows(int r0, int r1, std::vector<std::vector<int>>* events = nullptr) {
    const int ncols = dem_.elev.ncols;
    const int nrows = dem_.elev.nrows;
    const float Ne = dem_.elev.nodata;
    const float Na = dem_.aspect.nodata;
    R4GRID_TYPE& bcon = dem_.bcon;
    const bool hasBcon = markBcon_ && bcon.exists() && bcon.ncols == ncols && bcon.nrows == nrows;
    for (int r = r0; r <= r1; ++r) {
      rowEvents_ = events != nullptr ? &(*events)[static_cast<size_t>(r - 1)] : nullptr;
      const bool laneRow = cellLanes_ && r > 1 && r < nrows;
      for (int c = 1; c <= ncols; ++c) {
        if constexpr (std::is_same_v<Cells, MemoryElev>) {
          // Sixteen cells inside the border at once, unless one of them is nodata or a flat's.
          if (laneRow && c > 1 && c + kCellLanes - 1 < ncols && angles_of_lanes(c, r)) {
            c += kCellLanes - 1;
            continue;
          }
        }
        const float z = cells_.get(c, r);
        if (z == Ne) {
          aspect_.set(c, r, Na);
          if (hasBcon) {
            if (!bcon.onDisk)
              bcon.val(c, r) = -1.0f;
            else
              SetR4CellColRow(bcon, c, r, -1.0f);
          }
          continue;
        }
        if (!(z < 0.0f)) continue;
        const float e0 = -z;
        if constexpr (std::is_same_v<Cells, MemoryElev>) {
          // Inside the border the block is read once, straight from the layer, for both the test
          // for a flat and the facet rule.
          if (c > 1 && c < ncols && r > 1 && r < nrows) {
            const size_t n = static_cast<size_t>(ncols);
            const float* p = cells_.data + static_cast<size_t>(r - 2) * n + static_cast<size_t>(c - 2);
            const Block b = {
                {{p[0], p[1], p[2]}, {p[n], p[n + 1], p[n + 2]}, {p[2 * n], p[2 * n + 1], p[2 * n + 2]}}};
            bool lower = false;
            for (size_t j = 0; j < 3; ++j)
              for (size_t i = 0; i < 3; ++i) lower |= (j != 1 || i != 1) && std::fabs(b[j][i]) < e0;
            if (!lower) {
              finish_inside_angles();
              if (rowEvents_ != nullptr) {
                rowEvents_->push_back(c);
              } else if (!handle_flat(c, r, z)) {
                return false;
              }
            } else if (lanes_) {
              angle_of_block_or_later(c, r, e0, b);
            } else {
              aspect_.set(c, r, angle_of_block(c, e0, b));
            }
            continue;
          }
        }
        bool flat = true;
        for (int k = 1; k <= 8; ++k) {
          const int nc = c + dc(k);
          const int nr = r + dr(k);
          if (nc < 1 || nc > ncols || nr < 1 || nr > nrows || std::fabs(cells_.get(nc, nr)) < e0) {
            flat = false;
            break;
          }
        }
        if (!flat) {
          aspect_.set(c, r, angle1(c, r, e0));
        } else {
          finish_inside_angles();
          if (rowEvents_ != nullptr) {
            rowEvents_->push_back(c);
          } else if (!handle_flat(c, r, z)) {
            return false;
          }
        }
        if (!cells_.ok()) {
          finish_inside_angles();
          return false;
        }
      }
      finish_inside_angles();
    }
    rowEvents_ = nullptr;
    return cells_.ok();
  }

  // What `scan_rows` noted, in the one-thread scan's order: each flat whose cell is still
  // unvisited (negative) is collected and drained, each report whose cell no earlier flat took is
  // made, as the one-thread scan meets them.
  bool act_on_events(const std::vector<std::vector<int>>& events) {
    for (size_t row = 0; row < events.size(); ++row) {
      const int r = static_cast<int>(row) + 1;
      for (const int e : events[row]) {
        const int c = e < 0 ? -e : e;
        const float z = cells_.get(c, r);
        if (!(z < 0.0f)) continue;
        if (e < 0) {
          report_now(1000, {.routine = kAngle1Routine, .message = " Undefined flow direction"});
        } else if (!handle_flat(c, r, z)) {
          return false;
        }
      }
    }
    return true;
  }

  int flats() const { return nflats_; }

 private:
  using Block = std::array<std::array<float, 3>, 3>;

  float angle1(int c, int r, float e0) {
    Block b{};
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        b[static_cast<size_t>(j + 1)][static_cast<size_t>(i + 1)] = cells_.get(c + i, r + j);
    return angle_of_block(c, e0, b);
  }

  // The report of an undefined direction at column c of the row scanned: made now, or noted.
  void undefined_at(int c) {
    if (rowEvents_ != nullptr) {
      rowEvents_->push_back(-c);
    } else {
      report_now(1000, {.routine = kAngle1Routine, .message = " Undefined flow direction"});
    }
  }

  float angle_of_block(int c, float e0, const Block& b) {
    bool undefined = false;
    const float a = facet_angle(e0, b, undefined);
    if (undefined) undefined_at(c);
    return a;
  }

  // Cells c .. c + 15 of row r (inside the border, the layer in memory) by the facet rule's lanes;
  // false, with nothing set, where they do not take them.
  bool angles_of_lanes(int c, int r) {
    const size_t n = static_cast<size_t>(dem_.elev.ncols);
    const float* p = cells_.data + static_cast<size_t>(r - 1) * n + static_cast<size_t>(c - 1);
    FacetRowLanes lanes;
    if (!facet_angles_of_lanes(p - n, p, p + n, dem_.elev.nodata, lanes)) return false;
    for (unsigned m = lanes.ordinary; m != 0; m &= m - 1) {
      const int k = __builtin_ctz(m);
      if ((lanes.undone >> k & 1u) == 0) {
        aspect_.set(c + k, r, lanes.angle[k]);
        continue;
      }
      const float* q = p + k - n - 1;
      const Block b = {
          {{q[0], q[1], q[2]}, {q[n], q[n + 1], q[n + 2]}, {q[2 * n], q[2 * n + 1], q[2 * n + 2]}}};
      aspect_.set(c + k, r, angle_of_block(c + k, -p[k], b));
    }
    return true;
  }

  // The facet rule for (c, r), whose angle is set at once unless its arctangent is left for the
  // next batch of them.
  void angle_of_block_or_later(int c, int r, float e0, const Block& b) {
    bool undefined = false;
    float angle = 0.0f;
    FacetInsideAngle& in = later_[static_cast<size_t>(laterCount_)];
    if (facet_angle_or_inside(e0, b, undefined, angle, in)) {
      laterCol_[static_cast<size_t>(laterCount_)] = c;
      laterRow_[static_cast<size_t>(laterCount_)] = r;
      laterS1_[static_cast<size_t>(laterCount_)] = in.s1;
      laterS2_[static_cast<size_t>(laterCount_)] = in.s2;
      if (++laterCount_ == kLater) finish_inside_angles();
      return;
    }
    if (undefined) undefined_at(c);
    aspect_.set(c, r, angle);
  }

  // The angles left for later: their arctangents over the lanes, then base + turn * angle as the
  // facet rule forms it.
  void finish_inside_angles() {
    if (laterCount_ == 0) return;
    std::array<float, kLater> rb{};
    atan2_of_positive_pairs(laterS2_.data(), laterS1_.data(), rb.data(), laterCount_);
    for (size_t i = 0; i < static_cast<size_t>(laterCount_); ++i)
      aspect_.set(laterCol_[i], laterRow_[i], later_[i].base + later_[i].turn * rb[i]);
    laterCount_ = 0;
  }

  // True when neighbour (c, r), at the flat's level, has a neighbour lower than that level.
  bool is_way_out(int c, int r, float level) const {
    for (int k = 1; k <= 8; ++k)
      if (std::fabs(cells_.get(c + dc(k), r + dr(k))) < level) return true;
    return false;
  }

  // Collects the flat that holds (c0, r0) and gives its cells their angles. False when the flat's
  // arrays could not be had (reported; the scan stops).
  bool handle_flat(int c0, int r0, float z0) {
    ++nflats_;
    const float e0 = -z0;
    const float Ne = dem_.elev.nodata;
    FlatRegion& f = region_;
    try {
      f.cell.clear();
      f.e1.clear();
      f.e2.clear();
      cells_.set(c0, r0, e0);
      f.cell.push_back({c0, r0});
      f.e1.push_back(0);
      f.e2.push_back(2);
      f.minCol = f.maxCol = c0;
      f.minRow = f.maxRow = r0;
      for (std::size_t head = 0; head < f.cell.size(); ++head) {
        const CellPos u = f.cell[head];
        for (int k = 1; k <= 8; ++k) {
          const int nc = u.col + dc(k);
          const int nr = u.row + dr(k);
          const float v = cells_.get(nc, nr);
          if (v == z0) {
            if (is_way_out(nc, nr, std::fabs(v))) {
              f.e1[head] = 0;
              f.e2[head] = 0;
            } else {
              f.cell.push_back({nc, nr});
              f.e1.push_back(0);
              f.e2.push_back(2);
              f.minCol = std::min(f.minCol, nc);
              f.maxCol = std::max(f.maxCol, nc);
              f.minRow = std::min(f.minRow, nr);
              f.maxRow = std::max(f.maxRow, nr);
              cells_.set(nc, nr, std::fabs(v));
            }
          } else if (std::fabs(v) > 0.0f && std::fabs(v) > e0 && f.e2[head] == 2) {
            f.e1[head] = 1;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      report_now(200, {.routine = kFlowRoutine, .message = "hold_cell"});
      return false;
    }

    const std::size_t n = f.cell.size();
    if (n == 1) {
      float angle = -1.0f;
      for (int k : {1, 3, 5, 7, 2, 4, 6, 8}) {
        if (std::fabs(cells_.get(c0 + dc(k), r0 + dr(k))) <= e0) {
          angle = kPointAt[static_cast<size_t>(k)];
          break;
        }
      }
      aspect_.set(c0, r0, angle);
      return true;
    }

    f.high.clear();
    f.drains.clear();
    for (std::size_t k = 0; k < n; ++k) {
      if (f.e1[k] == 1) f.high.push_back(static_cast<std::int32_t>(k + 1));
      if (f.e2[k] == 0) f.drains.push_back(static_cast<std::int32_t>(k + 1));
    }
    if (f.drains.empty()) {
      for (std::size_t k = 0; k < n; ++k) {
        for (int j = 1; j <= 8; ++j) {
          if (cells_.get(f.cell[k].col + dc(j), f.cell[k].row + dr(j)) == Ne) {
            f.e2[k] = 0;
            f.drains.push_back(static_cast<std::int32_t>(k + 1));
            break;
          }
        }
      }
    }
    for (std::int32_t& v : f.e2) v += 2;

    // Neighbour table and seeds. The position index of a large flat is given back before the
    // flat's surface is built.
    index_.reset(n, dem_.elev.ncols, f.minCol, f.maxCol, f.minRow, f.maxRow);
    for (std::size_t k = 0; k < n; ++k)
      index_.insert(f.cell[k].col, f.cell[k].row, static_cast<std::int32_t>(k + 1));
    f.neighbours.assign(8 * n, 0);
    f.seed.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
      const CellPos p = f.cell[k];
      for (int j = 1; j <= 8; ++j) {
        const int nc = p.col + dc(j);
        const int nr = p.row + dr(j);
        f.neighbours[8 * k + static_cast<size_t>(j - 1)] = index_.find(nc, nr);
        if (f.seed[k] == 0 && cells_.get(nc, nr) == z0) f.seed[k] = 1;
      }
    }
    index_.release_above(kKeptFlatBuffer);

    ErrorList errors;
    Raise_flat(dem_, z0, errors, f, nflats_, result_, work_);
    if (ErrorsPresent(errors)) PrintErrors(errors);
    // The buffers of a large flat are given back, so that they are not held beside the next
    // flat's; those of small flats are kept for the next one.
    if (n > kKeptFlatBuffer) {
      region_ = FlatRegion();
      result_ = FlatDrainResult();
      work_ = FlatDrainWork();
    }
    return true;
  }

  DEM_TYPE& dem_;
  Cells& cells_;
  AspectOut aspect_;
  bool markBcon_;
  // Cells whose angle waits for its arctangent, taken kLater at a time in the lanes (where they
  // are used), and at the end of each row and before each flat.
  static constexpr int kLater = 4 * kArctangentLanes;
  bool lanes_ = lane_arctangent_in_use();
  // Whole groups of cells of a row in the facet rule's lanes.
  static constexpr int kCellLanes = 16;
  bool cellLanes_ = facet_lanes_available();
  int laterCount_ = 0;
  std::array<FacetInsideAngle, kLater> later_{};
  std::array<int, kLater> laterCol_{};
  std::array<int, kLater> laterRow_{};
  std::array<float, kLater> laterS1_{};
  std::array<float, kLater> laterS2_{};
  int nflats_ = 0;
  // The event list of the row `scan_rows` is on (null: act at once).
  std::vector<int>* rowEvents_ = nullptr;
  FlatRegion region_;
  FlatDrainResult result_;
  FlatDrainWork work_;
  FlatCellIndex index_;
};

template <typename Cells>
bool flow_layer(DEM_TYPE& dem, Cells& cells, int& flats, bool markBcon) {
  FlowRun<Cells> run(dem, cells, markBcon);
  const bool ok = run.run();
  flats = run.flats();
  return ok;
}

// The scan of a layer in memory on `threads` threads: the rows' ordinary cells on all of them
// (each thread a run of its own, rows handed out in small groups), then the flats and the reports
// on this one, in the one-thread scan's order, so that every angle, flat number and console line
// is the one-thread scan's. Memory: an int for each flat cell and report, 24 bytes a row.
bool flow_layer_threaded(DEM_TYPE& dem, MemoryElev& cells, int& flats, bool markBcon, int threads) {
  const int nrows = dem.elev.nrows;
  std::vector<std::vector<int>> events(static_cast<size_t>(nrows));
  bool failed = false;
#pragma omp parallel num_threads(threads)
  {
    region_enter();
    FlowRun<MemoryElev> rows(dem, cells, markBcon);
#pragma omp for schedule(dynamic, 8)
    for (int r = 1; r <= nrows; ++r) {
      try {
        rows.scan_rows(r, r, &events);
      } catch (const std::bad_alloc&) {
#pragma omp atomic write
        failed = true;
      }
    }
    region_leave();
  }
  region_join();
  if (failed) {
    report_now(200, {.routine = kFlowRoutine, .message = "hold_cell"});
    return false;
  }
  FlowRun<MemoryElev> run(dem, cells, markBcon);
  const bool ok = run.act_on_events(events);
  flats = run.flats();
  return ok;
}

}  // namespace

void Flow(DEM_TYPE& dem) {
  Flow(dem, true);
}

void Flow(DEM_TYPE& dem, bool markContourCurvature) {
  dem.status = -1;
  R4GRID_TYPE& elev = dem.elev;
  if (!elev.exists()) {
    report_now(1000, {.routine = kFlowRoutine, .message = "Elevation grid not loaded"});
    return;
  }
  if (!dem.aspect.exists() || dem.aspect.ncols != elev.ncols || dem.aspect.nrows != elev.nrows) {
    report_now(1000, {.routine = kFlowRoutine, .message = "aspect grid does not match the DEM frame"});
    return;
  }
  if (elev.onDisk) {
    elev.setCellAccess();
    if (elev.status != 0) {
      report_now(1000, {.routine = kFlowRoutine, .message = "DEM%elev%setCellAccess failed"});
      return;
    }
  }
  console().free_line("Draining flats");
  console().empty_line();
  dem_module_state().flowFlats = 0;
  if (markContourCurvature && !dem.bcon.exists()) dem.GetBcon();
  if (dem.aspect.onDisk && !dem.aspect.cellAccess) dem.aspect.setCellAccess();

  int flats = 0;
  bool ok = false;
  // Rows of a few thousand cells or more go to several threads where every layer is in memory.
  const bool bconOnDisk = markContourCurvature && dem.bcon.exists() && dem.bcon.onDisk;
  const int threads = elev.onDisk || dem.aspect.onDisk || bconOnDisk
                          ? 1
                          : threads_for(static_cast<std::int64_t>(elev.cells.size()), kCellsPerThread);
  if (!elev.onDisk && threads > 1) {
    MemoryElev cells(elev);
    ok = flow_layer_threaded(dem, cells, flats, markContourCurvature, threads);
  } else if (!elev.onDisk) {
    MemoryElev cells(elev);
    ok = flow_layer(dem, cells, flats, markContourCurvature);
  } else {
    DiskElev cells(elev);
    ok = flow_layer(dem, cells, flats, markContourCurvature);
  }
  dem_module_state().flowFlats = flats;
  release_freed_memory();  // the flats' buffers
  if (!ok) return;
  console().write_line(" Flats fixed: " + format_i(flats, 10) + std::string(32, ' '));
  console().write_line(std::string(63, '='));
  dem.status = 0;
}

int last_flow_flat_count() {
  return dem_module_state().flowFlats;
}

}  // namespace kestrand
