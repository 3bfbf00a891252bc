// The raster is scanned twice: once for the range of its values, once to number the categories by
// first appearance (the numbering stops as soon as a full scan could add nothing: when every value
// of the range has its index), and once more to count. The carries over the network are upstream
// walks from the outlets (walk_upstream: an explicit stack).
#include "channel/inflow/node_categories.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>

#include "channel/inflow/inflow_cells.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "GetCategories in ChannelNode_Module";

// A dense dictionary for ranges up to this many values, or up to the raster's cell count (at most
// kDenseMax): beyond that the values present are hashed.
constexpr std::int64_t kDenseAlways = std::int64_t{1} << 16;
constexpr std::int64_t kDenseMax = std::int64_t{1} << 26;

// A row of the raster or the inflow grids that could not be read (reported already): the count
// ends with the list's status -1.
void unread_row(int r) {
  report_now(1000, {.routine = kRoutine,
                    .message = "Unable to read row " + free_int(r) + " of the raster or the inflow grids"});
}

void add_counts(NodeVector<std::int32_t>& to, const NodeVector<std::int32_t>& from) {
  const size_t k = std::min(to.size(), from.size());
  for (size_t i = 0; i < k; ++i) to[i] = wrap_add(to[i], from[i]);
}

// Entire contributing area: each node receives the counts of its upstream nodes once their own
// trees are complete.
struct CarryDown : UpstreamVisitor {
  NodeArray& nodes;
  explicit CarryDown(NodeArray& n) : nodes(n) {}
  void returned(std::int64_t n, std::int64_t u, std::int32_t) {
    add_counts(nodes[n].categories, nodes[u].categories);
  }
};

// Downstream inputs: each node hands its counts (its own plus everything below it) to its upstream
// nodes before they are walked.
struct SpreadUp : UpstreamVisitor {
  NodeArray& nodes;
  explicit SpreadUp(NodeArray& n) : nodes(n) {}
  bool descend(std::int64_t n, std::int64_t u, std::int32_t) {
    add_counts(nodes[u].categories, nodes[n].categories);
    return true;
  }
};

}  // namespace

void CategoryDictionary::reset(std::int32_t imin, std::int32_t imax, bool dense) {
  clear();
  imin_ = imin;
  imax_ = imax;
  dense_ = dense;
  if (dense && imax >= imin)
    dense_values_.assign(static_cast<size_t>(static_cast<std::int64_t>(imax) - imin + 1), 0);
}

std::int32_t CategoryDictionary::number(std::int32_t value, std::int32_t& n) {
  if (dense_) {
    std::int32_t& slot = dense_values_[static_cast<size_t>(static_cast<std::int64_t>(value) - imin_)];
    if (slot == 0) slot = ++n;
    return slot;
  }
  const auto [it, added] = hashed_.try_emplace(value, 0);
  if (added) it->second = ++n;
  return it->second;
}

void CategoryDictionary::clear() {
  std::vector<std::int32_t>().swap(dense_values_);
  hashed_.clear();
  imin_ = 0;
  imax_ = -1;
  dense_ = true;
}

