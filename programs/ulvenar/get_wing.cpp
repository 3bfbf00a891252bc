// Wing delineation: the seed cells along the segment, the depth-first fill (an explicit stack that
// keeps the visit order of the recursive form), and the wing's summary, runs, OFEs, profile
// gradients and OFE numbers per cell.
#include "ulvenar/get_wing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_set>
#include <vector>

#include "dem/d8.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/sorting.h"
#include "ulvenar/ofe_consolidation.h"
#include "ulvenar/ofe_profiles.h"

namespace kestrand::ulvenar {

namespace {

constexpr std::int32_t kLargestI4 = std::numeric_limits<std::int32_t>::max();
// Points of an OFE profile asked of the profile builder.
constexpr std::int32_t kProfilePoints = 3;
constexpr std::int32_t kDefaultMaxOfe = 3;

// The values of the entered cells read from the DEM's layers and the class grids themselves.
class GridWingValues final : public WingCellValues {
 public:
  GridWingValues(const DEM_TYPE& dem, const I4GRID_TYPE* coverGrid, const I4GRID_TYPE* soilGrid)
      : dem_(dem), cover_(coverGrid), soil_(soilGrid) {}
  float flowAngle(int c, int r) override { return ExtractR4ValueColRow(dem_.aspect, c, r); }
  float gradient(int c, int r) override { return ExtractR4ValueColRow(dem_.grad, c, r); }
  bool hasCover() const override { return cover_ != nullptr; }
  bool hasSoil() const override { return soil_ != nullptr; }
  std::int32_t cover(int c, int r) override { return ExtractI4ValueColRow(*cover_, c, r); }
  std::int32_t soil(int c, int r) override { return ExtractI4ValueColRow(*soil_, c, r); }

 private:
  const DEM_TYPE& dem_;
  const I4GRID_TYPE* cover_;
  const I4GRID_TYPE* soil_;
};

// The channel-node ID of a cell, from the grid in 8 bytes or, where the IDs fit, in 4.
inline std::int64_t node_id_at(const I8GRID_TYPE& g, int c, int r) {
  return ExtractI8ValueColRow(g, c, r);
}
inline std::int64_t node_id_at(const I4GRID_TYPE& g, int c, int r) {
  return ExtractI4ValueColRow(g, c, r);
}

// The working state of one call: the inputs, the wing's cells in trace order and their ranges.
// Peak memory: 32 bytes per wing cell, 12 per cell on the fill's stack, and the wing's box twice.
template <typename IdGrid>
struct WingContext {
  WingContext(DRAINAGEWINGTYPE& w, std::int32_t id, const DEM_TYPE& d, WingCellValues& v,
              const IdGrid& channels, const R4GRID_TYPE& lengths, I4GRID_TYPE& ids)
      : wing(w),
        wingID(id),
        dem(d),
        values(v),
        channelID(channels),
        inflowL(lengths),
        wingIdGrid(ids),
        withCover(v.hasCover()),
        withSoil(v.hasSoil()) {}

  DRAINAGEWINGTYPE& wing;
  std::int32_t wingID;
  const DEM_TYPE& dem;
  WingCellValues& values;
  const IdGrid& channelID;
  const R4GRID_TYPE& inflowL;
  I4GRID_TYPE& wingIdGrid;
  bool withCover;
  bool withSoil;
  float sideSign = 1.0f;
  std::int64_t nodeID = 0;

  // Per wing cell, in trace order (element 0 is cell 1).
  std::vector<float> dist, grad, weight, aspect;
  std::vector<std::int32_t> cover, soil, col, row;

  std::int32_t coverMin = kLargestI4, coverMax = 0, soilMin = kLargestI4, soilMax = 0;
  std::int32_t colMin = kLargestI4, colMax = 0, rowMin = kLargestI4, rowMax = 0;

  // The fill's stack: a cell and the next neighbour code to look at.
  struct Frame {
    std::int32_t col, row, next;
  };
  std::vector<Frame> stack;
  // Cells without a flow direction entered by the current seed (flat index).
  std::unordered_set<std::int64_t> passedOver;

  std::int32_t cells() const { return static_cast<std::int32_t>(dist.size()); }

