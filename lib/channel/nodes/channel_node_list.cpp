/*
 * Builds, links, edits and measures the nodes of a channel network. Initialize makes the nodes and
 * SetExtent sets the grid geometry from which positions, columns, rows and areas in square
 * kilometres are derived. SetDownNode maintains a link from both ends, the node's down and its
 * neighbour's up, and RemoveUpstream unlinks whole trees through it. OrderUpstreamByArea has to
 * run before the measures that take entry 1 of up as the main stem, such as CountChannelNodes,
 * GetBankPoints and LocalAreaPerLength. Node numbers are checked by in_range against both nnodes
 * and the array size, since the two can differ.
 */
#include "channel/nodes/channel_node_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/run_state.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

// These names go into the printed reports as the routine concerned. CountUpstream and
// CountFlaggedUpstream share one name, so a cycle report does not tell which of the two was
// running.
constexpr const char* kInitializeRoutine = "Initialize in channelNode_Module";
constexpr const char* kSetExtentRoutine = "SetExtent in ChannelNode_Module";
constexpr const char* kCountUpstreamRoutine = "CountUpstream in ChannelNode_Module";
constexpr const char* kRemoveUpstreamRoutine = "RemoveUpstream in ChannelNode_Module";

// Nearest integer, halves away from zero (NaN and out-of-range values give the type's minimum).
std::int32_t nearest_int(double v) {
  return real_to_int<std::int32_t>(std::round(v));
}

}  // namespace

// The state is a function-local static, built on the first call, so it exists even when a static
// initializer elsewhere asks for it before main starts.
ChannelNodeModuleState& channel_node_module_state() {
  static ChannelNodeModuleState state;
  return state;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { channel_node_module_state().reset(); });

// --- life cycle ---------------------------------------------------------------------------------

void CHANNELNODELIST_TYPE::Initialize(std::int64_t n) {
  // Failure is assumed until the end: each early return leaves status at -1, and only the last
  // line of a complete run sets it to 0.
  status = -1;
  // An existing array is refused rather than replaced, so a second call cannot discard nodes that
  // are still in use. The existing nodes and nnodes stay as they were.
  if (node.allocated()) {
    report_now(200, {.routine = kInitializeRoutine, .message = "node array"});
    return;
  }
  try {
    // The clamp matters because allocate casts the count to size_t, where a negative n would
    // become an enormous size. With n = -3 the array is allocated with no nodes while nnodes
    // becomes -3, and in_range then refuses every number.
    node.allocate(std::max<std::int64_t>(n, 0));
  } catch (const std::exception&) {  // std::bad_alloc, or std::length_error for a count beyond any array
    node.release();
    report_now(200, {.routine = kInitializeRoutine, .message = "node array"});
    return;
  }
  nnodes = n;
  sinuosityMethod = 0;
  sinuosityLength = 0.0f;
  status = 0;
}

// nnodes and the grid geometry survive this call. Node access is still refused afterwards because
// in_range also tests the array size, which is now 0. A following Initialize finds no allocated
// array and can succeed.
void CHANNELNODELIST_TYPE::FreeNodeArray() {
  // Wood pieces belong to whoever made them; the nodes only point at them, so releasing the nodes
  // leaves every piece alive.
  if (node.allocated()) node.release();
  // Swapping with an empty temporary gives the storage back at once, whereas clear() would keep
  // the capacity.
  std::vector<ATTRIBUTETYPE>().swap(att_list);
  std::vector<std::int32_t>().swap(dict);
  std::vector<float>().swap(step_heights);
  n_inflow_classes.reset();
  path.clear();
  data_id.clear();
  precip_file.clear();
  valleyParameterFile.clear();
  dem_file.clear();
  waterMaskFile.clear();
  // The parameter lines and the file name belong to the open unit and are dropped together with
  // it. When no unit is open they are left as they are.
  if (param_unit > 0 && file_units().is_open(param_unit)) {
    file_units().release(param_unit);
    param_unit = 0;
    std::vector<std::string>().swap(parameterLines);
    parameterFileName.clear();
  }
}

void CHANNELNODELIST_TYPE::SetNodeListPath(std::string_view text) {
  path = std::string(trim_right(text));
}

