// D8 counts read both guide grids once, row by row; the per-class sums stream the two files one row
// at a time (memory: two rows). The flow-angle trace is an explicit stack (no recursion depth
// limit); the network walks use `walk_upstream`.
#include "channel/inflow/inflow_classes.h"
#include "dem/d8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "channel/inflow/inflow_cells.h"
#include "channel/inflow/inflow_grids.h"
#include "channel/nodes/upstream_walk.h"
#include "channel/valley/valley_width.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "platform/trimmed.h"

namespace kestrand {

namespace {

// InitInFlow's helpers below share this name, so a failure in any of them is reported under the
// same routine.
constexpr const char* kInitRoutine = "InitInFlow in ChannelNode_Module";

void report(const char* routine, const std::string& message) {
  report_now(1000, {.routine = std::string(routine), .message = message});
}

// Destroys a grid on every way out of a scope.
template <typename T>
struct GridRelease {
  // Held by reference and not owned, so the guard must be declared after its grid: locals are
  // destroyed in reverse order, and the grid is then still alive when the guard runs.
  GridT<T>& grid;
  ~GridRelease() {
    // The test passes over a grid that is not marked as sized, which lets a guard be set up before
    // its grid is created and lets every early return share the same clean-up.
    if (grid.sized) DestroyGrid(grid);
  }
};

// Gives 0 before InitInFlow has set the number of classes; SumInFlow takes that as the sign that
// the set-up is missing.
int class_count(const CHANNELNODELIST_TYPE& list) {
  return list.n_inflow_classes.value_or(0);
}

// A node without a longest path counts as length 0, which makes the slice width 0 and puts its
// positive lengths in class 1.
float max_length(const CHANNELNODE_TYPE& nd) {
  return nd.max_inflow_length.value_or(0.0f);
}

}  // namespace

// With maxLength 90 and K 3 the slices are 30 wide: length 29 gives q 0.97 and class 1, length 30
// gives q 1 and class 2, and length 90 gives q 3, which is not below K, so class 3.
int inflow_length_class(float length, float maxLength, int K) {
  const float w = maxLength / static_cast<float>(K);
  // Written as a negated comparison so that a NaN width also ends here, before the division.
  if (!(w > 0.0f)) return 1;
  const float q = length / w;
  if (!(q < static_cast<float>(K))) return K;  // also guards the integer conversion
  return std::min(static_cast<int>(q) + 1, K);
}

// Works in place and upwards, so each entry adds a neighbour that is already cumulative: {1, 4, 2}
// becomes {1, 5, 7}. The last entry is then the node's total, which TotalWalk reads. A second call
// on the same array would accumulate twice.
void make_cumulative(std::span<float> classes) {
  for (size_t k = 1; k < classes.size(); ++k) classes[k] += classes[k - 1];
}

// The window is a triangle, 1 at the neighbour's centre direction and 0 at 45 degrees to either
// side, so adjoining windows share a flow. An angle of 60 degrees gives (90 - 60) / 45 = 0.667 for
// i = 2 and (60 - 45) / 45 = 0.333 for i = 3, together 1.
float entry_proportion(int i, float angle) {
  constexpr double kQuarter = 0.7853981633974483;
  constexpr double kTwoPi = 6.283185307179586;
  if (i < 1 || i > 8 || angle < 0.0f) return 0.0f;
  double theta = angle;
  // The window of neighbour 1 straddles north, so angles just below a full turn must become
  // negative to fall in it: 350 degrees becomes -10 and gives (-10 + 45) / 45 = 0.778, while
  // neighbour 8 takes the other 0.222.
  if (i == 1 && angle > 3.1415927f) theta = static_cast<double>(angle) - kTwoPi;
  const double centre = (i - 1) * kQuarter;
  const double low = centre - kQuarter;
  const double high = centre + kQuarter;
  if (!(theta > low && theta < high)) return 0.0f;
  double p = theta > centre ? (high - theta) / kQuarter : (theta - low) / kQuarter;
  p = std::clamp(p, 0.0, 1.0);
  float f = static_cast<float>(p);
  // Snapping near 0 and near 1 removes rounding residue, so a cell that sends its whole flow one
  // way passes on exactly 1 and a long chain of such cells loses nothing.
  if (f < 0.000001f) f = 0.0f;
  if (f > 0.999999f) f = 1.0f;
  return f;
}

namespace {

// Every cell with a positive length adds 1 to its node's class; a node's own cell to class 0. False
// after a report when a row of the two grids cannot be read.
bool count_d8_classes(CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, const I8GRID_TYPE& channelID,
                      const R4GRID_TYPE& inflowL, int K) {
  GuideRows rows(dem, channelID, inflowL);
  for (int r = 1; r <= dem.nrows; ++r) {
    const std::int64_t* ids = rows.channel(r);
    const float* lengths = rows.length(r);
    // Both rows are tested before either is used. A failed row ends the count, and InitInFlow then
    // returns with the list still marked as failed.
    if (ids == nullptr || lengths == nullptr) {
      report(kInitRoutine, "Unable to read row " + std::to_string(r) + " of the inflow grids");
      return false;
    }
    for (int c = 0; c < dem.ncols; ++c) {
      const std::int64_t v = ids[c];
      // A node's own cell holds minus its number and the cells draining to it hold the plain
      // number, so the magnitude names the node in both cases.
      const std::int64_t m = v < 0 ? -v : v;
      // 0 means the cell belongs to no node. The upper bound keeps a number beyond the list from
      // indexing past the node array.
      if (m < 1 || m > list.nnodes) continue;
      // The sign of a stored length only tells the bank, so it is dropped before the length is
      // classed.
      const float L = std::fabs(lengths[c]);
      CHANNELNODE_TYPE& nd = list.node[m];
      if (L > 0.0f)
        nd.inflow_cells[static_cast<size_t>(inflow_length_class(L, max_length(nd), K))] += 1.0f;
      else if (L == 0.0f && v < 0)
        nd.inflow_cells[0] += 1.0f;
    }
  }
  return true;
}

// The check rasters of a debug run: the reach of every cell's node, and the channel grid under its
// debug name (never the production pair).
bool write_check_rasters(const CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, I8GRID_TYPE& channelID,
                         const std::string& fileID) {
  I4GRID_TYPE reachID;
  GridRelease<std::int32_t> releaseReach{reachID};
  CreateGrid(reachID, {.templateHeader = &dem, .initialValue = 0.0f});
  if (reachID.status != 0) {
    report(kInitRoutine, "CreateGrid failed for reachID");
    return false;
  }
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c) {
      // 0 (no node) where a cell cannot be read: never a fill value taken for a node number.
      const std::int64_t v = ExtractI8ValueColRow(channelID, c, r, 0);
      // Cells without a node keep the initial 0, so in this raster 0 can also mean that no node
      // owns the cell.
      if (v != 0) reachID.val(c, r) = list.GetNodeReach(v < 0 ? -v : v);
    }
  const std::string base = trimmed_right(dem.path);
  const std::string id = trimmed_right(fileID);
  WritefltI4(reachID, base + "reachID_" + id);
  WritefltI8(channelID, base + std::string(kChannelIDDebugPrefix) + id);
  DestroyGrid(reachID);
  console().free_line("Created reachID grid");
  return true;
}

// The flow-angle routing: per node, the proportion of every upstream cell's flow that reaches it.
class FlowAngleTrace {
 public:
  // Keeps references only, so the list and the DEM must outlive the trace. The DEM is not const
  // because run may have to build its aspect layer.
  FlowAngleTrace(const CHANNELNODELIST_TYPE& list, DEM_TYPE& dem) : list_(list), dem_(dem) {}