  bool inside(int c, int r) const { return c >= 1 && c <= dem.ncols && r >= 1 && r <= dem.nrows; }

  // A cell that drains to the current node from the current side and that no wing holds yet.
  bool open(int c, int r) const {
    if (node_id_at(channelID, c, r) != nodeID) return false;
    if (ExtractI4ValueColRow(wingIdGrid, c, r) != 0) return false;
    const float side = ExtractR4ValueColRow(inflowL, c, r) < 0.0f ? -1.0f : 1.0f;
    return side == sideSign;
  }

  // Steps of one cell before its neighbours: the class tests, the flow-angle test and the join.
  // False when the cell is not to be entered at all (a cell without a flow direction already
  // looked at by this seed).
  bool enter(int c, int r) {
    std::int32_t cv = 1;
    std::int32_t sv = 1;
    if (withCover) {
      cv = values.cover(c, r);
      if (cv <= 0) {
        SetI4Cell(wingIdGrid, c, r, kExcludedCell);
        return true;
      }
    }
    if (withSoil) {
      sv = values.soil(c, r);
      if (sv <= 0) {
        SetI4Cell(wingIdGrid, c, r, kExcludedCell);
        return true;
      }
    }
    const float a = values.flowAngle(c, r);
    if (a < 0.0f) {
      // Not marked, so it stays open to later wings; entered once per seed, which reaches the same
      // cells as entering it again would.
      const std::int64_t flat = static_cast<std::int64_t>(r - 1) * dem.ncols + (c - 1);
      return passedOver.insert(flat).second;
    }
    SetI4Cell(wingIdGrid, c, r, wingID);
    dist.push_back(static_cast<float>(std::fabs(static_cast<double>(ExtractR4ValueColRow(inflowL, c, r))) /
                                      dem.cellsize));
    grad.push_back(values.gradient(c, r));
    weight.push_back(1.0f);
    aspect.push_back(a);
    if (withCover) cover.push_back(cv);
    if (withSoil) soil.push_back(sv);
    col.push_back(c);
    row.push_back(r);
    coverMin = std::min(coverMin, cv);
    coverMax = std::max(coverMax, cv);
    soilMin = std::min(soilMin, sv);
    soilMax = std::max(soilMax, sv);
    colMin = std::min(colMin, c);
    colMax = std::max(colMax, c);
    rowMin = std::min(rowMin, r);
    rowMax = std::max(rowMax, r);
    return true;
  }