void CHANNELNODELIST_TYPE::SetExtent(double xminIn, double yminIn, std::optional<double> xmax,
                                     std::optional<double> ymax, std::optional<std::int32_t> ncolsIn,
                                     std::optional<std::int32_t> nrowsIn, std::optional<double> cellsizeIn) {
  status = -1;
  // The corner is stored before the other arguments are checked, so a call that ends in
  // "Insufficient arguments" has already moved the origin, and possibly changed the columns and
  // cell size, with status at -1.
  xmin = xminIn;
  ymin = yminIn;
  // When xmax is given, ncols takes precedence and the cell size is derived, so a cell size passed
  // as well is ignored. For example, xmin 0, xmax 1000 and 100 columns give cells of 10.
  if (xmax) {
    if (ncolsIn) {
      ncols = *ncolsIn;
      cellsize = (*xmax - xmin) / static_cast<double>(ncols);
    } else if (cellsizeIn) {
      cellsize = *cellsizeIn;
      // The extent need not be a whole number of cells: a width of 1000 with cells of 30 gives
      // 33.33, hence 33 columns. The lower bound of 1 keeps a grid narrower than half a cell from
      // having no columns.
      ncols = std::max(nearest_int((*xmax - xmin) / cellsize), 1);
    }
  } else if (ncolsIn && cellsizeIn) {
    ncols = *ncolsIn;
    cellsize = *cellsizeIn;
  } else {
    report_now(1000, {.routine = kSetExtentRoutine, .message = "Insufficient arguments"});
    return;
  }
  // This step must follow the column step, because deriving nrows from ymax divides by the
  // cellsize settled there. A given nrows wins over ymax.
  if (nrowsIn) {
    nrows = *nrowsIn;
  } else if (ymax) {
    nrows = std::max(nearest_int((*ymax - ymin) / cellsize), 1);
  } else {
    report_now(1000, {.routine = kSetExtentRoutine, .message = "Insufficient arguments"});
    return;
  }
  // Kept in step with cellsize here so that GetNodeAreaKm2 only has to multiply. Cells of 10 m
  // give 100 / 1,000,000 = 0.0001 square kilometres.
  cell_km2 = static_cast<float>(cellsize * cellsize / 1000000.0);
  status = 0;
}

void CHANNELNODELIST_TYPE::GetListExtent(double& xminOut, double& xmaxOut, double& yminOut, double& ymaxOut,
                                         double& cellsizeOut) const {
  xminOut = xmin;
  // The maxima are the corner positions of the last column and the top row, not the outer edge of
  // the grid. With xmin 0, 100 columns and cells of 10, xmaxOut is 990 although the grid is 1000
  // wide, so passing it back to SetExtent as xmax would not restore the geometry.
  xmaxOut = xmin + static_cast<double>(ncols - 1) * cellsize;
  yminOut = ymin;
  ymaxOut = ymin + static_cast<double>(nrows - 1) * cellsize;
  cellsizeOut = cellsize;
}

// --- getters ------------------------------------------------------------------------------------

double CHANNELNODELIST_TYPE::GetNodeDEMX(std::int64_t n) const {
  return in_range(n) ? node[n].dem_x : -1.0;
}
double CHANNELNODELIST_TYPE::GetNodeDEMY(std::int64_t n) const {
  return in_range(n) ? node[n].dem_y : -1.0;
}
// The cell position is the cell's south-western corner; the centre lies half a cell north-east
// of it, and the offset is taken from the centre.
double CHANNELNODELIST_TYPE::GetNodeX(std::int64_t n) const {
  return in_range(n) ? (node[n].dem_x + 0.5 * cellsize) + node[n].dx : -1.0;
}
double CHANNELNODELIST_TYPE::GetNodeY(std::int64_t n) const {
  return in_range(n) ? (node[n].dem_y + 0.5 * cellsize) + node[n].dy : -1.0;
}

