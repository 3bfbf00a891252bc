// The routing of the debris flows, shared by the files of the routing (`Router`): the grids read
// cell by cell, the node tables, the state of one flow, the loop check and the router of all
// flows, in one thread or (its blocks in threaded_routing.cpp) on several.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "channel/valley/valley_width.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/threads.h"
#include "velquist/debris_flow_delivery.h"
#include "velquist/landslide_density.h"
#include "velquist/runout_probability.h"

namespace kestrand::velquist::debris_flow {

inline void report(const std::string& message, int code = 1000) {
  report_now(code, {.routine = kDebrisFlowRoutine, .message = message});
}

// One grid read cell by cell: straight from memory, or from the cell record of a scratch-file grid
// (in either access mode: both address the same bytes; a failed read goes through the cell
// accessor, which reports it). Only cells inside the grid are read.
template <typename T>
class CellReader {
 public:
  explicit CellReader(const GridT<T>& g) : g_(g), data_(g.onDisk ? nullptr : g.cells.data()) {}
  T at(std::int64_t flat, int col, int row) const {
    if (data_ != nullptr) return data_[flat];
    T v{};
    if (g_.readCellRecord(col, row, v)) return v;
    return accessor_value(col, row);
  }

 private:
  T accessor_value(int col, int row) const {
    if constexpr (std::is_same_v<T, float>) return ExtractR4ValueColRow(g_, col, row);
    if constexpr (std::is_same_v<T, double>) return ExtractR8ValueColRow(g_, col, row);
    if constexpr (std::is_same_v<T, std::int32_t>) return ExtractI4ValueColRow(g_, col, row);
  }
  const GridT<T>& g_;
  const T* data_;
};

// What the routing needs of each node, looked up once: its cell, valley width at five channel
// depths (0 or less: use the plan-curvature width), channel length, flag and junction angle.
struct NodeTables {
  std::vector<float> width;
  std::vector<double> length;
  std::vector<char> flagged;
  std::vector<float> junction;
  // Node cells: one bit per cell, and the node of each marked cell (the last node of a cell wins).
  std::vector<std::uint64_t> marked;
  std::unordered_map<std::int64_t, std::int64_t> nodeAt;

  std::int64_t node_of(std::int64_t flat) const {
    if ((marked[static_cast<size_t>(flat >> 6)] >> (flat & 63) & 1u) == 0) return 0;
    return nodeAt.find(flat)->second;
  }
};

// The state one flow carries down its path.
struct FlowState {
  double flowCount = 0.0;
  double scourSum = 0.0;
  double depositSum = 0.0;
  double lossSum = 0.0;
  double junctionSurvival = 1.0;
  bool delivered = false;
  // exp(-0.03 x lossSum) for the loss `lossAt`, once computed.
  bool lossKnown = false;
  double lossAt = 0.0;
  double lossFactor = 1.0;
  // cbrt(scourSum) for the scour sum `cubeRootAt`, once computed.
  bool cubeRootKnown = false;
  double cubeRootAt = 0.0;
  double cubeRoot = 0.0;
  // The largest loss at which the flow surely goes on (its stop test cannot pass) with the
  // present flow count and junction survival; none (minus infinity) until worked out.
  bool lossBoundKnown = false;
  double lossBound = 0.0;
};

// The loss up to which a flow of flow count times junction survival `scale` surely goes on: at
// a loss L at most the bound, scale x exp(-0.03 L) is at least 1.0001e-6, so that the rounded
// 1 - scale x exp(-0.03 L) lies further than 1e-6 from 1 whatever the last bits of the rounded
// exponential, product and difference (their errors are some 1e-16 of the value, the margin 1e-4).
// Minus infinity when no loss is sure (scale 0, not a number or infinite).
inline double sure_loss_bound(double scale) {
  const double bound = std::log(scale / 1.0001e-6) / 0.03;
  return std::isfinite(bound) ? bound : -std::numeric_limits<double>::infinity();
}

// Brent's loop check along a path of cells: each cell reached is compared with a checkpoint that
// moves to the current cell after 1, 2, 4, ... steps, so a path going round a loop meets it again
// within about three rounds, at no memory.
class LoopWatch {
 public:
  explicit LoopWatch(std::int64_t start) : checkpoint_(start) {}
  // Whether the path, now at `cell`, has come round to the checkpoint.
  bool closes(std::int64_t cell) {
    if (cell == checkpoint_) return true;
    if (++steps_ == power_) {
      checkpoint_ = cell;
      power_ *= 2;
      steps_ = 0;
    }
    return false;
  }