  // Runs every node and writes "sumPtotal"; false after a reported failure.
  bool run();

 private:
  // Turns a 1-based column and row into a row-major offset; with 100 columns, column 3 of row 2
  // gives 102. The factors are widened before the multiplication so that a large grid does not
  // overflow int. Call inside first, as no bounds are checked here.
  size_t index(int c, int r) const {
    return static_cast<size_t>(r - 1) * static_cast<size_t>(dem_.ncols) + static_cast<size_t>(c - 1);
  }
  bool inside(int c, int r) const { return c >= 1 && c <= dem_.ncols && r >= 1 && r <= dem_.nrows; }
  // A negative value means the cell has no usable flow direction; callers skip such cells.
  float angle(int c, int r) const { return angles_[index(c, r)]; }
  void trace(int c, int r, float a, float p, float d);
  void enter(int c, int r, float a, float p, float d);

  struct Frame {
    int c, r;
    float p, L;
    float savedOnPath;  // the cell's path mark before this entry
    int next;           // the neighbour to look at next
  };

  const CHANNELNODELIST_TYPE& list_;
  DEM_TYPE& dem_;
  // A full copy of the aspect layer in memory, whether that layer lives in memory or on disk,
  // because the trace reads cells in no fixed row order.
  std::vector<float> angles_;
  // Node cells -1; other cells the number of entries over all nodes, held at 127 (so a cell entered
  // often never reads as a node cell).
  std::vector<std::int8_t> channelCell_;
  // The first two describe the node being traced and are cleared between nodes; sumPtotal_ runs on
  // over all nodes and is written at the end.
  R4GRID_TYPE inflowP_, inflowL_, sumPtotal_;
  // The proportion with which a cell lies on the path being traced (0 when it does not).
  std::vector<float> onPath_;
  // The cells the current node's traces have reached, each listed once, so that clearing costs
  // only as much as was touched and not a pass over the whole grid.
  std::vector<std::pair<int, int>> nodeIndex_;
  std::vector<Frame> stack_;
  float cell_ = 0.0f;
};

// Records one arrival at a cell and pushes its frame. Proportions of several paths into the same
// cell add up, while the length kept is the shortest of them. The caller must have checked that
// the cell is inside the grid and is not a node cell.
void FlowAngleTrace::enter(int c, int r, float a, float p, float d) {
  const size_t k = index(c, r);
  if (channelCell_[k] < 127) ++channelCell_[k];
  // Adds the distance across this cell along its flow angle: with cell size 10 it is 10 at 0
  // degrees and 14.14 at 45. The larger of the two magnitudes is at least about 0.707, so the
  // divisor cannot reach 0.
  const float L = d + cell_ / std::max(std::fabs(std::sin(a)), std::fabs(std::cos(a)));
  float& len = inflowL_.val(c, r);
  // Length 0 marks a cell this node has not reached yet, which is why the lengths must be cleared
  // between nodes.
  if (len == 0.0f) {
    nodeIndex_.emplace_back(c, r);
    len = L;
  } else {
    len = std::min(len, L);
  }
  inflowP_.val(c, r) += p;
  sumPtotal_.val(c, r) += p;
  // The old path mark goes into the frame before it is overwritten, so a cell entered twice on one
  // path gets its outer mark back when the inner entry is finished.
  stack_.push_back({c, r, p, L, onPath_[k], 1});
  onPath_[k] = p;
}

// Walks upstream depth first from one start cell: each pass looks at one neighbour of the top
// frame and either skips it or enters it, which makes it the new top.
void FlowAngleTrace::trace(int c0, int r0, float a0, float p0, float d0) {
  enter(c0, r0, a0, p0, d0);
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.next > 8) {
      // All eight neighbours are done, so the cell leaves the path; without this other branches
      // would treat it as still being on theirs.
      onPath_[index(f.c, f.r)] = f.savedOnPath;
      stack_.pop_back();
      continue;
    }
    // The counter moves on before anything is pushed, so the frame resumes at the following
    // neighbour once the pushed one is finished.
    const int i = f.next++;
    const int c = f.c + kSouthFirstColStep[static_cast<size_t>(i)],
              r = f.r + kSouthFirstRowStep[static_cast<size_t>(i)];
    if (!inside(c, r)) continue;
    const size_t k = index(c, r);
    // Node cells end the trace, so flow arriving at another node is not followed through it.
    if (channelCell_[k] < 0) continue;
    const float a = angles_[k];
    if (a < 0.0f) continue;
    const float q = entry_proportion(i, a);
    const float qp = q * f.p;
    // Small shares are cut off, which bounds the work where flow spreads: a flow of 1 halved at
    // every cell is still followed after nine halvings (0.00195) but not after a tenth (0.00098).
    if (!(q > 0.001f && qp > 0.001f)) continue;
    // A cell already on this path is entered again only with a smaller proportion, so a loop of
    // cells sending their whole flow to each other ends instead of running forever.
    if (onPath_[k] > 0.0f && !(qp < onPath_[k])) continue;
    const float L = f.L;
    // The push inside enter may move the stack's storage, so f must not be used after this call.
    enter(c, r, a, qp, L);
  }
}