// Column and row from the position, with a fixed tolerance of 0.001 in the coordinate unit.
std::int32_t CHANNELNODELIST_TYPE::GetNodeCol(std::int64_t n) const {
  if (!in_range(n)) return -1;
  const CHANNELNODE_TYPE& nd = node[n];
  if (nd.col > 0) return nd.col;
  // The inverse of CellX for a corner position. With xmin 100, cells of 10 and dem_x 130, 30.001 /
  // 10 gives 3 whole cells and so column 4. The tolerance keeps a corner stored slightly low, such
  // as 129.9999, from landing in column 3.
  return wrap_add(real_to_int<std::int32_t>((0.001 - xmin + nd.dem_x) / cellsize), 1);
}

std::int32_t CHANNELNODELIST_TYPE::GetNodeRow(std::int64_t n) const {
  if (!in_range(n)) return -1;
  const CHANNELNODE_TYPE& nd = node[n];
  if (nd.row > 0) return nd.row;
  // Rows count from the north while y grows northwards, hence the subtraction from nrows. With 50
  // rows, ymin 0 and cells of 10, a dem_y of 490 gives 50 - 49 = row 1, and a dem_y of 0 gives row
  // 50.
  return wrap_sub(nrows, real_to_int<std::int32_t>((0.001 - ymin + nd.dem_y) / cellsize));
}

std::int32_t CHANNELNODELIST_TYPE::GetNodeChannelID(std::int64_t n) const {
  return in_range(n) ? node[n].channel_id : -1;
}
std::int32_t CHANNELNODELIST_TYPE::GetStrahlerOrder(std::int64_t n) const {
  return in_range(n) ? node[n].order : -1;
}
std::int64_t CHANNELNODELIST_TYPE::GetDownNode(std::int64_t n) const {
  return in_range(n) ? node[n].down : -1;
}
std::int32_t CHANNELNODELIST_TYPE::NumUpNodes(std::int64_t n) const {
  return in_range(n) ? node[n].num_up : -1;
}

// The entry is returned as stored, so a -1 placeholder in the list looks the same as the answer
// for a node out of range. The main-stem walks further down stop on either, and on 0.
std::int64_t CHANNELNODELIST_TYPE::GetUpNode(std::int64_t n, std::int32_t i) const {
  if (!in_range(n)) return -1;
  const CHANNELNODE_TYPE& nd = node[n];
  if (nd.num_up == 0 || i < 1 || static_cast<size_t>(i) > nd.up.size()) return 0;
  return nd.up[static_cast<size_t>(i - 1)];
}

double CHANNELNODELIST_TYPE::GetNodeToMouth(std::int64_t n) const {
  return in_range(n) ? node[n].to_mouth : -1.0;
}
double CHANNELNODELIST_TYPE::GetNodeToOutlet(std::int64_t n) const {
  return in_range(n) ? node[n].to_outlet : -1.0;
}
double CHANNELNODELIST_TYPE::GetNodeToSource(std::int64_t n) const {
  return in_range(n) ? node[n].to_source : -1.0;
}
float CHANNELNODELIST_TYPE::GetNodeLength(std::int64_t n) const {
  return in_range(n) ? node[n].length : -1.0f;
}
float CHANNELNODELIST_TYPE::GetNodeAreaKm2(std::int64_t n) const {
  // area is a cell count, so the result depends on cell_km2 from SetExtent: 2500 cells of 0.0001
  // give 0.25. Until an extent is set cell_km2 is 0, and so is the area of a node in range.
  return in_range(n) ? node[n].area * cell_km2 : -9999.0f;
}
float CHANNELNODELIST_TYPE::GetNodeElevation(std::int64_t n) const {
  return in_range(n) ? node[n].elev : -9999.0f;
}

namespace {
// Shared by the getters of typed values. The member pointer picks the link and
// CHANNELNODE_TYPE::value resolves it to the node's own value or its attribute column. An
// out-of-range node, an unset link and a column beyond the node's att_values all give `absent`.
float linked_value(const CHANNELNODELIST_TYPE& list, std::int64_t n, NodeValueLink CHANNELNODE_TYPE::*member,
                   float absent) {
  if (!list.in_range(n)) return absent;
  const CHANNELNODE_TYPE& nd = list.node[n];
  const float* v = nd.value(nd.*member);
  return v ? *v : absent;
}
}  // namespace