 private:
  std::int64_t checkpoint_;
  std::int64_t power_ = 1;
  std::int64_t steps_ = 0;
};

// One operation a flow leaves for the results, in its order (the threaded routing): a node's
// factor (`target` the node, above 0, `value` its factor s), or a delivery (`target` minus the
// length of the flow's path so far, `value` the delivery y) followed by the factor s of every
// cell of that path (`target` 0).
struct Op {
  std::int64_t target;
  double value;
};

// The cells of a block of rows of the threaded routing, and the fewest cells for each thread.
inline constexpr size_t kBlockCells = size_t{1} << 15;
inline constexpr std::int64_t kCellsPerThread = std::int64_t{1} << 14;

// Everything the routing of all flows reads and writes.
class Router {
 public:
  Router(DEM_TYPE& dem, const DensityRows& density, const NodeTables& nodes, std::vector<double>& nodeProb,
         R8GRID_TYPE& trav, R8GRID_TYPE& deliv, DeliveredSources* delivered,
         const std::vector<std::int8_t>& d8, bool plainForm)
      : plain_(plainForm),
        density_(density),
        vegCells_(landslide_module().vegGrid),
        nodes_(nodes),
        nodeProb_(nodeProb),
        trav_(trav),
        deliv_(deliv),
        delivered_(delivered),
        grad_(dem.grad),
        plan_(dem.plan),
        d8_(d8),
        ncols_(dem.ncols),
        nrows_(dem.nrows) {
    step_ = d8_step_lengths(dem.cellsize);
    cellsPerKm2_ = 1000000.0 / (dem.cellsize * dem.cellsize);
    const LandslideModuleState& m = landslide_module();
    useClasses_ = m.useRunoutClasses && m.vegGrid.sized;
    inMemory_ = !dem.grad.onDisk && !dem.plan.onDisk;
    path_.reserve(100);
    if (!plain_) {
      // About a slot for every eighth cell, at least 64.
      size_t slots = 64;
      while (slots < kCacheSlots && static_cast<std::int64_t>(slots) * 8 < dem.cellCount()) slots *= 2;
      cache_.assign(slots, CellTerms());
      slotMask_ = slots - 1;
      find_dead_ends();
    }
    dead_ = deadEnd_.data();
  }

  // A router of one thread of the threaded routing: the layers and dead ends of `shared`, a cache
  // of its own (an eighth of the size: the flows of one thread share less), and the flows'
  // operations on the results noted in `ops` instead of carried out.
  Router(const Router& shared, std::vector<Op>* ops)
      : plain_(shared.plain_),
        cache_(std::max<size_t>(64, shared.cache_.size() / 8)),
        slotMask_(cache_.size() - 1),
        dead_(shared.dead_),
        density_(shared.density_),
        vegCells_(shared.vegCells_),
        nodes_(shared.nodes_),
        nodeProb_(shared.nodeProb_),
        trav_(shared.trav_),
        deliv_(shared.deliv_),
        delivered_(shared.delivered_),
        grad_(shared.grad_),
        plan_(shared.plan_),
        d8_(shared.d8_),
        ncols_(shared.ncols_),
        nrows_(shared.nrows_),
        step_(shared.step_),
        cellsPerKm2_(shared.cellsPerKm2_),
        useClasses_(shared.useClasses_),
        inMemory_(shared.inMemory_),
        ops_(ops) {
    path_.reserve(100);
  }

  // Whether the routing may take several threads: the threaded form is that of the kept terms, and
  // reads every layer straight from memory.
  bool threadable() const {
    const LandslideModuleState& m = landslide_module();
    return !plain_ && inMemory_ && !(useClasses_ && m.vegGrid.onDisk);
  }