// The order matters: node cells are marked first, then the angles are loaded and the grids
// created, and only then are nodes traced, since each trace reads all three.
bool FlowAngleTrace::run() {
  Console& out = console();
  out.free_line("InitInFlow - no implemented for dispersion");
  const size_t cells = static_cast<size_t>(dem_.ncols) * static_cast<size_t>(dem_.nrows);
  channelCell_.assign(cells, 0);
  for (std::int64_t n = 1; n <= list_.nnodes; ++n) {
    const CHANNELNODE_TYPE& nd = list_.node[n];
    if (!inside(nd.col, nd.row)) {
      report_now(1000, {.routine = std::string("SetI1Cell in Grid_Module"),
                        .message = std::string("Location out of range")});
      continue;
    }
    channelCell_[index(nd.col, nd.row)] = -1;
  }
  // An aspect layer already on the DEM is used as it is; it is computed only when absent.
  if (!dem_.aspect.exists()) {
    dem_.GetAspect();
    if (dem_.aspect.status != 0) {
      report(kInitRoutine, "GetAspect failed");
      return false;
    }
  }
  angles_.resize(cells);
  if (dem_.aspect.onDisk) {
    std::vector<float> row;
    for (int r = 1; r <= dem_.nrows; ++r) {
      ExtractR4Row(dem_.aspect, r, row);
      if (dem_.aspect.status != 0) {
        report(kInitRoutine, "aspect%setCellAccess failed");
        return false;
      }
      std::copy_n(row.begin(), dem_.ncols, angles_.begin() + static_cast<std::ptrdiff_t>(index(1, r)));
    }
  } else {
    for (int r = 1; r <= dem_.nrows; ++r)
      std::copy_n(dem_.aspect.rowData(r), dem_.ncols,
                  angles_.begin() + static_cast<std::ptrdiff_t>(index(1, r)));
  }
  GridRelease<float> releaseP{inflowP_}, releaseL{inflowL_}, releaseS{sumPtotal_};
  CreateGrid(inflowP_, {.templateHeader = &dem_, .initialValue = 0.0f, .onDisk = false});
  if (inflowP_.status != 0) {
    report(kInitRoutine, "CreateGrid failed for inflowP");
    return false;
  }
  CreateGrid(inflowL_, {.templateHeader = &dem_, .initialValue = 0.0f, .onDisk = false});
  if (inflowL_.status != 0) {
    report(kInitRoutine, "CreateGrid failed for inflowL");
    return false;
  }
  const std::string base = trimmed_right(dem_.path);
  {
    // Opens and at once closes an empty file, so a directory that cannot be written to stops the
    // run here, before the long trace.
    std::ofstream tmp(native_path(base + "tmpFile.dat"), std::ios::binary | std::ios::trunc);
    if (!tmp) {
      out.free_line("ERROR in InitInFlow; cannot open tmpFile.dat");
      return false;
    }
  }
  CreateGrid(sumPtotal_, {.templateHeader = &dem_, .initialValue = 0.0f, .onDisk = false});
  if (sumPtotal_.status != 0) {
    report(kInitRoutine, "CreateGrid failed for sumPtotal");
    return false;
  }
  onPath_.assign(cells, 0.0f);
  cell_ = static_cast<float>(dem_.cellsize);
  const bool debug = channel_node_module_state().debugMode;
  for (std::int64_t v = 1; v <= list_.nnodes; ++v) {
    out.free_line(std::to_string(v) + " " + std::to_string(list_.nnodes));
    // Only the cells the previous node reached hold values: clear those.
    for (const auto& [c, r] : nodeIndex_) {
      inflowP_.val(c, r) = 0.0f;
      inflowL_.val(c, r) = 0.0f;
    }
    // Emptied only after the loop above has used the list. sumPtotal_ is left out of the clearing
    // on purpose of the sum: it has to keep the shares of the nodes already done.
    nodeIndex_.clear();
    const CHANNELNODE_TYPE& nd = list_.node[v];
    for (int i = 1; i <= 8; ++i) {
      const int c = nd.col + kSouthFirstColStep[static_cast<size_t>(i)],
                r = nd.row + kSouthFirstRowStep[static_cast<size_t>(i)];
      // Passes over node cells (-1) and cells that an earlier trace has already entered (above 0).
      if (!inside(c, r) || channelCell_[index(c, r)] != 0) continue;
      const float a = angle(c, r);
      if (a < 0.0f) continue;
      const float p = entry_proportion(i, a);
      if (p > 0.0f) trace(c, r, a, p, 0.0f);
    }
    if (debug) {
      out.free_line("indode: " + std::to_string(v) + ", cellCnt: " + std::to_string(nodeIndex_.size()));
      out.write(" LookSee (y/n): ");
      // A debug run waits here for a line of input at every node; the answer y writes this node's
      // two grids, and a later y overwrites them.
      const std::string answer = out.read_line();
      if (trim_right(answer) == "y") {
        WritefltR4(inflowP_, base + "lookP");
        if (inflowP_.status != 0) report(kInitRoutine, "inflowP%writeFlt failed");
        WritefltR4(inflowL_, base + "lookL");
        if (inflowL_.status != 0) report(kInitRoutine, "inflowL%writeFlt failed");
      }
    }
  }
  WritefltR4(sumPtotal_, base + "sumPtotal");
  if (sumPtotal_.status != 0)
    report(kInitRoutine, "sumPtotal%writeFlt failed");
  else
    out.free_line("Created sumP");
  return true;
}

}  // namespace