float CHANNELNODELIST_TYPE::GetNodeFitElev(std::int64_t n) const {
  return linked_value(*this, n, &CHANNELNODE_TYPE::fit_elev, -9999.0f);
}
float CHANNELNODELIST_TYPE::GetNodeMeanAnnualPrecip(std::int64_t n) const {
  return linked_value(*this, n, &CHANNELNODE_TYPE::precip, -1.0f);
}
float CHANNELNODELIST_TYPE::GetNodeMeanAnnualFlow(std::int64_t n) const {
  return linked_value(*this, n, &CHANNELNODE_TYPE::flow, -1.0f);
}
float CHANNELNODELIST_TYPE::GetNodeDepth(std::int64_t n) const {
  return linked_value(*this, n, &CHANNELNODE_TYPE::depth, -1.0f);
}
float CHANNELNODELIST_TYPE::GetNodeSinuosity(std::int64_t n) const {
  return linked_value(*this, n, &CHANNELNODE_TYPE::sinuosity, -1.0f);
}
float CHANNELNODELIST_TYPE::GetNodeWidth(std::int64_t n) const {
  if (!in_range(n)) return -1.0f;
  const CHANNELNODE_TYPE& nd = node[n];
  if (const float* v = nd.value(nd.width)) return *v;
  // No width of its own: the width column, when the list has one and the node's values reach it.
  const std::int32_t c = FindAttribute(*this, {"WIDTH", "Width", "width"});
  // The column number comes from the list's attribute table, while att_values is kept per node and
  // may be shorter, so both ends are checked before the 1-based column is turned into an index.
  if (c < 1 || static_cast<size_t>(c) > nd.att_values.size()) return -1.0f;
  return nd.att_values[static_cast<size_t>(c - 1)];
}

float CHANNELNODELIST_TYPE::GetNodeGradient(std::int64_t n) const {
  if (!in_range(n)) return -1.0f;
  // A positive grad_column decides alone: when the node's values do not reach that column the
  // answer is -1, without falling back to the gradient link.
  if (grad_column > 0) {
    const auto& v = node[n].att_values;
    return static_cast<size_t>(grad_column) <= v.size() ? v[static_cast<size_t>(grad_column - 1)] : -1.0f;
  }
  return linked_value(*this, n, &CHANNELNODE_TYPE::gradient, -1.0f);
}

std::int32_t CHANNELNODELIST_TYPE::GetNodeReach(std::int64_t n) const {
  return in_range(n) ? node[n].reach.value_or(-1) : -1;
}
std::int32_t CHANNELNODELIST_TYPE::GetNodeLakeID(std::int64_t n) const {
  return in_range(n) ? node[n].lake_id.value_or(-9999) : -9999;
}
std::int32_t CHANNELNODELIST_TYPE::GetNodeBasinID(std::int64_t n) const {
  return in_range(n) ? node[n].basin_id.value_or(-9999) : -9999;
}
std::int32_t CHANNELNODELIST_TYPE::GetNodeMark(std::int64_t n) const {
  return in_range(n) ? node[n].mark.value_or(-9999) : -9999;
}
float CHANNELNODELIST_TYPE::GetNodeCellCount(std::int64_t n) const {
  if (!in_range(n) || !node[n].cell_count) return -1.0f;
  return static_cast<float>(*node[n].cell_count);
}
bool CHANNELNODELIST_TYPE::GetFlag(std::int64_t n) const {
  return in_range(n) && node[n].flag;
}

// --- setters ------------------------------------------------------------------------------------

void CHANNELNODELIST_TYPE::SetNodeLocation(std::int64_t n, double x, double y, std::int32_t c,
                                           std::int32_t r) {
  status = -1;
  if (!in_range(n)) return;
  CHANNELNODE_TYPE& nd = node[n];
  nd.dem_x = x;
  nd.dem_y = y;
  nd.col = c;
  nd.row = r;
  status = 0;
}