  // The fill from one seed: every cell reachable through open cells, depth first, each cell's
  // neighbours looked at in code order, a neighbour's whole fill ending before the next neighbour
  // is tested (so a cell taken meanwhile is not entered twice).
  void trace_seed(int c0, int r0) {
    passedOver.clear();
    if (!enter(c0, r0)) return;
    stack.push_back({c0, r0, 1});
    while (!stack.empty()) {
      Frame& top = stack.back();
      bool descended = false;
      // Neighbours in D8 code order 1..8 (east first, anticlockwise), as the seed scan looks too.
      while (top.next <= 8) {
        const int k = top.next++;
        const int c = top.col + kD8ColStep[static_cast<size_t>(k)];
        const int r = top.row + kD8RowStep[static_cast<size_t>(k)];
        if (!inside(c, r) || !open(c, r)) continue;
        const Frame child{c, r, 1};
        if (enter(c, r)) {
          stack.push_back(child);  // `top` is not used after the push
          descended = true;
          break;
        }
      }
      if (!descended) stack.pop_back();
    }
  }
};

void report(ErrorList& errors, const std::string& message) {
  ReportError(errors, 1000, {.routine = kGetWingRoutine, .message = message, .print = true});
}

// The seeds of every node of the segment, upstream end first, each traced in turn. False after
// "Incorrect node routing" (reported); the cells traced until then stay marked and counted.
template <typename IdGrid>
bool trace_segment(WingContext<IdGrid>& w, const CHANNELNODELIST_TYPE& nodeList, std::int64_t firstNode,
                   std::int64_t lastNode, ErrorList& errors) {
  std::int64_t node = firstNode;
  // Down links that circle back without reaching `lastNode` (a damaged node file) count as a
  // routing error once the walk has passed more nodes than the list holds.
  std::int64_t steps = 0;
  for (;;) {
    w.nodeID = node;
    const int nc = nodeList.GetNodeCol(node);
    const int nr = nodeList.GetNodeRow(node);
    for (int k = 1; k <= 8; ++k) {
      const int c = nc + kD8ColStep[static_cast<size_t>(k)];
      const int r = nr + kD8RowStep[static_cast<size_t>(k)];
      if (w.inside(c, r) && w.open(c, r)) w.trace_seed(c, r);
    }
    w.wing.nCells = w.cells();
    if (node == lastNode) return true;
    node = nodeList.GetDownNode(node);
    if (node < 1 || ++steps > nodeList.nnodes) {
      report(errors, "Incorrect node routing");
      return false;
    }
  }
}

// The class with the most cells, the smallest on equal counts; -9999 for an empty range.
std::int32_t dominant_class(const std::vector<std::int32_t>& classes, std::int32_t lo, std::int32_t hi,
                            std::int32_t cells) {
  if (hi < lo) return -9999;
  if (classes.empty()) return lo;  // no grid: every cell has the one class
  std::vector<std::int32_t> counts(static_cast<size_t>(hi - lo) + 1, 0);
  for (std::int32_t i = 0; i < cells; ++i)
    ++counts[static_cast<size_t>(classes[static_cast<size_t>(i)] - lo)];
  std::int32_t best = lo;
  std::int32_t bestCount = -1;
  for (std::int32_t c = lo; c <= hi; ++c) {
    const std::int32_t n = counts[static_cast<size_t>(c - lo)];
    if (n > bestCount) {
      bestCount = n;
      best = c;
    }
  }
  return best;
}

}  // namespace

bool TraceWingCells(const CHANNELNODELIST_TYPE& nodeList, std::int64_t firstNode, std::int64_t lastNode,
                    const DEM_TYPE& dem, const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL,
                    I4GRID_TYPE& wingIdGrid, float sideSign, std::int32_t wingID,
                    const I4GRID_TYPE* coverGrid, const I4GRID_TYPE* soilGrid,
                    std::vector<WingCellRef>& cells) {
  DRAINAGEWINGTYPE wing;
  ErrorList errors;
  GridWingValues values(dem, coverGrid, soilGrid);
  WingContext<I8GRID_TYPE> w(wing, wingID, dem, values, channelID, inflowL, wingIdGrid);
  w.sideSign = sideSign;
  const bool ok = trace_segment(w, nodeList, firstNode, lastNode, errors);
  cells.clear();
  for (size_t i = 0; i < w.col.size(); ++i) cells.push_back({w.col[i], w.row[i]});
  return ok;
}

float wing_aspect(float s, float c) {
  if (c == 0.0f) return s > 0.0f ? 90.0f : 270.0f;
  if (s == 0.0f) return c > 0.0f ? 0.0f : 180.0f;
  const float theta = std::atan(std::fabs(s / c)) * 57.29578f;
  if (s > 0.0f && c > 0.0f) return theta;
  if (s > 0.0f) return 180.0f - theta;
  if (c < 0.0f) return 180.0f + theta;
  return 360.0f - theta;
}

void GetWing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
             std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, const I8GRID_TYPE& channelID,
             const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid, std::string_view side,
             std::optional<std::int32_t> maxOFE, const I4GRID_TYPE* coverGrid, const I4GRID_TYPE* soilGrid,
             std::optional<bool> withProfileSlope) {
  GridWingValues values(dem, coverGrid, soilGrid);
  GetWing(wing, wingID, nodeList, firstNode, lastNode, dem, values, channelID, inflowL, wingIdGrid, side,
          maxOFE, withProfileSlope);
}