void InitInFlow(CHANNELNODELIST_TYPE& list, const std::string& fileID, DEM_TYPE& dem,
                std::optional<int> nClasses, std::optional<bool> useD8) {
  list.status = -1;
  const int K = nClasses ? std::max(*nClasses, 1) : 3;
  list.n_inflow_classes = K;
  // A second call renews the arrays.
  for (std::int64_t n = 1; n <= list.nnodes; ++n) {
    CHANNELNODE_TYPE& nd = list.node[n];
    // K + 1 entries, because class 0 holds the node's own cell beside classes 1 to K.
    nd.inflow_cells.assign(static_cast<size_t>(K) + 1, 0.0f);
    nd.inflow_sums.assign(static_cast<size_t>(K) + 1, 0.0f);
    // Must hold a value before BuildInflowGrids runs: the build raises the longest path only of
    // nodes that carry one. Left absent, it would stay absent and every positive length would fall
    // in class 1.
    nd.max_inflow_length = 0.0f;
  }
  // The frame is copied into the list because SumInFlow gets no DEM and takes its row and column
  // counts and its file path from here.
  list.xmin = dem.xmin;
  list.ymin = dem.ymin;
  list.cellsize = dem.cellsize;
  list.cell_km2 = static_cast<float>(dem.cellsize * dem.cellsize / 1000000.0);
  list.ncols = dem.ncols;
  list.nrows = dem.nrows;
  list.path = trimmed_right(dem.path);
  if (trim_right(list.data_id).empty()) list.data_id = trimmed_right(dem.DEMID);

  // This branch does not return to the caller: it leaves by the exception whatever the trace gave,
  // so everything below belongs to the D8 case.
  if (!useD8.value_or(false)) {
    FlowAngleTrace trace(list, dem);
    trace.run();
    throw RunStopped("InitInFlow flow-angle routing ended the run");
  }

  I8GRID_TYPE channelID;
  R4GRID_TYPE inflowL;
  GridRelease<std::int64_t> releaseID{channelID};
  GridRelease<float> releaseL{inflowL};
  BuildInflowGrids(list, inflowL, channelID, dem);
  if (list.status != 0) return;
  // The build has set the status to 0 for its own success; it goes back to failed until the
  // counting is done as well.
  list.status = -1;
  if (!count_d8_classes(list, dem, channelID, inflowL, K)) return;
  if (channel_node_module_state().debugMode && !write_check_rasters(list, dem, channelID, fileID)) return;
  DestroyGrid(channelID);
  DestroyGrid(inflowL);
  // Only after the last cell is counted, since a count added later would reach one class and not
  // those above it.
  for (std::int64_t n = 1; n <= list.nnodes; ++n) make_cumulative(list.node[n].inflow_cells);
  list.status = 0;
}