  // route_all on `threads` threads with the same results and console lines: the flows of a block
  // of rows are routed on all threads, each noting its operations on the results (a node's factor,
  // a delivery and its path's factors), which this thread then carries out in scan order, so that
  // every product is formed in the one-thread order; it does so while the other threads route the
  // next block. A loop of directions ends the routing at the flow that meets it, as in scan order;
  // a density row that cannot be had ends it after the flows before it (its report, and whatever
  // the reads of a block write, held back until the flows before them are carried out). Memory:
  // the noted operations of two blocks (16 bytes each) and a cache of 1/8 of the shared one for
  // each thread.
  bool route_all_threaded(int threads);

  // A source of the threaded routing and where its noted operations are: the thread, their range,
  // and the cell of a loop its flow met (-1 none).
  struct Source {
    std::int64_t flat;
    double density;
  };
  struct Noted {
    int thread = 0;
    size_t begin = 0, end = 0;
    std::int64_t loopAt = -1;
  };
  // One block of rows of the threaded routing: its sources in scan order, what the reading of its
  // densities wrote to the console (held back) and whether a read failed, and the noted operations.
  struct Block {
    std::vector<Source> sources;
    std::string readLines;
    bool readFailed = false;
    std::vector<Noted> noted;
    std::vector<std::vector<Op>> ops;
  };

  // Reads the densities of rows r0 .. r1 into `block`, up to a row that cannot be had.
  void read_block(Block& block, int r0, int r1, std::vector<double>& density);

  // Carries out a routed block in scan order; false where the routing ends with it (a loop, after
  // its report, or a density row that could not be had).
  bool carry_out_block(const Block& block);

  // Routes every source in scan order; false after the report of a loop of D8 directions or of a
  // density row that could not be had. Several threads take the threaded form (same results).
  bool route_all() {
    const int threads =
        threadable() ? threads_for(static_cast<std::int64_t>(ncols_) * nrows_, kCellsPerThread) : 1;
    if (threads > 1) return route_all_threaded(threads);
    std::vector<double> densityRow(static_cast<size_t>(std::max(ncols_, 0)));
    for (int r = 1; r <= nrows_; ++r) {
      if (!density_(r, densityRow.data())) return false;
      for (int c = 1; c <= ncols_; ++c) {
        const std::int64_t flat = static_cast<std::int64_t>(r - 1) * ncols_ + (c - 1);
        const double d = densityRow[static_cast<size_t>(c - 1)];
        if (d <= 0.0) continue;
        bool ok = false;
        if (plain_) {
          ok = route_plain(flat, c, r, d);
        } else {
          ok = useClasses_ ? route<true>(flat, d) : route<false>(flat, d);
        }
        if (!ok) return false;
      }
    }
    return true;
  }

 private:
  std::int32_t class_of(int col, int row) const {
    const I4GRID_TYPE& veg = landslide_module().vegGrid;
    const std::int64_t code =
        veg.inside(col, row)
            ? vegCells_.at(static_cast<std::int64_t>(row - 1) * veg.ncols + (col - 1), col, row)
            : static_cast<std::int64_t>(veg.nodata);
    return runout_class_of_code(landslide_module(), code);
  }

  double plan_width(std::int64_t flat, int c, int r) const {
    const double p = static_cast<double>(plan_.at(flat, c, r));
    return p > 0.0 ? std::min(2.0 / std::sqrt(p), 1000.0) : 1000.0;
  }

  void multiply_trav(std::int64_t flat, double s) {
    if (!trav_.onDisk) {
      trav_.cells[static_cast<size_t>(flat)] *= s;
      return;
    }
    const int c = static_cast<int>(flat % ncols_) + 1;
    const int r = static_cast<int>(flat / ncols_) + 1;
    SetR8Cell(trav_, c, r, CellReader<double>(trav_).at(flat, c, r) * s);
  }