// The location is stored first because the offsets are measured from the dem_x and dem_y it
// writes. With cells of 10 and a corner at 130 the centre is 135, so x = 137 stores dx = 2 and
// GetNodeX returns 135 + 2 = 137. SetNodeLocation alone leaves an earlier offset in place.
void CHANNELNODELIST_TYPE::SetNodePosition(std::int64_t n, double x, double y, std::int32_t c,
                                           std::int32_t r) {
  SetNodeLocation(n, CellX(c), CellY(r), c, r);
  if (status != 0) return;
  CHANNELNODE_TYPE& nd = node[n];
  nd.dx = x - (nd.dem_x + 0.5 * cellsize);
  nd.dy = y - (nd.dem_y + 0.5 * cellsize);
}

void CHANNELNODELIST_TYPE::SetNodeElevation(std::int64_t n, float value) {
  status = -1;
  if (!in_range(n)) return;
  node[n].elev = value;
  status = 0;
}

void CHANNELNODELIST_TYPE::SetNodeArea(std::int64_t n, float value) {
  status = -1;
  if (!in_range(n)) return;
  node[n].area = value;
  status = 0;
}

void CHANNELNODELIST_TYPE::SetNodeD8(std::int64_t n, std::int32_t value) {
  status = -1;
  if (!in_range(n)) return;
  node[n].d8 = value;
  status = 0;
}

void CHANNELNODELIST_TYPE::SetNodeReach(std::int64_t n, std::int64_t value) {
  status = -1;
  if (!in_range(n)) return;
  if (value < 0)
    node[n].reach.reset();
  else
    node[n].reach = wrap_narrow<std::int32_t>(value);
  status = 0;
}

void CHANNELNODELIST_TYPE::SetNodeMark(std::int64_t n, std::int32_t value) {
  status = -1;
  if (!in_range(n)) return;
  node[n].mark = value;
  status = 0;
}

void CHANNELNODELIST_TYPE::SetNodeWidth(std::int64_t n, float w) {
  status = -1;
  if (!in_range(n)) return;
  CHANNELNODE_TYPE& nd = node[n];
  // Writing through the pointer changes a tied attribute column as well. The pointer is null both
  // for an unset width and for a tie to a column the node's att_values does not reach; in the
  // second case own() replaces the tie.
  if (float* v = nd.value(nd.width))
    *v = w;
  else
    nd.width.own(w);
  status = 0;
}

void CHANNELNODELIST_TYPE::SetFlag(std::int64_t n, bool value) {
  if (in_range(n)) node[n].flag = value;
}

void CHANNELNODELIST_TYPE::SetAllFlags(bool value) {
  for (CHANNELNODE_TYPE& nd : node) nd.flag = value;
}

// --- links --------------------------------------------------------------------------------------

void CHANNELNODELIST_TYPE::SetDownNode(std::int64_t n, std::int64_t newDown) {
  status = -1;
  if (!in_range(n)) return;
  // A link to a node beyond the list would reach outside the node array: refused, nothing changed.
  if (newDown > 0 && !in_range(newDown)) return;
  CHANNELNODE_TYPE& nd = node[n];
  // The old neighbour is read before nd.down is overwritten, since it is the only way to find the
  // list that n has to leave.
  const std::int64_t g = nd.down;
  if (g >= 1 && newDown <= 0) {
    // Take n out of g's upstream list; placeholders (0, -1) go too.
    if (in_range(g)) {
      CHANNELNODE_TYPE& gd = node[g];
      if (gd.num_up > 1) {
        // The remaining entries are rebuilt in their old order, so an ordering by area survives.
        // Unlinking node 5 from {5, -1, 9} leaves {9}, and num_up falls from 3 to 1.
        std::vector<std::int64_t> kept;
        kept.reserve(static_cast<size_t>(gd.up_count()));
        for (std::int32_t j = 0; j < gd.up_count(); ++j) {
          const std::int64_t e = gd.up[static_cast<size_t>(j)];
          if (e != n && e > 0) kept.push_back(e);
        }
        gd.up = kept;
        gd.num_up = static_cast<std::int32_t>(gd.up.size());
      } else if (gd.num_up == 1) {
        gd.up.release();
        gd.num_up = 0;
      }
    }
    nd.channel_id = -1;
    nd.down = newDown;
    status = 0;
    return;
  }
  // g < 1 (outlet or unlinked), or relinking a linked node: n stays in g's list (callers unlink
  // first).
  nd.down = newDown;
  if (newDown > 0) {
    CHANNELNODE_TYPE& ed = node[newDown];
    // Entries beyond those in use are cut off first so that n lands directly after the last valid
    // one. A pruned downstream node with num_up -1 counts as having none, so its list restarts
    // with n alone and num_up becomes 1.
    ed.up.resize(static_cast<size_t>(ed.up_count()));
    // The new entry goes last whatever its area, so an ordered list may need OrderUpstreamByArea
    // again before entry 1 can be taken as the main stem.
    ed.up.push_back(n);
    ed.num_up = static_cast<std::int32_t>(ed.up.size());
  }
  status = 0;
}