void SumInFlow(CHANNELNODELIST_TYPE& list, const std::string& fileID, const R4GRID_TYPE& inflowGrid,
               std::optional<bool> fromFiles) {
  Console& out = console();
  list.status = -1;
  const int K = class_count(list);
  // Node 1 stands for all nodes, as InitInFlow sizes every node's arrays in the same loop.
  if (K < 1 || (list.nnodes >= 1 && list.node[1].inflow_cells.size() != static_cast<size_t>(K) + 1)) {
    out.free_line("ERROR in SumInFlow: must run InitInFlow first");
    return;
  }
  for (std::int64_t n = 1; n <= list.nnodes; ++n)
    list.node[n].inflow_sums.assign(static_cast<size_t>(K) + 1, 0.0f);
  if (!fromFiles.value_or(false)) return;
  // The grid may be larger than the list's frame. Cells are paired by row and column number alone,
  // so the grid has to begin at the same cell as the channel and length files.
  if (inflowGrid.ncols < list.ncols || inflowGrid.nrows < list.nrows || !inflowGrid.exists()) {
    out.free_line("ERROR in SumInflow: the inflow grid does not cover the node list's frame");
    return;
  }
  const std::string id = trimmed_right(fileID);
  const std::string channelName = list.path + std::string(kChannelIDReadPrefix) + id + ".int";
  const std::string lengthName = list.path + std::string(kInflowLReadPrefix) + id + ".flt";
  note_input_file(channelName);
  std::ifstream channelFile(resolve_path(channelName), std::ios::binary);
  if (!channelFile) {
    out.free_line("ERROR in SumInflow: cannot find " + channelName);
    return;
  }
  note_input_file(lengthName);
  std::ifstream lengthFile(resolve_path(lengthName), std::ios::binary);
  if (!lengthFile) {
    out.free_line("ERROR in SumInflow: cannot find " + lengthName);
    return;
  }
  const auto ncols = static_cast<size_t>(list.ncols);
  // Sized for a row of 8-byte node numbers and used again for the 4-byte lengths, which fill only
  // half of it.
  std::vector<unsigned char> bytes(ncols * 8);
  std::vector<std::int64_t> nodeNum(ncols);
  std::vector<float> flowDist(ncols);
  RasterRows<float> values(inflowGrid);
  // Sums in 4-byte reals, as the class arrays hold them.
  for (int j = 1; j <= list.nrows; ++j) {
    // Both files are read in step, one row each per pass, so row j of the numbers, the lengths and
    // the inflow raster describe the same cells.
    if (!channelFile.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(ncols * 8))) {
      out.free_line("ERROR in SumInflow: " + channelName + " ends before row " + std::to_string(j));
      // Clears what earlier rows have added, so a failed call leaves zeros and not partial sums;
      // the other failures in this loop do the same.
      for (std::int64_t n = 1; n <= list.nnodes; ++n)
        std::fill(list.node[n].inflow_sums.begin(), list.node[n].inflow_sums.end(), 0.0f);
      return;
    }
    get_le_array(bytes.data(), nodeNum.data(), ncols);
    if (!lengthFile.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(ncols * 4))) {
      out.free_line("ERROR in SumInflow: " + lengthName + " ends before row " + std::to_string(j));
      for (std::int64_t n = 1; n <= list.nnodes; ++n)
        std::fill(list.node[n].inflow_sums.begin(), list.node[n].inflow_sums.end(), 0.0f);
      return;
    }
    get_le_array(bytes.data(), flowDist.data(), ncols);
    const float* row = values.row(j);
    if (row == nullptr) {
      out.free_line("ERROR in SumInflow: cannot read row " + std::to_string(j) + " of the inflow raster");
      for (std::int64_t n = 1; n <= list.nnodes; ++n)
        std::fill(list.node[n].inflow_sums.begin(), list.node[n].inflow_sums.end(), 0.0f);
      return;
    }
    for (size_t k = 0; k < ncols; ++k) {
      const std::int64_t m = nodeNum[k] < 0 ? -nodeNum[k] : nodeNum[k];
      if (m == 0) continue;
      // A number beyond the list means the file does not fit these nodes, so the whole sum is
      // given up and not just this cell.
      if (m > list.nnodes) {
        out.free_line("ERROR in SumInflow: " + channelName + " names node " + std::to_string(m) +
                      ", beyond the node list of " + std::to_string(list.nnodes) + " nodes");
        for (std::int64_t n = 1; n <= list.nnodes; ++n)
          std::fill(list.node[n].inflow_sums.begin(), list.node[n].inflow_sums.end(), 0.0f);
        return;
      }
      const float value = row[k];
      if (value == inflowGrid.nodata) continue;
      CHANNELNODE_TYPE& nd = list.node[m];
      const float L = std::fabs(flowDist[k]);
      // Length 0 is handled here because inflow_length_class gives at least 1. The longest path
      // and K are those InitInFlow left on the list, so the sums fall in the same classes as the
      // cell counts.
      const int cls = L == 0.0f ? 0 : inflow_length_class(L, max_length(nd), K);
      nd.inflow_sums[static_cast<size_t>(cls)] += value;
    }
  }
  for (std::int64_t n = 1; n <= list.nnodes; ++n) make_cumulative(list.node[n].inflow_sums);
  list.status = 0;
}