  // The cell's node (0 none), D8 code (0 none), step length t and confinement divisor a.
  struct CellShape {
    std::int64_t node = 0;
    std::int32_t code = 0;
    double t = 0.0, a = 0.0;
  };
  CellShape shape_of(std::int64_t flat, int c, int r) const {
    CellShape k;
    k.node = nodes_.node_of(flat);
    k.code = d8_[static_cast<size_t>(flat)];
    double w = 0.0;
    if (k.node > 0) {
      w = nodes_.width[static_cast<size_t>(k.node)];
      if (w <= 0.0) w = plan_width(flat, c, r);
      k.t = nodes_.length[static_cast<size_t>(k.node)];
    } else {
      w = plan_width(flat, c, r);
      k.t = step_[static_cast<size_t>(k.code)];
    }
    k.a = confinement_divisor(w);
    return k;
  }

  // What a flow meets in one cell, the same for every flow through it in the same runout class:
  // the cell's node (0 none), the next cell of its path (-1 none: no direction, or off the grid),
  // what the cell adds to the scour sum (scour probability x t), the factor of the cube root of
  // the scour sum in what it adds to the deposit sum (t x deposit factor x a), the factor of the
  // loss term (t x 0.22385792) and its deposition probability. Each product is the one the
  // plain form takes at every step (same operands, same order), so the sums are the same.
  struct alignas(64) CellTerms {
    std::int64_t flat = -1;
    std::int64_t next = -1;
    std::int64_t node = 0;
    std::int32_t runoutClass = -1;
    double scourStep = 0.0, depositStep = 0.0, lossStep = 0.0, deposit = 0.0;
  };
  // Flows share the lower parts of their paths: the terms of recently met cells are kept (the
  // slot of a cell is its flat index modulo the table size).
  static constexpr size_t kCacheSlots = size_t{1} << 17;

  void compute_terms(CellTerms& k, std::int64_t flat, std::int32_t runoutClass) const {
    const int c = static_cast<int>(flat % ncols_) + 1;
    const int r = static_cast<int>(flat / ncols_) + 1;
    const CellShape cell = shape_of(flat, c, r);
    k.flat = flat;
    k.runoutClass = runoutClass;
    k.node = cell.node;
    k.next = -1;
    if (cell.code != 0) {
      const int nc = c + kD8ColStep[static_cast<size_t>(cell.code)];
      const int nr = r + kD8RowStep[static_cast<size_t>(cell.code)];
      if (nc >= 1 && nc <= ncols_ && nr >= 1 && nr <= nrows_)
        k.next = static_cast<std::int64_t>(nr - 1) * ncols_ + (nc - 1);
    }
    const double g = static_cast<double>(grad_.at(flat, c, r));
    const double ratio = slope_ratio(g, cell.a);
    k.scourStep = ScourProbability(ratio, runoutClass) * cell.t;
    // The deposition probability of the cell (RunoutProbability of g and a: the same ratio).
    k.deposit = deposition_probability(ratio, runoutClass);
    k.depositStep = cell.t * kRunoutTables.depositFactor[runoutClass] * cell.a;
    k.lossStep = cell.t * 0.22385792;
  }

  const CellTerms& terms(std::int64_t flat, std::int32_t runoutClass) {
    CellTerms& k = cache_[static_cast<size_t>(flat) & slotMask_];
    if (k.flat != flat || k.runoutClass != runoutClass) compute_terms(k, flat, runoutClass);
    return k;
  }

  static bool bit(const std::vector<std::uint64_t>& bits, std::int64_t flat) {
    return (bits[static_cast<size_t>(flat >> 6)] >> (flat & 63) & 1u) != 0;
  }
  static void set_bit(std::vector<std::uint64_t>& bits, std::int64_t flat) {
    bits[static_cast<size_t>(flat >> 6)] |= std::uint64_t{1} << (flat & 63);
  }

  // The cell after `flat` on its D8 path, -1 when the path ends there (no direction, or off the grid).
  std::int64_t next_of(std::int64_t flat) const {
    const std::int32_t code = d8_[static_cast<size_t>(flat)];
    if (code == 0) return -1;
    const int nc = static_cast<int>(flat % ncols_) + 1 + kD8ColStep[static_cast<size_t>(code)];
    const int nr = static_cast<int>(flat / ncols_) + 1 + kD8RowStep[static_cast<size_t>(code)];
    if (nc < 1 || nc > ncols_ || nr < 1 || nr > nrows_) return -1;
    return static_cast<std::int64_t>(nr - 1) * ncols_ + (nc - 1);
  }