void GetCategories(CHANNELNODELIST_TYPE& list, const I4GRID_TYPE& cat_grid, const I8GRID_TYPE& channelID,
                   const R4GRID_TYPE& inflowL, std::int32_t& n, CategoryDictionary& dict, std::int32_t& imin,
                   std::int32_t& imax, std::optional<bool> contributing, std::optional<bool> downstream,
                   std::optional<float> buffer, std::optional<bool> add_width) {
  list.status = -1;
  dict.clear();
  const bool widthOn = buffer && *buffer > 0.0f && add_width.value_or(false);
  const float band = buffer.value_or(0.0f);
  const std::int32_t nodata = real_to_int<std::int32_t>(static_cast<double>(cat_grid.nodata));
  const std::int64_t nnodes = std::max<std::int64_t>(0, std::min(list.nnodes, list.node.size()));
  const int ncols = cat_grid.ncols;
  const int nrows = cat_grid.nrows;
  RasterRows<std::int32_t> rows(cat_grid);

  // Range: imax over every cell (nodata cells too), imin over the categories.
  imin = INT_MAX;
  imax = 0;
  for (int r = 1; r <= nrows; ++r) {
    const std::int32_t* v = rows.row(r);
    if (v == nullptr) return unread_row(r);
    for (int c = 0; c < ncols; ++c) {
      imax = std::max(imax, v[c]);
      if (v[c] != nodata) imin = std::min(imin, v[c]);
    }
  }
  Console& out = console();
  out.free_line("Minimum category: " + free_int(imin));
  out.free_line("Maximum category: " + free_int(imax));

  // Numbering by first appearance. Every category lies in imin..imax; once each value of the range
  // has its index nothing further can be numbered.
  const std::int64_t range = imax >= imin ? static_cast<std::int64_t>(imax) - imin + 1 : 0;
  const bool dense = range <= kDenseAlways || range <= std::min(kDenseMax, cat_grid.cellCount());
  try {
    dict.reset(imin, imax, dense);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .objectName = "%dict"});
    return;
  }
  n = 0;
  try {
    for (int r = 1; r <= nrows && n < range; ++r) {
      const std::int32_t* v = rows.row(r);
      if (v == nullptr) {
        dict.clear();
        return unread_row(r);
      }
      for (int c = 0; c < ncols; ++c) {
        if (v[c] != nodata) dict.number(v[c], n);
      }
    }
  } catch (const std::bad_alloc&) {
    dict.clear();
    report_now(200, {.routine = kRoutine, .objectName = "%dict"});
    return;
  }
  list.ncat = n;

  for (std::int64_t m = 1; m <= nnodes; ++m) {
    try {
      list.node[m].categories.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
      ErrorList quiet;
      ReportError(quiet, 200,
                  {.routine = kRoutine, .message = "cat array for node " + free_int(m), .print = false});
      return;
    }
  }

  // Half the channel width of each node, once per node (the width column is looked up by name).
  std::vector<float> halfWidth;
  if (widthOn) {
    halfWidth.assign(static_cast<size_t>(nnodes) + 1, 0.0f);
    for (std::int64_t m = 1; m <= nnodes; ++m)
      halfWidth[static_cast<size_t>(m)] = std::max(0.5f * list.GetNodeWidth(m), 0.0f);
  }
  GuideRows guide(cat_grid, channelID, inflowL);
  const bool limited = band >= 0.0f;
  for (int r = 1; r <= nrows; ++r) {
    const std::int32_t* v = rows.row(r);
    const std::int64_t* id = guide.channel(r);
    const float* len = limited ? guide.length(r) : nullptr;
    if (v == nullptr || id == nullptr || (limited && len == nullptr)) return unread_row(r);
    for (int c = 0; c < ncols; ++c) {
      const std::int64_t m = id[c] < 0 ? -id[c] : id[c];
      if (m == 0) continue;
      if (m > nnodes) [[unlikely]] {
        report_now(1000, {.routine = kRoutine,
                          .message = "channelID grid names node " + free_int(m) +
                                     ", beyond the node list of " + free_int(nnodes) + " nodes"});
        return;
      }
      if (limited) {
        const float d = std::fabs(len[c]);
        float limit = band;
        if (widthOn) {
          const float h = halfWidth[static_cast<size_t>(m)];
          if (h >= d) continue;
          limit = band + h;
        }
        if (d > limit) continue;
      }
      if (v[c] == nodata) continue;
      std::int32_t& count = list.node[m].categories[static_cast<size_t>(dict(v[c]) - 1)];
      count = wrap_add(count, 1);
    }
  }

  if (contributing.value_or(false) || (!contributing && downstream.value_or(false))) {
    const bool down = contributing.value_or(false);
    CarryDown carry(list.node);
    SpreadUp spread(list.node);
    for (std::int64_t m = 1; m <= nnodes; ++m) {
      if (list.GetDownNode(m) != 0) continue;
      if (!(down ? walk_upstream(list, m, carry) : walk_upstream(list, m, spread))) {
        report_upstream_cycle(kRoutine, m);
        return;
      }
    }
  }
  list.status = 0;
}

std::vector<std::int32_t> GetNodeCategories(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  std::vector<std::int32_t> out(static_cast<size_t>(std::max(list.ncat, 0)), -1);
  if (!list.in_range(n) || list.ncat <= 0) return out;
  const auto& c = list.node[n].categories;
  std::copy_n(c.begin(), std::min(c.size(), out.size()), out.begin());
  return out;
}

}  // namespace kestrand