namespace {

// The input step of both network operations: sum a grid or a raster file onto the nodes first.
bool sum_input(CHANNELNODELIST_TYPE& list, const InflowInput& input, const std::string& fileID,
               bool fromFiles, const char* who, const char* routine) {
  Console& out = console();
  // A grid in memory takes precedence over a file name; when both are given the file is not read.
  if (input.inflowGrid != nullptr) {
    if (input.inflowFile) {
      out.free_line(std::string("ERROR in ") + who + ": cannot specify both input grid and input file");
      out.free_line("  Ignoring input file");
    }
    SumInFlow(list, fileID, *input.inflowGrid, fromFiles);
  } else if (input.inflowFile) {
    R4GRID_TYPE grid;
    GridRelease<float> release{grid};
    ReadGrid(grid, *input.inflowFile);
    if (grid.status != 0) {
      report(routine, "ReadGrid failed for " + *input.inflowFile);
      return false;
    }
    SumInFlow(list, fileID, grid, fromFiles);
  } else {
    // With neither input the sums already on the nodes are used, so an earlier SumInFlow must have
    // filled them.
    return true;
  }
  if (list.status != 0) {
    out.free_line(std::string("ERROR in ") + who + ": SumInFlow failed");
    return false;
  }
  // SumInFlow has set the status to 0; the caller still has its network walk to do and sets the
  // final 0 itself.
  list.status = -1;
  return true;
}

// A node's upstream nodes are visited only when its first `up` entry names a node.
bool first_up_valid(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  const CHANNELNODE_TYPE& nd = list.node[n];
  // The order of the tests matters: the entry is read only once the array is known not to be
  // empty.
  return nd.num_up >= 1 && !nd.up.empty() && nd.up[0] >= 1;
}

// Gathers inflow sums, and in mean mode cell counts, from the headwaters down. It needs an
// upstream node's leave to run before returned adds that node to the one below, and a node's own
// leave after all its upstream nodes.
struct TotalWalk : UpstreamVisitor {
  const CHANNELNODELIST_TYPE& list;
  bool mean;
  size_t K;
  // Held as doubles so that small contributions are not lost in long sums, and indexed by node
  // number, with slot 0 unused.
  std::vector<double> S, W;
  std::vector<float>& total;
  TotalWalk(const CHANNELNODELIST_TYPE& l, bool m, int k, std::vector<float>& t)
      : list(l),
        mean(m),
        K(static_cast<size_t>(k)),
        S(static_cast<size_t>(l.nnodes) + 1, 0.0),
        W(static_cast<size_t>(l.nnodes) + 1, 0.0),
        total(t) {}
  bool descend(std::int64_t node, std::int64_t, std::int32_t) { return first_up_valid(list, node); }
  void returned(std::int64_t node, std::int64_t up, std::int32_t) {
    S[static_cast<size_t>(node)] += S[static_cast<size_t>(up)];
    W[static_cast<size_t>(node)] += W[static_cast<size_t>(up)];
  }
  void leave(std::int64_t n) {
    const CHANNELNODE_TYPE& nd = list.node[n];
    const auto i = static_cast<size_t>(n);
    // Entry K of the cumulative sums is the node's whole inflow. The size test lets a node without
    // class arrays add nothing.
    if (nd.inflow_sums.size() > K) S[i] += nd.inflow_sums[K];
    if (!mean) {
      total[i - 1] = static_cast<float>(S[i]);
      return;
    }
    if (nd.inflow_cells.size() > K) W[i] += nd.inflow_cells[K];
    // Divides total by total, so each node weighs by its cells: 10 over 4 cells joined by 2 over 8
    // cells gives 12 / 12 = 1, not the average of 2.5 and 0.25. Without cells the mean is 0.
    total[i - 1] = W[i] > 0.0 ? static_cast<float>(S[i] / W[i]) : 0.0f;
  }
};

// Unlike TotalWalk this carries nothing downstream: each visited node adds only its own profile
// value to its reach, and the walk just decides which nodes are visited.
struct ReachWalk : UpstreamVisitor {
  const CHANNELNODELIST_TYPE& list;
  bool mean;
  float length;
  std::vector<float>& val;
  std::vector<float>& numCells;
  ReachWalk(const CHANNELNODELIST_TYPE& l, bool m, float len, std::vector<float>& v, std::vector<float>& c)
      : list(l), mean(m), length(len), val(v), numCells(c) {}
  bool descend(std::int64_t node, std::int64_t, std::int32_t) { return first_up_valid(list, node); }
  void leave(std::int64_t n) {
    const std::int32_t r = list.GetNodeReach(n);
    if (r < 1) return;
    float cells = 0.0f, value = 0.0f;
    InterpolateInflowProfile(list, n, length, cells, &value);
    val[static_cast<size_t>(r - 1)] += value;
    // The counter array is empty in sum mode, so it may be touched only when a mean is wanted.
    if (mean) numCells[static_cast<size_t>(r - 1)] += cells;
  }
};

std::string default_file_id(const CHANNELNODELIST_TYPE& list) {
  return trimmed_right(list.data_id);
}

}  // namespace