  // Marks the dead ends: the cells whose D8 path, the cell itself included, holds no node cell and
  // runs into no loop of directions before it ends. A flow that enters one changes no result and
  // reports nothing from there on (it reads and writes only at nodes, and only a loop is reported),
  // so it ends there. Each cell is judged once, by a walk down its path that stops at a cell
  // already judged, a node cell, the path's end or a loop (found as the flows find it, by Brent's
  // method; every cell of such a walk leads into the loop and stays live).
  void find_dead_ends() {
    const std::int64_t cells = static_cast<std::int64_t>(ncols_) * nrows_;
    const size_t words = static_cast<size_t>((cells + 63) / 64);
    deadEnd_.assign(words, 0u);
    std::vector<std::uint64_t> judged(words, 0u);
    std::vector<std::int64_t> walk;
    for (std::int64_t start = 0; start < cells; ++start) {
      if (bit(judged, start)) continue;
      walk.clear();
      bool dead = false;
      LoopWatch loop(start);
      for (std::int64_t x = start;;) {
        if (bit(judged, x)) {
          dead = bit(deadEnd_, x);
          break;
        }
        if (nodes_.node_of(x) > 0) break;
        walk.push_back(x);
        x = next_of(x);
        if (x < 0) {
          dead = true;
          break;
        }
        if (loop.closes(x)) break;
      }
      for (const std::int64_t w : walk) {
        set_bit(judged, w);
        if (dead) set_bit(deadEnd_, w);
      }
    }
  }

  // A flow passing node `e` with chance `y` of going on (`s` = 1 - flow count x y): at the first
  // flagged node it meets, the source delivers and every cell of its path takes s; every node
  // takes s into its chance of no flow.
  void pass_node(std::int64_t e, std::int64_t sourceFlat, double y, double s, FlowState& f) {
    if (ops_ != nullptr) {
      if (nodes_.flagged[static_cast<size_t>(e)] && !f.delivered) {
        ops_->push_back({-static_cast<std::int64_t>(path_.size()), y});
        ops_->push_back({0, s});
        f.delivered = true;
      }
      ops_->push_back({e, s});
      return;
    }
    if (nodes_.flagged[static_cast<size_t>(e)] && !f.delivered) {
      deliv_set(sourceFlat, y);
      for (const std::int64_t p : path_) multiply_trav(p, s);
      f.delivered = true;
    }
    nodeProb_[static_cast<size_t>(e)] *= s;
  }

  // The noted operations of the flow from `sourceFlat`, carried out as pass_node does them: the
  // path of a delivery is the flow's path from its source, one D8 step at a time.
  void carry_out(std::int64_t sourceFlat, const Op* op, const Op* end) {
    for (; op != end; ++op) {
      if (op->target > 0) {
        nodeProb_[static_cast<size_t>(op->target)] *= op->value;
        continue;
      }
      const std::int64_t length = -op->target;
      const double y = op->value;
      ++op;
      const double s = op->value;
      deliv_set(sourceFlat, y);
      // The path's cells by column and row, one D8 step at a time (as next_of gives them, without
      // its divisions).
      std::int64_t x = sourceFlat;
      int c = static_cast<int>(x % ncols_) + 1;
      int r = static_cast<int>(x / ncols_) + 1;
      for (std::int64_t k = 0; k < length; ++k) {
        multiply_trav(x, s);
        const std::int32_t code = d8_[static_cast<size_t>(x)];
        if (code == 0) break;
        c += kD8ColStep[static_cast<size_t>(code)];
        r += kD8RowStep[static_cast<size_t>(code)];
        if (c < 1 || c > ncols_ || r < 1 || r > nrows_) break;
        x = static_cast<std::int64_t>(r - 1) * ncols_ + (c - 1);
      }
    }
  }

