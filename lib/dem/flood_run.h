// One call of `Flood` over one kind of cells (`FloodRun`): its state and the small steps of its
// kept outlet walk, with the directions of the boundary walks and the routine names it reports
// under. Its larger members are defined by role beside it: the depression scan and the cut
// (flood_scan.h), the outlet search (flood_outlet_walk.h) and the mending of the kept walk
// (flood_kept_walk.h). Columns and rows 1-based, row 1 northern; failures are reported at once.
// Only flood.cpp includes these headers: their definitions are internal to it (see there).
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/depression_paint.h"
#include "dem/elev_cells.h"
#include "dem/rim_cycle.h"
#include "inputfile/error_list.h"
#include "platform/console.h"

namespace kestrand {
namespace {

inline constexpr const char* kFloodRoutine = "Flood in DEM_Module";
inline constexpr const char* kFlagRoutine = "FlagClosedDepressions in DEM_Module";
inline constexpr const char* kFillRoutine = "Fill in DEM_module";
inline constexpr const char* kExcavateRoutine = "excavate, CONTAINED in Flood in DEM_Module";

// Directions 1..8 of the boundary walks in the south-first order (S, SW, W, NW, N, NE, E, SE),
// with 9 for "none found": the next direction, the direction to resume from after a move in
// direction d, and the previous direction.
inline constexpr int kNext[10] = {0, 2, 3, 4, 5, 6, 7, 8, 1, 1};
inline constexpr int kBack[9] = {0, 7, 7, 1, 1, 3, 3, 5, 5};
inline constexpr int kPrev[10] = {0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
inline int dc(int d) {
  return kSouthFirstColStep[static_cast<size_t>(d)];
}
inline int dr(int d) {
  return kSouthFirstRowStep[static_cast<size_t>(d)];
}

// More steps than a boundary walk can take without repeating a state (eight directions at every
// cell): a walk still going after them circles a boundary that never leads back to its end.
inline std::int64_t walk_limit(int ncols, int nrows) {
  return 8 * (static_cast<std::int64_t>(ncols) + 2) * (static_cast<std::int64_t>(nrows) + 2) + 16;
}

// One call of `Flood` over one kind of cells.
template <typename Cells>
class FloodRun {
 public:
  FloodRun(Cells& cells, int ncols, int nrows, float nodata, double cellsize, float cutLength, float cutDepth)
      : cells_{cells, log_, ncols},
        ncols_(ncols),
        nrows_(nrows),
        N_(nodata),
        cellsize_(cellsize),
        cutLength_(cutLength),
        cutDepth_(cutDepth) {
    for (int d = 1; d <= 8; ++d) flatStep_[d] = static_cast<std::int64_t>(dr(d)) * ncols + dc(d);
  }

  // The depression scan: drains at interior nodata, the console table head, then every interior cell;
  // false when the scan stopped on an error (reported).
  bool run(std::int64_t& cutting, std::int64_t& filling);

  bool paintFailed() const { return paintFailed_; }
  std::int64_t lowered() const { return lowered_; }
  std::int64_t raised() const { return raised_; }
  std::int64_t examined() const { return examined_; }

 private:
  void paint(int c, int r) {
    if (!drain_paint<kSouthFirstOrder>(queue_, cells_, ncols_, nrows_, c, r, kFloodRoutine,
                                       "holdEdge in paint"))
      paintFailed_ = true;
  }

  // Every interior nodata cell starts a paint from each positive neighbour, so that the cells
  // draining into holes of the data count as open.
  void drain_to_interior_nodata();

  // The first column from `c` to the last but one whose cell in row `r` passes `test`, or the edge
  // column `ncols` when none does. The cells are read in order; in memory straight along the row.
  template <typename Test>
  int next_column(int r, int c, const Test& test) const {
    const int last = ncols_ - 1;
    if constexpr (std::is_same_v<Cells, MemoryElev>) {
      const float* row = cells_.inner.data + static_cast<std::ptrdiff_t>(r - 1) * ncols_ - 1;
      while (c <= last && !test(row[c])) ++c;
    } else {
      while (c <= last && !test(cells_.get(c, r))) ++c;
    }
    return c;
  }

  bool has_nodata_neighbour(int c, int r) const {
    for (int k = 1; k <= 8; ++k) {
      if (cells_.get(c + dc(k), r + dr(k)) == N_) return true;
    }
    return false;
  }

  // Removes depressions from the scan cell X = (c, r) until X no longer lies above N.
  bool remove_depressions_at(int c, int r, std::int64_t& cutting, std::int64_t& filling);

  // Walks around the nodata area next to X along the data cells that border it, painting from
  // every cell above N met on the way.
  void walk_around_nodata(int xc, int xr);

  // The direction the outlet search starts from at X: the first direction below N after one
  // above N (the flag already set by a region cell to the south-east, or by `forceFlag`), 9 when
  // there is none.
  int start_direction(int xc, int xr, bool forceFlag) const;

  // The outlet of the region above N that holds X: the open rim cell (below N) with the lowest
  // elevation met by a Moore-neighbour walk around the region's outer boundary, the first met on
  // a tie, and the region cell I it was seen from. `forceFlag` starts the direction search with
  // its flag set. False when no open cell was met. The walk of the last search is kept and only
  // its changed steps are walked again (rim_cycle.h); a search with `forceFlag` always walks.
  bool find_outlet(int xc, int xr, bool forceFlag, CellPos& O, CellPos& I, float& best);

  // The full walk from X starting after direction `dstart`. The walk ends on the first step at X
  // that it has taken before; from the first step it repeats, a walk goes round in a cycle. With
  // `keep`, that cycle is kept for the next search when its steps are all distinct.
  bool walk_outlet(int xc, int xr, int dstart, bool keep, CellPos& O, CellPos& I, float& best);

  // ---- The kept walk ----

  struct WalkStep {
    std::int32_t qc;
    std::int32_t qr;
    int d;
    float ev;
  };

  std::int64_t step_key(std::int64_t qc, std::int64_t qr, int d) const {
    return (((qr - 1) * static_cast<std::int64_t>(ncols_) + (qc - 1)) << 3) | (d - 1);
  }
  std::int64_t node_key(std::int32_t id) const { return cyc_.at(id).key; }
  // The step map's view of a node's key.
  auto key_of() const {
    return [this](std::int32_t id) { return node_key(id); };
  }

  // The map of kept steps, with `dirs_` holding for each cell the directions d whose step at
  // that cell is in the map (bit d - 1): a cell's steps are found by probing only those.
  // For each cell, the directions (bit d - 1) of the kept steps and of the planned walk's fresh
  // steps that stand on it, side by side so that one look finds both.
  struct DirMarks {
    std::uint8_t kept = 0;
    std::uint8_t fresh = 0;
  };

  // A row and a cell more than the grid before it and a row and three cells after it, always
  // unmarked, so that the rows of four read by `kept_steps_near` stay inside for every cell.
  void ensure_step_dirs();
  // The kept steps that may stand on the cell at `m` or examine it: the marks of the cells from
  // its north-west to its south-east neighbour, read as three rows of four cells, each row's bits
  // kept where `nearMask_` tells a step at or towards the middle. For an inner cell a bit is such a
  // step (bit d - 1 of the kept byte of the cell at minus (dc, dr)); for a cell of the border ring
  // the rows run over into the rows beside it, so a clear result alone tells (no kept step is near).
  void kept_steps_near(const DirMarks* m, std::uint64_t hits[3]) const {
    static_assert(sizeof(DirMarks) == 2);
    std::memcpy(&hits[0], m - ncols_ - 1, 8);
    std::memcpy(&hits[1], m - 1, 8);
    std::memcpy(&hits[2], m + ncols_ - 1, 8);
    for (int k = 0; k < 3; ++k) hits[k] &= nearMask_[k];
  }
  // The step map's note of where it put a node's entry.
  auto slot_of() {
    return [this](std::int32_t id, std::int32_t slot) { cyc_.at(id).mapSlot = slot; };
  }
  void map_step(std::int64_t key, std::int32_t id) {
    ensure_step_dirs();
    map_.insert(key, id, slot_of());
    marks_[key >> 3].kept |= static_cast<std::uint8_t>(1u << (key & 7));
  }
  // Takes the node's step out of the map, if it is there.
  void unmap_step(std::int32_t id) {
    rim::Node& n = cyc_.at(id);
    if (n.mapSlot < 0) return;
    const std::int32_t at = n.mapSlot;
    n.mapSlot = -1;
    map_.erase_at(at, id, slot_of());
    const std::int64_t key = n.key;
    marks_[key >> 3].kept &= static_cast<std::uint8_t>(~(1u << (key & 7)));
  }
  // The fresh steps of the walk being planned: the fresh marks of `dirs_` marks their directions at each cell
  // as `dirs_` does the kept steps'. A marked step is the walk's first repeated step, met once per plan, so
  // its plan index is looked up along the plan.
  void index_fresh(std::int64_t key) {
    ensure_step_dirs();
    marks_[key >> 3].fresh |= static_cast<std::uint8_t>(1u << (key & 7));
  }
  void unindex_fresh(std::int64_t key) {
    marks_[key >> 3].fresh &= static_cast<std::uint8_t>(~(1u << (key & 7)));
  }
  std::int32_t find_fresh(std::int64_t key) {
    if (marks_ == nullptr || ((marks_[key >> 3].fresh >> (key & 7)) & 1u) == 0) return -1;
    for (std::size_t i = 0; i < plan_.size(); ++i)
      if (plan_[i].fresh >= 0 && node_key(plan_[i].fresh) == key) return static_cast<std::int32_t>(i);
    return -1;
  }

  // The node of a kept step, or -1.
  std::int32_t find_step(std::int64_t key) const {
    if (marks_ == nullptr || ((marks_[key >> 3].kept >> (key & 7)) & 1u) == 0) return -1;
    return map_.find(key, key_of());
  }

  void drop_cycle() {
    if (!log_.active()) return;
    for (std::size_t i = 0; i < cyc_.nodes.size(); ++i) unmap_step(static_cast<std::int32_t>(i));
    cyc_.reset();
    log_.stop();
  }

  void arm_log() {
    // Past about twice the cycle's steps, marking the written cells costs more than walking and
    // keeping the cycle afresh.
    log_.arm(std::max<std::size_t>(1024, 2 * static_cast<std::size_t>(cyc_.count)));
  }

  // Keeps the cycle of the full walk just taken: its steps from the first step at X in direction
  // `repeated` on. Nothing is kept when a step comes twice (the walk went round more than once).
  void keep_cycle(int xc, int xr, int repeated);

  // A new step node (mapped once it joins the kept cycle).
  std::int32_t new_step(std::int32_t qc, std::int32_t qr, int d, float ev, std::int64_t key) {
    return cyc_.make(qc, qr, d, ev, key);
  }

  void mark_affected(std::int32_t id) {
    if (id < 0) return;
    rim::Node& n = cyc_.at(id);
    if (n.affected) return;
    n.affected = true;
    affected_.push_back(id);
  }

  // Lets go the kept steps from `x` up to `stop` (not included) along the old cycle; their count.
  std::int32_t free_steps(std::int32_t x, std::int32_t stop);
  void free_step(std::int32_t x) {
    unmap_step(x);
    cyc_.at(x).affected = false;
    cyc_.release(x);
  }

  // One item of the new walk: the kept steps of the old cycle from node `from` up to node `to` (not
  // included; -1 when the run goes on to the node the old cycle was entered at), or a fresh step.
  struct PlanItem {
    std::int32_t from;
    std::int32_t to;
    std::int32_t fresh;
  };

  // Where the walk from X met the kept cycle: whether it met a kept step, the first kept step it
  // met (where the old cycle is entered), and the plan index of the walk's first repeated step.
  struct WalkMeeting {
    bool entered = false;
    std::int32_t base = -1;
    std::int32_t z = -1;
  };

  // Makes the kept cycle that of the walk from the step (X, d0) over the cells as they are now,
  // and `tail_` the fresh steps the walk takes before it. False when it cannot (the caller then
  // walks in full): the walk's first repeated step is not at X, or runs of kept steps repeat.
  bool update_cycle(int xc, int xr, int d0);

  // Marks the kept steps standing on a written cell or examining one (in any order: the marks are a
  // set, and the plan sorts them along the cycle). Only steps in the map are probed for, as the
  // marks tell. False (every mark taken back) when so much of the cycle changed that walking it
  // afresh costs less than mending it.
  bool mark_written_steps(std::int32_t& oldLen);

  // Plans the walk from X: fresh steps until the first kept step that is not affected (where the
  // old cycle is entered), then runs of kept steps up to the next affected step and fresh steps in
  // between, until a step comes again. False, with the fresh steps released, when the plan cannot
  // be used. The plan's steps are distinct (a fresh step stands where no unaffected kept step does,
  // and runs end at distinct affected steps), so the walk stays within its step limit.
  bool plan_walk(int xc, int xr, int d0, std::int32_t oldLen, WalkMeeting& meet);

  // The tail (fresh steps before the cycle) is read and let go.
  void take_tail(std::int32_t z);

  // Lets go the steps of the old cycle outside the kept runs, links the runs and the fresh steps in
  // walk order from the first repeated step, labels the fresh steps between the runs around them
  // (the whole cycle afresh when the runs come in another order or the labels between two runs run
  // short) and maps the fresh steps.
  void splice_cycle(const WalkMeeting& meet);

  // Labels the fresh steps of the new cycle (plan items from z on) between the runs around them.
  void label_fresh(const WalkMeeting& meet);

  // The outlet of the last updated walk: the first highest event of its tail and then its cycle.
  bool kept_outlet(CellPos& O, CellPos& I, float& best);

  // The pit-side cell: from I, steps to the lowest positive neighbour within one cell of O that
  // is strictly lower than the current cell (the first on a tie), while there is one.
  CellPos pit_side_cell(CellPos I, CellPos O) const;

  // Tries to cut a channel down from O: 1 when cut (the channel lowered to at most eP and its
  // cells counted), 0 when the depression must be filled instead, -1 when the channel lists could
  // not be allocated (reported).
  int excavate(CellPos P, float eP, CellPos O, float eO);

  rim::ChangeLog log_;
  LoggedCells<Cells> cells_;
  int ncols_;
  int nrows_;
  float N_;
  double cellsize_;
  float cutLength_;
  float cutDepth_;
  PaintQueues queue_;
  std::vector<CellPos> channel_;
  // The kept walk and the work lists of its updates.
  rim::Cycle cyc_;
  rim::StepMap map_;
  std::vector<WalkStep> walk_;
  std::vector<std::int32_t> affected_;
  std::vector<std::int64_t> probes_;
  std::vector<std::pair<std::uint64_t, std::int32_t>> affPos_;
  std::vector<std::pair<std::uint64_t, std::size_t>> runs_;
  std::vector<bool> affUsed_;
  std::vector<PlanItem> plan_;
  std::vector<std::int32_t> fresh_;
  std::vector<DirMarks> dirs_;
  // The marks of the grid's first cell within `dirs_`, once they exist.
  DirMarks* marks_ = nullptr;
  // The bits of `kept_steps_near`'s three rows that tell a kept step at or towards the middle cell.
  std::uint64_t nearMask_[3] = {};
  // The flat offset of the cell a step in direction d examines, from the cell it stands on.
  std::int64_t flatStep_[9] = {};
  std::vector<WalkStep> tail_;
  std::int64_t keptWalkMin_ = dem_module_state().floodKeptWalkMin;
  bool relabelAlways_ = dem_module_state().floodRelabelAlways;
  int updatesSinceKeep_ = 0;
  int keepBackoff_ = 0;
  int keepSkip_ = 0;
  std::int64_t lowered_ = 0;
  std::int64_t raised_ = 0;
  std::int64_t examined_ = 0;
  bool paintFailed_ = false;
};

}  // namespace
}  // namespace kestrand