void TotalInflow(CHANNELNODELIST_TYPE& list, std::vector<float>& total, std::optional<bool> mean,
                 std::optional<bool> sum, const InflowInput& input) {
  Console& out = console();
  ChannelNodeModuleState& state = channel_node_module_state();
  list.status = -1;
  if (mean && !*mean) state.totalInflowMean = false;
  if (sum && *sum && state.totalInflowMean) {
    out.free_line("ERROR in TotalInflow: specify either mean or sum");
    out.free_line("Setting Sum to false");
  }
  const std::string fileID = input.fileID ? trimmed_right(*input.fileID) : default_file_id(list);
  if (!sum_input(list, input, fileID, input.fromFiles.value_or(true), "TotalInflow",
                 "TotalInflow in ChannelNode_Module"))
    return;
  if (!total.empty()) {
    out.free_line("ERROR in TotalInflow: Unable to allocate memory for total array");
    return;
  }
  // A negative node count is raised to 0 first, as its conversion to size_t would ask for a huge
  // array.
  total.assign(static_cast<size_t>(std::max<std::int64_t>(list.nnodes, 0)), 0.0f);
  TotalWalk walk(list, state.totalInflowMean, class_count(list), total);
  for (std::int64_t n = 1; n <= list.nnodes; ++n) {
    // Walks start only at nodes with nothing downstream. A node that no such walk reaches keeps
    // its initial 0.
    if (list.node[n].down != 0) continue;
    // A cycle ends the call with the status still failed, though entries already written stay in
    // total.
    if (!walk_upstream(list, n, walk)) {
      report_upstream_cycle("TotalInflow in ChannelNode_Module", n);
      return;
    }
  }
  list.status = 0;
}