  // The report of a loop of directions met at `flat` (a thread of the threaded routing notes the
  // cell instead).
  bool report_loop(std::int64_t flat) {
    if (ops_ != nullptr) {
      loopAt_ = flat;
      return false;
    }
    report("D8 flow directions loop at column " + std::to_string(flat % ncols_ + 1) + ", row " +
           std::to_string(flat / ncols_ + 1));
    return false;
  }

  // One flow from source cell `sourceFlat`, with the kept cell terms; the same sums, products and
  // results as the plain form, which computes everything at every step. What it leaves out:
  // exp(-0.03 x loss) off the nodes while the loss is below the bound at which the stop test could
  // pass (the factor is only read there by that test), the cube root while the scour sum stays
  // the same (a cell without scour) and where the cell deposits nothing (it adds +0), and the path
  // once the flow is delivered (only the delivery reads it). Loops of directions are caught by a
  // `LoopWatch`.
  template <bool kClasses>
  bool route(std::int64_t sourceFlat, double density) {
    FlowState f;
    f.flowCount = density / cellsPerKm2_;
    path_.clear();
    std::int32_t runoutClass = kDefaultRunoutClass;
    std::int64_t flat = sourceFlat;
    LoopWatch loop(flat);
    for (;;) {
      if ((dead_[static_cast<size_t>(flat >> 6)] >> (flat & 63) & 1u) != 0) return true;
      if (!f.delivered) path_.push_back(flat);
      if constexpr (kClasses)
        runoutClass = class_of(static_cast<int>(flat % ncols_) + 1, static_cast<int>(flat / ncols_) + 1);
      const CellTerms& k = terms(flat, runoutClass);
      // The next cell's slot is fetched while this step computes.
      if (k.next >= 0) __builtin_prefetch(&cache_[static_cast<size_t>(k.next) & slotMask_]);
      const std::int64_t e = k.node;
      f.scourSum += k.scourStep;
      if (f.scourSum <= 0.0) return true;
      const double h = k.deposit;
      if (h != 0.0) {
        if (!f.cubeRootKnown || f.scourSum != f.cubeRootAt) {
          f.cubeRootAt = f.scourSum;
          f.cubeRoot = std::cbrt(f.scourSum);
          f.cubeRootKnown = true;
        }
        f.depositSum += k.depositStep * f.cubeRoot * h;
      }
      if (f.depositSum > 0.0)
        f.lossSum += k.lossStep * std::exp(0.4892 * std::log(f.depositSum / f.scourSum));
      if (e > 0) {
        if (nodes_.junction[static_cast<size_t>(e)] > 0.0f) {
          const double x = junction_angle_coordinate(nodes_.junction[static_cast<size_t>(e)]);
          const double y = junction_volume_coordinate(f.scourSum, f.depositSum);
          f.junctionSurvival *= 1.0 - JunctionStopProbability(x, y, 2.0 * h - 1.0);
          f.lossBoundKnown = false;
        }
      } else {
        if (!f.lossBoundKnown) {
          f.lossBound = sure_loss_bound(f.flowCount * f.junctionSurvival);
          f.lossBoundKnown = true;
        }
      }
      if (e > 0 || !(f.lossSum <= f.lossBound)) {
        if (!f.lossKnown || f.lossSum != f.lossAt) {
          f.lossAt = f.lossSum;
          f.lossFactor = std::exp(-0.03 * f.lossSum);
          f.lossKnown = true;
        }
        const double y = f.lossFactor * f.junctionSurvival;
        const double s = 1.0 - f.flowCount * y;
        if (std::fabs(s - 1.0) < 0.000001) return true;
        if (e > 0) pass_node(e, sourceFlat, y, s, f);
      }
      // A path that leaves the grid ends there: its first cell outside would change nothing.
      if (k.next < 0) return true;
      flat = k.next;
      if (loop.closes(flat)) return report_loop(flat);
    }
  }