void CHANNELNODELIST_TYPE::RemoveUpstream(std::int64_t n) {
  // Each node is unlinked when it is reached; its upstream entries are then taken from the last to
  // the first, so that unlinking an entry (which takes it out of this node's list) leaves the
  // positions still to be visited in place.
  struct Remove : UpstreamVisitor {
    CHANNELNODELIST_TYPE& list;
    explicit Remove(CHANNELNODELIST_TYPE& l) : list(l) {}
    // This edits the very lists being walked, which is why the order matters. With up holding {3,
    // 7}, unlinking 7 first leaves {3}, and entry 1 is still 3; taking 3 first would move 7 into
    // entry 1.
    void enter(std::int64_t m) { list.SetDownNode(m, -1); }
  } visitor(*this);
  if (!in_range(n)) {
    // Nothing is changed by this call; SetDownNode refuses the number and sets status to -1 for
    // the caller.
    SetDownNode(n, -1);
    return;
  }
  if (!walk_upstream(*this, n, visitor, UpstreamOrder::Reverse))
    report_upstream_cycle(kRemoveUpstreamRoutine, n);
}

void CHANNELNODELIST_TYPE::OrderUpstreamByArea() {
  struct Entry {
    std::int64_t up;
    float key;
  };
  // One work array serves all nodes, so its storage is reused instead of being allocated again for
  // each confluence.
  std::vector<Entry> work;
  for (CHANNELNODE_TYPE& nd : node) {
    const std::int32_t k = nd.up_count();
    if (k <= 1) continue;
    work.clear();
    for (std::int32_t j = 0; j < k; ++j) {
      const std::int64_t e = nd.up[static_cast<size_t>(j)];
      const std::int64_t a = e < 0 ? -e : e;
      // The key is the area of the node |entry| (a -1 placeholder takes node 1's); an entry naming
      // no node of the list sorts last.
      const float key = in_range(a) ? node[a].area : -std::numeric_limits<float>::infinity();
      work.push_back({e, key});
    }
    // Largest first; among equal keys the earlier entry first.
    std::stable_sort(work.begin(), work.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
    // Only the order of the entries in use changes, so num_up and the nodes' down links stay
    // valid. Entries {4, 9, 2} with areas 10, 50 and 10 become {9, 4, 2}.
    for (std::int32_t j = 0; j < k; ++j) nd.up[static_cast<size_t>(j)] = work[static_cast<size_t>(j)].up;
  }
}

// --- counts and measures ------------------------------------------------------------------------

void CHANNELNODELIST_TYPE::CountUpstream(std::int64_t n, std::int64_t& count,
                                         std::optional<bool> onlyFlagged) const {
  struct Count : UpstreamVisitor {
    const CHANNELNODELIST_TYPE& list;
    std::int64_t& count;
    bool flaggedOnly;
    Count(const CHANNELNODELIST_TYPE& l, std::int64_t& c, bool f) : list(l), count(c), flaggedOnly(f) {}
    // The count is raised in the caller's variable and never set to zero here, so a caller wanting
    // a fresh total must clear it first. Several calls can add up into one total.
    void enter(std::int64_t) { ++count; }
    // An unflagged neighbour closes off its whole branch: flagged nodes above it are not counted
    // either, as the walk does not pass through it.
    bool descend(std::int64_t, std::int64_t u, std::int32_t) { return !flaggedOnly || list.node[u].flag; }
  } visitor(*this, count, onlyFlagged.value_or(false));
  if (!walk_upstream(*this, n, visitor)) report_upstream_cycle(kCountUpstreamRoutine, n);
}

void CHANNELNODELIST_TYPE::CountFlaggedUpstream(std::int64_t n, std::int64_t& count) const {
  // The start node's upstream neighbours must be flagged; above them every node counts.
  struct Count : UpstreamVisitor {
    const CHANNELNODELIST_TYPE& list;
    std::int64_t& count;
    std::int64_t start;
    Count(const CHANNELNODELIST_TYPE& l, std::int64_t& c, std::int64_t s) : list(l), count(c), start(s) {}
    void enter(std::int64_t) { ++count; }
    // The flag is tested only on the step out of the start node. If node 10 has neighbours 3
    // (flagged, with 4 nodes above it) and 7 (not flagged), the count grows by 1 + 1 + 4 = 6,
    // whatever the flags of those 4.
    bool descend(std::int64_t m, std::int64_t u, std::int32_t) { return m != start || list.node[u].flag; }
  } visitor(*this, count, n);
  if (!walk_upstream(*this, n, visitor)) report_upstream_cycle(kCountUpstreamRoutine, n);
}

std::int32_t CHANNELNODELIST_TYPE::CountReaches() const {
  std::int32_t lo = std::numeric_limits<std::int32_t>::max();
  std::int32_t hi = 0;
  std::int64_t holders = 0;
  // The first pass finds the range and the number of nodes with a positive reach index, from which
  // the cheaper counting method is chosen below.
  for (const CHANNELNODE_TYPE& nd : node) {
    if (!nd.reach || *nd.reach <= 0) continue;
    lo = std::min(lo, *nd.reach);
    hi = std::max(hi, *nd.reach);
    ++holders;
  }
  if (holders == 0) return -9999;
  if (lo == hi) return 1;
  try {
    const std::int64_t range = static_cast<std::int64_t>(hi) - lo + 1;
    // Marks cost one byte per value in the range, so they are used only while the range is modest
    // for the number of holders. With 100 holders the limit is 1424: indices 1 to 1400 are marked,
    // while indices spread from 1 to 5000 are sorted instead.
    if (range <= 4 * holders + 1024) {
      // Dense marks over the value range.
      std::vector<char> seen(static_cast<size_t>(range), 0);
      std::int32_t count = 0;
      for (const CHANNELNODE_TYPE& nd : node) {
        if (!nd.reach || *nd.reach <= 0) continue;
        char& s = seen[static_cast<size_t>(*nd.reach - lo)];
        if (!s) {
          s = 1;
          ++count;
        }
      }
      return count;
    }
    // A wide, sparse range: the distinct values of a sorted copy (same count).
    std::vector<std::int32_t> values;
    values.reserve(static_cast<size_t>(holders));
    for (const CHANNELNODE_TYPE& nd : node)
      if (nd.reach && *nd.reach > 0) values.push_back(*nd.reach);
    std::sort(values.begin(), values.end());
    // std::unique drops only equal neighbours, so the sort before it is what makes this a count of
    // distinct values.
    return static_cast<std::int32_t>(std::unique(values.begin(), values.end()) - values.begin());
  } catch (const std::bad_alloc&) {
    console().free_line("ERROR in CountReaches; unable to allocate cnt array");
    return -9999;
  }
}

std::int32_t CHANNELNODELIST_TYPE::CountChannelNodes(std::int32_t channel,
                                                     const std::vector<std::int64_t>* roots) const {
  std::int64_t start = 0;
  if (roots) {
    // Channel numbers are 1-based positions in roots; a number outside it has no nodes to count.
    if (channel < 1 || static_cast<size_t>(channel) > roots->size()) return 0;
    start = (*roots)[static_cast<size_t>(channel - 1)];
  } else {
    for (std::int64_t i = 1; i <= nnodes && i <= node.size(); ++i) {
      const CHANNELNODE_TYPE& nd = node[i];
      if (nd.down < 0 || nd.channel_id != channel) continue;
      // A channel's mouth is its node that drains to an outlet or into another channel. Unlinked
      // nodes (down below 0) were skipped above, and the lowest-numbered match is used. If none is
      // found, start stays 0 and the result is 0.
      if (nd.down == 0 || GetNodeChannelID(nd.down) != channel) {
        start = i;
        break;
      }
    }
  }
  if (!in_range(start)) return 0;
  // Up the main stem to the channel's top; never more steps than there are nodes.
  std::int32_t count = 1;
  std::int64_t n = start;
  for (std::int64_t steps = 0; steps < nnodes; ++steps) {
    // The climb follows entry 1 at each node and does not compare channel numbers, so it relies on
    // the main stem being listed first. The step limit ends the loop even if the links form a
    // ring.
    n = GetUpNode(n, 1);
    if (n <= 0 || !in_range(n)) break;
    ++count;
  }
  return count;
}

std::array<std::array<double, 2>, 2> CHANNELNODELIST_TYPE::GetBankPoints(
    std::int64_t n, std::optional<std::int32_t> channel) const {
  std::array<std::array<double, 2>, 2> bank{{{-1.0, -1.0}, {-1.0, -1.0}}};
  if (!in_range(n)) return bank;
  std::int64_t d = GetDownNode(n);
  // At an outlet, or where the next node lies on a channel other than the one asked for, the node
  // stands in for its own downstream neighbour, so the direction comes from the upstream side
  // alone. At a channel top the same is done upstream.
  if (d == 0 || (channel && GetNodeChannelID(d) != *channel)) d = n;
  const std::int64_t u = node[n].num_up <= 0 ? n : GetUpNode(n, 1);
  // Both neighbours are the node itself, so there is no direction, and the division below would be
  // by a length of zero.
  if (u == d) return bank;
  const double x = GetNodeX(n);
  const double y = GetNodeY(n);
  const double c = GetNodeX(u) - GetNodeX(d);
  const double e = GetNodeY(u) - GetNodeY(d);
  const double w = GetNodeWidth(n);
  // (c, e) points upstream; turning it a quarter clockwise gives (e, -c), and m scales that to one
  // width. With neighbours at (100, 90) and (100, 110), a node at (100, 100) and width 5, m is 5 /
  // 20 = 0.25 and the points are (105, 100) and (95, 100).
  const double m = w / std::sqrt(c * c + e * e);
  bank[0] = {x + e * m, y - c * m};
  bank[1] = {x - e * m, y + c * m};
  return bank;
}

// Needs to_mouth filled in and the upstream lists ordered. The window is met at whole nodes, so
// the real span is used as divisor. With nodes 20 apart and a window of 50, each side reaches 60;
// areas of 3.2 below and 2.0 above give 1.2 / 120 = 0.01.
float CHANNELNODELIST_TYPE::LocalAreaPerLength(std::int64_t n, double window) const {
  if (!in_range(n)) return -9999.0f;
  const double c = node[n].to_mouth;
  const std::int32_t k = node[n].channel_id;
  // Upstream end: up the main stem to the first node at least `window` above, or the channel top.
  std::int64_t top = n;
  float g = 0.0f;
  for (std::int64_t steps = 0; steps < nnodes; ++steps) {
    const std::int64_t u = GetUpNode(top, 1);
    if (u <= 0 || !in_range(u)) break;
    top = u;
    g = static_cast<float>(node[top].to_mouth - c);
    if (g >= window) break;
  }
  g = static_cast<float>(node[top].to_mouth - c);
  const float aU = GetNodeAreaKm2(top);
  // Downstream end: down to the first node at least `window` below, staying on channel k.
  std::int64_t bottom = n;
  for (std::int64_t steps = 0; steps < nnodes; ++steps) {
    const std::int64_t d = GetDownNode(bottom);
    // to_mouth is measured from the mouth of each node's own channel, so a distance taken across a
    // confluence would be meaningless. The downstream search therefore ends at the last node of
    // channel k.
    if (d <= 0 || !in_range(d) || node[d].channel_id != k) break;
    bottom = d;
    if (c - node[bottom].to_mouth >= window) break;
  }
  const float l = static_cast<float>(c - node[bottom].to_mouth);
  const float aD = GetNodeAreaKm2(bottom);
  // Area grows downstream, so the gain is the lower end minus the upper end. A lone node has g and
  // l both 0 and gets -9999 instead of a division by zero.
  if (g + l > 0.0f) return (aD - aU) / (g + l);
  return -9999.0f;
}

}  // namespace kestrand