void ReachInFlow(CHANNELNODELIST_TYPE& list, std::vector<float>& val, float length, std::optional<bool> sum,
                 const InflowInput& input) {
  Console& out = console();
  ChannelNodeModuleState& state = channel_node_module_state();
  list.status = -1;
  // Node 1 is taken as the sign of whether reach numbers have been assigned at all.
  if (list.nnodes < 1 || !list.node[1].reach) {
    out.free_line("ERROR in ReachInflow; nodes have not been assigned reach IDs");
    return;
  }
  // These three settings live in the module state, so a value passed once also holds for later
  // calls that leave it out.
  if (sum && *sum) state.reachInflowMean = false;
  if (input.fileID) state.reachInflowFileID = trimmed_right(*input.fileID);
  if (input.fromFiles) state.reachInflowFromFiles = *input.fromFiles;
  const std::string fileID = state.reachInflowFileID ? *state.reachInflowFileID : default_file_id(list);
  if (!sum_input(list, input, fileID, state.reachInflowFromFiles, "Inflow",
                 "ReachInFlow in ChannelNode_Module"))
    return;
  // Sized by the largest reach index, so gaps in the numbering cannot index past the end.
  std::int32_t largest = 0;
  for (std::int64_t n = 1; n <= list.nnodes; ++n) largest = std::max(largest, list.GetNodeReach(n));
  val.assign(static_cast<size_t>(largest), 0.0f);
  const bool mean = state.reachInflowMean;
  std::vector<float> numCells(mean ? static_cast<size_t>(largest) : 0, 0.0f);
  ReachWalk walk(list, mean, length, val, numCells);
  for (std::int64_t n = 1; n <= list.nnodes; ++n) {
    if (list.node[n].down != 0) continue;
    if (!walk_upstream(list, n, walk)) {
      report_upstream_cycle("ReachInFlow in ChannelNode_Module", n);
      return;
    }
  }
  if (mean)
    for (size_t r = 0; r < val.size(); ++r)
      if (numCells[r] > 0.0f) val[r] /= numCells[r];
  list.status = 0;
}

}  // namespace kestrand