namespace {

// The wing's cells in wing order: `cell(k)` is the index in the trace arrays of the k-th (from 1).
struct WingOrder {
  std::vector<std::int32_t> order;
  size_t cell(std::int32_t k) const { return static_cast<size_t>(order[static_cast<size_t>(k - 1)] - 1); }
};

// The sign of the wing's side of the channel, from "R" or "L" in either case. False after a
// reported error.
bool read_side(std::string_view side, ErrorList& errors, float& sideSign) {
  const char s = side.empty() ? ' ' : side.front();
  if (s == 'R' || s == 'r') {
    sideSign = 1.0f;
  } else if (s == 'L' || s == 'l') {
    sideSign = -1.0f;
  } else {
    report(errors, "Side (of channel) not properly specified");
    return false;
  }
  return true;
}

// Seeds: the open neighbours of each node from the upstream end down to the downstream end, each
// filled in turn; then the fill's working memory is given back. False after a reported error.
template <typename IdGrid>
bool trace_wing(WingContext<IdGrid>& w, const CHANNELNODELIST_TYPE& nodeList, std::int64_t firstNode,
                std::int64_t lastNode, ErrorList& errors) {
  try {
    if (!trace_segment(w, nodeList, firstNode, lastNode, errors)) return false;
  } catch (const std::bad_alloc&) {
    w.wing.nCells = w.cells();
    ReportError(errors, 200, {.routine = kGetWingRoutine, .objectName = "Wing arrays", .print = true});
    return false;
  }
  std::vector<typename WingContext<IdGrid>::Frame>().swap(w.stack);
  w.passedOver = {};
  return true;
}

// The wing's mean gradient, dominant cover and soil class and weighted mean aspect, and its cells
// in wing order: by descending flow distance, cells of equal distance in reverse trace order.
template <typename IdGrid>
WingOrder summarise_wing(WingContext<IdGrid>& w, std::int32_t n) {
  DRAINAGEWINGTYPE& wing = w.wing;
  float gradSum = 0.0f;
  for (float g : w.grad) gradSum += g;
  wing.slope = gradSum / static_cast<float>(n);
  wing.cover = dominant_class(w.cover, w.coverMin, w.coverMax, n);
  wing.soil = dominant_class(w.soil, w.soilMin, w.soilMax, n);

  WingOrder o;
  o.order.resize(static_cast<size_t>(n));
  SortIndexR4(w.dist, o.order);
  std::reverse(o.order.begin(), o.order.end());

  float sumSin = 0.0f;
  float sumCos = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    sumSin += w.weight[static_cast<size_t>(i)] * std::sin(w.aspect[static_cast<size_t>(i)]);
    sumCos += w.weight[static_cast<size_t>(i)] * std::cos(w.aspect[static_cast<size_t>(i)]);
  }
  wing.aspect = wing_aspect(sumSin, sumCos);
  return o;
}

