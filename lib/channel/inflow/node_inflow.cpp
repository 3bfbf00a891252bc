// The raster is read once, row by row; the sums are kept in a per-node array of doubles and only
// stored into the nodes at the end. The carry down the network is one upstream walk per outlet
// (walk_upstream: an explicit stack), which completes every upstream node before adding it.
#include "channel/inflow/node_inflow.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "channel/inflow/inflow_cells.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "GetInflow in ChannelNode_Module";
// Ten times the smallest normal 32-bit real: a cell this close to the raster's nodata is nodata.
constexpr float kNodataTolerance = 1.1754944e-37f;

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

// Carries sums and counts down the network: each node receives what its upstream nodes hold once
// their own trees are complete; with lake resets a lake node starts from 0 (its count is kept) and
// passes nothing down.
struct Carry : UpstreamVisitor {
  const CHANNELNODELIST_TYPE& list;
  std::vector<double>& sums;
  std::vector<std::int64_t>& counts;  // empty when not counting
  bool lakeReset;
  Carry(const CHANNELNODELIST_TYPE& l, std::vector<double>& s, std::vector<std::int64_t>& c, bool reset)
      : list(l), sums(s), counts(c), lakeReset(reset) {}
  bool lake(std::int64_t n) const { return lakeReset && list.GetNodeLakeID(n) >= 1; }
  void enter(std::int64_t n) {
    if (lake(n)) sums[static_cast<size_t>(n)] = 0.0;
  }
  void returned(std::int64_t n, std::int64_t u, std::int32_t) {
    if (lake(u)) return;
    sums[static_cast<size_t>(n)] += sums[static_cast<size_t>(u)];
    if (!counts.empty()) counts[static_cast<size_t>(n)] += counts[static_cast<size_t>(u)];
  }
};

}  // namespace

void GetInflow(CHANNELNODELIST_TYPE& list, const R4GRID_TYPE& value_grid, const I8GRID_TYPE& channelID,
               const R4GRID_TYPE& inflowL, const GetInflowOptions& o) {
  list.status = -1;
  const bool counting = o.mean.value_or(false) || o.count_cells.value_or(false);
  const double fill = static_cast<double>(o.nodata.value_or(-9999.0f));
  const bool lakeReset = o.lake_reset.value_or(false);
  const std::int64_t nnodes = std::max<std::int64_t>(0, std::min(list.nnodes, list.node.size()));
  if (lakeReset && nnodes >= 1 && !list.node[1].lake_id) {
    report("Lake IDs have not been loaded");
    return;
  }

  std::vector<double> sums;
  std::vector<std::uint8_t> marks;
  std::vector<std::int64_t> counts;
  std::vector<float> widths;
  const float buffer = o.buffer.value_or(-9999.0f);
  const bool limited = buffer >= 0.0f;
  const bool widened = limited && o.add_width;
  try {
    sums.assign(static_cast<size_t>(nnodes) + 1, 0.0);
    marks.assign(static_cast<size_t>(nnodes) + 1, 0);
    if (counting) counts.assign(static_cast<size_t>(nnodes) + 1, 0);
    if (widened) {
      // The widths once per node instead of once per cell (the width column is looked up by name).
      widths.assign(static_cast<size_t>(nnodes) + 1, 0.0f);
      for (std::int64_t n = 1; n <= nnodes; ++n) widths[static_cast<size_t>(n)] = list.GetNodeWidth(n);
    }
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kRoutine, .objectName = "flag"});
    return;
  }
  for (std::int64_t n = 1; n <= nnodes; ++n) list.node[n].inflow = 0.0;

  const bool contributing = o.contributing.value_or(false);
  bool left = o.left_side.value_or(false);
  bool right = o.right_side.value_or(false);
  if (left && right) left = right = false;
  const bool needLength = left || right || limited;

  // One pass over the raster: a cell adds to the node it drains to when its value is not nodata and
  // it lies on the kept bank within the buffer.
  const float nodata = value_grid.nodata;
  RasterRows<float> values(value_grid);
  GuideRows guide(value_grid, channelID, inflowL);
  const int ncols = value_grid.ncols;
  for (int r = 1; r <= value_grid.nrows; ++r) {
    const float* v = values.row(r);
    const std::int64_t* id = guide.channel(r);
    const float* len = needLength ? guide.length(r) : nullptr;
    if (v == nullptr || id == nullptr || (needLength && len == nullptr)) {
      report("Unable to read row " + free_int(r) + " of the raster or the inflow grids");
      return;
    }
    for (int c = 0; c < ncols; ++c) {
      if (std::fabs(v[c] - nodata) < kNodataTolerance) continue;
      const std::int64_t n = id[c] < 0 ? -id[c] : id[c];
      if (n == 0) continue;
      if (n > nnodes) [[unlikely]] {
        report("channelID grid names node " + free_int(n) + ", beyond the node list of " + free_int(nnodes) +
               " nodes");
        return;
      }
      if (needLength) {
        const float d = len[c];
        if (right ? d < 0.0f : (left && d > 0.0f)) continue;
        if (limited) {
          float limit = buffer;
          if (widened) {
            const float w = widths[static_cast<size_t>(n)];
            if (w <= 0.0f) {
              report("Channel width is nodata");
              return;
            }
            limit = buffer + 0.5f * w;
          }
          if (std::fabs(d) > limit) continue;
        }
      }
      marks[static_cast<size_t>(n)] = 1;
      sums[static_cast<size_t>(n)] += static_cast<double>(v[c]);
      if (counting) ++counts[static_cast<size_t>(n)];
    }
  }

  if (contributing) {
    Carry carry(list, sums, counts, lakeReset);
    for (std::int64_t n = 1; n <= nnodes; ++n) {
      if (list.GetDownNode(n) != 0) continue;
      if (!walk_upstream(list, n, carry)) {
        report_upstream_cycle(kRoutine, n);
        return;
      }
    }
  }

  for (std::int64_t n = 1; n <= nnodes; ++n) {
    const size_t k = static_cast<size_t>(n);
    CHANNELNODE_TYPE& nd = list.node[n];
    double s = sums[k];
    if (counting) {
      nd.inflow_count = static_cast<double>(counts[k]);
      if (o.mean.value_or(false) && counts[k] >= 1) s /= static_cast<double>(counts[k]);
    }
    if (!contributing && marks[k] == 0) s = fill;
    nd.inflow = s;
  }
  list.status = 0;
}

double GetNodeInflow(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  if (!list.in_range(n) || !list.node[n].inflow) return -9999.0;
  return *list.node[n].inflow;
}

}  // namespace kestrand
