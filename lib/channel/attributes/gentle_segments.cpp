#include "channel/attributes/gentle_segments.h"

#include <vector>

#include "channel/nodes/upstream_walk.h"
#include "grid/grid_access.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "FlagGentleSegments in ChannelNode_Module";
constexpr float kGradientLimit = 0.2f;
constexpr float kFlowLimit = 0.001f;

// A node where the flags may start: no positive gradient, or a gradient of at most 0.2 with a flow
// that is absent (0 or less) or at least 0.001.
bool qualifies(const CHANNELNODELIST_TYPE& list, std::int64_t m) {
  const float g = list.GetNodeGradient(m);
  if (!(g > 0.0f)) return true;
  if (!(g <= kGradientLimit)) return false;
  const float f = list.GetNodeMeanAnnualFlow(m);
  return !(f > 0.0f) || f >= kFlowLimit;
}

// Spreads the flags down: a node whose upstream neighbour is flagged is flagged.
struct SpreadDown : UpstreamVisitor {
  CHANNELNODELIST_TYPE& list;
  explicit SpreadDown(CHANNELNODELIST_TYPE& l) : list(l) {}
  void returned(std::int64_t n, std::int64_t u, std::int32_t) {
    if (list.node[u].flag) list.node[n].flag = true;
  }
};

}  // namespace

void FlagGentleSegments(CHANNELNODELIST_TYPE& list, const I4GRID_TYPE& mask, float length) {
  list.status = -1;
  list.SetAllFlags(false);
  const double window = static_cast<double>(length) * 1.8;
  const std::int64_t n = std::min(list.nnodes, list.node.size());

  // The channel passes. The nodes of a channel are taken from its source down to its root; the
  // candidates from the start node down are each tested once, the first that qualifies starting
  // the flags (a pass that re-tests the same nodes each time the gathered length grows finds the
  // same first node).
  std::vector<std::int64_t> path;
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t d = list.GetDownNode(i);
    if (d != 0 && list.GetNodeChannelID(i) == list.GetNodeChannelID(d)) continue;
    // Up the main stem to the source (never more steps than there are nodes).
    path.clear();
    path.push_back(i);
    for (std::int64_t m = i; static_cast<std::int64_t>(path.size()) <= n;) {
      const CHANNELNODE_TYPE& nd = list.node[m];
      if (nd.up_count() == 0) break;
      const std::int64_t u = nd.up[0];
      if (u < 1 || !list.in_range(u)) break;
      path.push_back(u);
      m = u;
    }
    float gathered = 0.0f;
    bool started = false;
    std::int64_t start = -1;     // position in `path` of the start node
    std::int64_t untested = -1;  // the next candidate not tested yet
    for (std::int64_t j = static_cast<std::int64_t>(path.size()) - 1; j >= 0; --j) {
      const std::int64_t m = path[static_cast<size_t>(j)];
      CHANNELNODE_TYPE& nd = list.node[m];
      if (started) {
        nd.flag = true;
        continue;
      }
      if (ExtractI4ValueColRow(mask, nd.col, nd.row) == 0) continue;
      gathered += nd.length;
      if (!(gathered > length)) continue;
      if (start < 0) {
        start = j;
        untested = j;
      }
      if (!(static_cast<double>(gathered) > window)) continue;
      // The candidates from the first untested one down to this node.
      for (std::int64_t q = untested; q >= j; --q) {
        const std::int64_t c = path[static_cast<size_t>(q)];
        if (started || qualifies(list, c)) {
          started = true;
          list.node[c].flag = true;
        }
      }
      untested = j - 1;
    }
  }

  // Every node below a flagged node.
  SpreadDown spread(list);
  for (std::int64_t i = 1; i <= n; ++i) {
    if (list.node[i].down != 0) continue;
    if (!walk_upstream(list, i, spread)) {
      report_upstream_cycle(kRoutine, i);
      return;
    }
  }
  list.status = 0;
}

}  // namespace kestrand