// Width: one-cell strips of flow distance, each as wide as it holds cells, weighted by area. False
// after a reported error.
template <typename IdGrid>
bool measure_width(WingContext<IdGrid>& w, const WingOrder& o, std::int32_t n, ErrorList& errors) {
  const std::int64_t top = static_cast<std::int64_t>(w.dist[o.cell(1)]);
  std::vector<float> stripWidth;
  std::vector<float> stripArea;
  try {
    stripWidth.assign(static_cast<size_t>(top) + 1, 0.0f);
    stripArea.assign(static_cast<size_t>(top) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    ReportError(errors, 200,
                {.routine = kGetWingRoutine, .objectName = "stripWidth and stripArea arrays", .print = true});
    return false;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(static_cast<std::int64_t>(w.dist[static_cast<size_t>(i)]));
    stripWidth[k] += w.weight[static_cast<size_t>(i)];
    stripArea[k] += w.weight[static_cast<size_t>(i)];
  }
  float weighted = 0.0f;
  float area = 0.0f;
  for (size_t k = 0; k < stripArea.size(); ++k) {
    weighted += stripWidth[k] * stripArea[k];
    area += stripArea[k];
  }
  w.wing.width = weighted / area;
  return true;
}

// Runs of one cover and one soil class, top of the wing first.
template <typename IdGrid>
std::vector<WINGRUNTYPE> class_runs(const WingContext<IdGrid>& w, const WingOrder& o, std::int32_t n) {
  auto cover_of = [&](size_t i) { return w.withCover ? w.cover[i] : 1; };
  auto soil_of = [&](size_t i) { return w.withSoil ? w.soil[i] : 1; };
  std::vector<WINGRUNTYPE> runs;
  runs.reserve(100);
  for (std::int32_t k = 1; k <= n; ++k) {
    const size_t i = o.cell(k);
    if (runs.empty() || (w.withCover && w.cover[i] != runs.back().cover) ||
        (w.withSoil && w.soil[i] != runs.back().soil)) {
      runs.push_back({cover_of(i), soil_of(i), w.weight[i], 1});
    } else {
      runs.back().area += w.weight[i];
      runs.back().count += 1;
    }
  }
  return runs;
}

// Merges runs when there are more than `maxOfe` or one is narrower than the wing is wide. False
// after errors (printed).
bool limit_runs(std::vector<WINGRUNTYPE>& runs, const WingCellsView& view, float effWidth,
                std::int32_t maxOfe, ErrorList& errors) {
  float smallest = runs.front().area;
  for (const WINGRUNTYPE& r : runs) smallest = std::min(smallest, r.area);
  const std::int32_t nRuns = static_cast<std::int32_t>(runs.size());
  if (nRuns > maxOfe || (effWidth > smallest && nRuns >= 2)) {
    consolidate(runs, view, effWidth, maxOfe, errors);
    if (ErrorsPresent(errors)) {
      PrintErrors(errors);
      return false;
    }
  }
  return true;
}

// One OFE per run; lengths in cell lengths over the wing's width; each OFE's profile.
void build_ofes(DRAINAGEWINGTYPE& wing, const std::vector<WINGRUNTYPE>& runs, const WingCellsView& view,
                float effWidth, float weightSum) {
  wing.ofe.assign(runs.size(), OFETYPE{});
  for (size_t k = 0; k < runs.size(); ++k) {
    wing.ofe[k].cover = runs[k].cover;
    wing.ofe[k].soil = runs[k].soil;
    wing.ofe[k].length = runs[k].area / wing.width;
  }
  wing.length = weightSum / wing.width;
  BuildOfeProfiles(wing.ofe, runs, view, effWidth, kProfilePoints);
}

// The profile gradient at each cell: its relative position within its OFE on the OFE's profile.
template <typename IdGrid>
void paint_profile_slope(WingContext<IdGrid>& w, const WingOrder& o, const std::vector<WINGRUNTYPE>& runs,
                         std::int32_t n) {
  DRAINAGEWINGTYPE& wing = w.wing;
  wing.profileSlope.allocate(w.colMin, w.colMax, w.rowMin, w.rowMax, -9999.0f);
  size_t k = 0;  // OFE k + 1
  size_t j = 1;  // profile point j + 1
  float sum = 0.0f;
  for (std::int32_t m = 1; m <= n; ++m) {
    const size_t i = o.cell(m);
    sum += w.weight[i];
    float position = sum / runs[k].area;
    if (position > 1.001f && k + 1 < runs.size()) {
      ++k;
      j = 1;
      sum = w.weight[i];
      position = sum / runs[k].area;
    }
    position = std::min(position, 1.0f);
    const std::vector<OFEPOINT>& p = wing.ofe[k].profile;
    if (p.size() < 2) continue;  // a profile is built with two points or more
    while (j + 1 < p.size() && p[j].x < position) ++j;
    const float value = p[j - 1].gradient +
                        (position - p[j - 1].x) * (p[j].gradient - p[j - 1].gradient) / (p[j].x - p[j - 1].x);
    wing.profileSlope.at(w.col[i], w.row[i]) = value;
  }
}

// The OFE of each cell: run k's cells, in wing order, belong to OFE k.
template <typename IdGrid>
void paint_ofe_index(WingContext<IdGrid>& w, const WingOrder& o, const std::vector<WINGRUNTYPE>& runs,
                     std::int32_t n) {
  DRAINAGEWINGTYPE& wing = w.wing;
  wing.ofeIndex.allocate(w.colMin, w.colMax, w.rowMin, w.rowMax, 0);
  std::int32_t m = 1;
  for (size_t k = 0; k < runs.size(); ++k) {
    for (std::int32_t c = 0; c < runs[k].count && m <= n; ++c, ++m) {
      const size_t i = o.cell(m);
      wing.ofeIndex.at(w.col[i], w.row[i]) = static_cast<std::int32_t>(k + 1);
    }
  }
}

template <typename IdGrid>
void get_wing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
              std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, WingCellValues& values,
              const IdGrid& channelID, const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid,
              std::string_view side, std::optional<std::int32_t> maxOFE,
              std::optional<bool> withProfileSlope) {
  ErrorList errors;
  wing.status = -1;
  float sideSign = 0.0f;
  if (!read_side(side, errors, sideSign)) return;
  const std::int32_t maxOfe = maxOFE.value_or(kDefaultMaxOfe);

  WingContext<IdGrid> w(wing, wingID, dem, values, channelID, inflowL, wingIdGrid);
  w.sideSign = sideSign;
  wing.nCells = 0;

  if (!trace_wing(w, nodeList, firstNode, lastNode, errors)) return;

  const std::int32_t n = w.cells();
  float weightSum = 0.0f;
  for (float x : w.weight) weightSum += x;
  if (n == 0 || weightSum == 0.0f) {
    wing.status = 0;
    return;
  }

  const WingOrder o = summarise_wing(w, n);
  if (!measure_width(w, o, n, errors)) return;
  const float effWidth = std::max(wing.width, 1.0f);

  std::vector<WINGRUNTYPE> runs = class_runs(w, o, n);
  const WingCellsView view{o.order,    w.weight,   w.grad,    w.cover,  w.soil,
                           w.coverMin, w.coverMax, w.soilMin, w.soilMax};
  if (!limit_runs(runs, view, effWidth, maxOfe, errors)) return;

  build_ofes(wing, runs, view, effWidth, weightSum);
  if (withProfileSlope.has_value()) paint_profile_slope(w, o, runs, n);
  paint_ofe_index(w, o, runs, n);
  wing.status = 0;
}

}  // namespace