  // The plain form of one flow from source cell (c, r): every term computed afresh at every step.
  bool route_plain(std::int64_t sourceFlat, int c, int r, double density) {
    FlowState f;
    f.flowCount = density / cellsPerKm2_;
    path_.clear();
    std::int32_t runoutClass = kDefaultRunoutClass;
    std::int64_t flat = sourceFlat;
    LoopWatch loop(flat);
    for (;;) {
      path_.push_back(flat);
      if (useClasses_) runoutClass = class_of(c, r);
      const CellShape k = shape_of(flat, c, r);
      const std::int64_t e = k.node;
      const double t = k.t;
      const double a = k.a;
      const double ratio = slope_ratio(static_cast<double>(grad_.at(flat, c, r)), a);
      f.scourSum += ScourProbability(ratio, runoutClass) * t;
      if (f.scourSum <= 0.0) return true;
      const double h = deposition_probability(ratio, runoutClass);
      f.depositSum += t * kRunoutTables.depositFactor[runoutClass] * a * std::cbrt(f.scourSum) * h;
      if (f.depositSum > 0.0)
        f.lossSum += t * 0.22385792 * std::exp(0.4892 * std::log(f.depositSum / f.scourSum));
      if (e > 0 && nodes_.junction[static_cast<size_t>(e)] > 0.0f) {
        const double x = junction_angle_coordinate(nodes_.junction[static_cast<size_t>(e)]);
        const double y = junction_volume_coordinate(f.scourSum, f.depositSum);
        f.junctionSurvival *= 1.0 - JunctionStopProbability(x, y, 2.0 * h - 1.0);
      }
      const double y = std::exp(-0.03 * f.lossSum) * f.junctionSurvival;
      const double s = 1.0 - f.flowCount * y;
      if (std::fabs(s - 1.0) < 0.000001) return true;
      if (e > 0) pass_node(e, sourceFlat, y, s, f);
      if (k.code == 0) return true;
      // A path that leaves the grid ends there: its first cell outside would change nothing.
      const int nc = c + kD8ColStep[static_cast<size_t>(k.code)];
      const int nr = r + kD8RowStep[static_cast<size_t>(k.code)];
      if (nc < 1 || nc > ncols_ || nr < 1 || nr > nrows_) return true;
      c = nc;
      r = nr;
      flat = static_cast<std::int64_t>(r - 1) * ncols_ + (c - 1);
      if (loop.closes(flat)) return report_loop(flat);
    }
  }

  void deliv_set(std::int64_t flat, double y) {
    if (delivered_ != nullptr) {
      delivered_->add(flat, y);
      return;
    }
    if (!deliv_.onDisk) {
      deliv_.cells[static_cast<size_t>(flat)] = y;
      return;
    }
    SetR8Cell(deliv_, static_cast<int>(flat % ncols_) + 1, static_cast<int>(flat / ncols_) + 1, y);
  }

  bool plain_ = false;
  std::vector<CellTerms> cache_;
  size_t slotMask_ = 0;
  // A bit for each cell from which the D8 path meets no node and no loop before it ends (held by
  // the router that found them; `dead_` points at them).
  std::vector<std::uint64_t> deadEnd_;
  const std::uint64_t* dead_ = nullptr;
  const DensityRows& density_;
  CellReader<std::int32_t> vegCells_;
  const NodeTables& nodes_;
  std::vector<double>& nodeProb_;
  R8GRID_TYPE& trav_;
  R8GRID_TYPE& deliv_;
  DeliveredSources* delivered_;  // the delivered sources, or none when `deliv_` is written directly
  CellReader<float> grad_;
  CellReader<float> plan_;
  const std::vector<std::int8_t>& d8_;  // D8 codes 1..8, 0 none
  int ncols_;
  int nrows_;
  std::array<double, 9> step_{};
  double cellsPerKm2_ = 0.0;
  bool useClasses_ = false;
  bool inMemory_ = false;           // the gradient and plan-curvature layers
  std::vector<Op>* ops_ = nullptr;  // where a thread of the threaded routing notes its operations
  std::int64_t loopAt_ = -1;        // the cell of the loop that ended its last flow
  std::vector<std::int64_t> path_;
};

}  // namespace kestrand::velquist::debris_flow