void GetWing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
             std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, WingCellValues& values,
             const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid,
             std::string_view side, std::optional<std::int32_t> maxOFE,
             std::optional<bool> withProfileSlope) {
  get_wing(wing, wingID, nodeList, firstNode, lastNode, dem, values, channelID, inflowL, wingIdGrid, side,
           maxOFE, withProfileSlope);
}

void GetWing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
             std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, WingCellValues& values,
             const I4GRID_TYPE& channelID, const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid,
             std::string_view side, std::optional<std::int32_t> maxOFE,
             std::optional<bool> withProfileSlope) {
  get_wing(wing, wingID, nodeList, firstNode, lastNode, dem, values, channelID, inflowL, wingIdGrid, side,
           maxOFE, withProfileSlope);
}

bool narrow_channel_ids(I8GRID_TYPE& wide, I4GRID_TYPE& narrow) {
  if (narrow.sized) DestroyGrid(narrow);
  if (!wide.sized || wide.onDisk || wide.status != 0) return false;
  if (wide.cells.size() != static_cast<size_t>(wide.ncols) * static_cast<size_t>(wide.nrows)) return false;
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  for (const std::int64_t v : wide.cells)
    if (v < lo || v > hi) return false;
  CreateGrid(narrow, {.templateHeader = &wide, .nodata = wide.nodata, .initialValue = 0.0f});
  if (narrow.status != 0 || narrow.onDisk || narrow.cells.size() != wide.cells.size()) {
    if (narrow.sized) DestroyGrid(narrow);
    return false;
  }
  std::transform(wide.cells.begin(), wide.cells.end(), narrow.cells.begin(),
                 [](std::int64_t v) { return static_cast<std::int32_t>(v); });
  CellVector<std::int64_t>().swap(wide.cells);  // the header stays; the cells come back on widening
  return true;
}

bool widen_channel_ids(I4GRID_TYPE& narrow, I8GRID_TYPE& wide) {
  if (!narrow.sized || !wide.sized || !wide.cells.empty() ||
      narrow.cells.size() != static_cast<size_t>(wide.ncols) * static_cast<size_t>(wide.nrows)) {
    return false;
  }
  try {
    wide.cells.resize(narrow.cells.size());
  } catch (const std::bad_alloc&) {
    CellVector<std::int64_t>().swap(wide.cells);
    return false;
  }
  std::copy(narrow.cells.begin(), narrow.cells.end(), wide.cells.begin());
  DestroyGrid(narrow);
  return true;
}

}  // namespace kestrand::ulvenar
