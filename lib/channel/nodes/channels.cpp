#include "channel/nodes/channels.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/sorting.h"

namespace kestrand {

namespace {

constexpr const char* kGetChannelsRoutine = "GetChannels in ChannelNode_Module";
constexpr const char* kGetChannelRootsRoutine = "GetChannelRoots in ChannelNode_Module";
constexpr const char* kCalcStrahlerOrderRoutine = "CalcStrahlerOrder in ChannelNode_Module";

// Distance between the smoothed positions of two nodes.
double link_length(const CHANNELNODELIST_TYPE& list, std::int64_t a, std::int64_t b) {
  const double x = list.GetNodeX(a) - list.GetNodeX(b);
  const double y = list.GetNodeY(a) - list.GetNodeY(b);
  return std::sqrt(x * x + y * y);
}

// The walk of one network from its outlet. Entry 1 of a node's list continues the node's channel;
// every further entry starts the next channel number, counted when the walk reaches it, so the main
// stem above a node is numbered, with all its tributaries, before the node's own tributaries.
// `to_source` collects the longest path to a source as the walk comes back down.
struct ChannelWalk : UpstreamVisitor {
  CHANNELNODELIST_TYPE& list;
  std::int32_t& counter;
  bool distances, toOutlet, toMouth, toSource;
  std::vector<double> links;  // length of each link on the path walked, for `to_source`

  ChannelWalk(CHANNELNODELIST_TYPE& l, std::int32_t& c, bool o, bool m, bool s)
      : list(l), counter(c), distances(o || m || s), toOutlet(o), toMouth(m), toSource(s) {}

  void enter(std::int64_t n) {
    if (toSource) list.node[n].to_source = 0.0;
  }

  bool descend(std::int64_t n, std::int64_t u, std::int32_t position) {
    CHANNELNODE_TYPE& a = list.node[n];
    CHANNELNODE_TYPE& b = list.node[u];
    const double e = distances ? link_length(list, n, u) : 0.0;
    if (toSource) links.push_back(e);
    if (position == 1) {
      b.channel_id = a.channel_id;
      if (distances) {
        a.length = static_cast<float>(static_cast<double>(a.length) + e / 2.0);
        b.length = static_cast<float>(e / 2.0);
        if (toMouth) b.to_mouth = a.to_mouth + e;
        if (toOutlet) b.to_outlet = a.to_outlet + e;
      }
    } else {
      b.channel_id = ++counter;
      if (distances) {
        if (toMouth) b.to_mouth = e;
        b.length = static_cast<float>(e);
        if (toOutlet) b.to_outlet = a.to_outlet + e;
      }
    }
    return true;
  }

  void returned(std::int64_t n, std::int64_t u, std::int32_t) {
    if (!toSource) return;
    CHANNELNODE_TYPE& a = list.node[n];
    a.to_source = std::max(a.to_source, list.node[u].to_source + links.back());
    links.pop_back();
  }
};

// Strahler orders of one network: a source has order 1; a node takes the order of its main stem,
// then merges each further entry whose `to_source` reaches the minimum: one more when both are
// equal, else the larger. The running value lives in the node's `order`.
struct StrahlerWalk : UpstreamVisitor {
  CHANNELNODELIST_TYPE& list;
  float minimum;

  StrahlerWalk(CHANNELNODELIST_TYPE& l, float m) : list(l), minimum(m) {}

  void enter(std::int64_t n) {
    CHANNELNODE_TYPE& a = list.node[n];
    a.order = a.num_up < 1 ? 1 : 0;
  }
  bool descend(std::int64_t, std::int64_t u, std::int32_t position) {
    return position == 1 || list.node[u].to_source >= minimum;
  }
  void returned(std::int64_t n, std::int64_t u, std::int32_t position) {
    CHANNELNODE_TYPE& a = list.node[n];
    const std::int32_t w = list.node[u].order;
    if (position == 1)
      a.order = w;
    else
      a.order = a.order == w ? a.order + 1 : std::max(a.order, w);
  }
};

}  // namespace

void GetChannels(CHANNELNODELIST_TYPE& list, std::vector<std::int64_t>* roots, std::optional<bool> toOutlet,
                 std::optional<bool> toMouth, std::optional<bool> toSource, std::optional<bool> flaggedOnly) {
  list.status = -1;
  const bool flagged = flaggedOnly.value_or(false);
  std::int32_t counter = 0;
  ChannelWalk walk(list, counter, toOutlet.value_or(false), toMouth.value_or(false),
                   toSource.value_or(false));
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if ((flagged && !nd.flag) || nd.down < 0) {
      nd.channel_id = -1;
      continue;
    }
    if (nd.down > 0) continue;
    ++counter;
    if (walk.toMouth) nd.to_mouth = 0.0;
    if (walk.toOutlet) nd.to_outlet = 0.0;
    if (walk.distances) nd.length = 0.0f;
    nd.channel_id = counter;
    if (!walk_upstream(list, i, walk)) {
      report_upstream_cycle(kGetChannelsRoutine, i);
      return;
    }
    if (nd.length == 0.0f) {
      nd.down = -1;
      nd.channel_id = -1;
      --counter;
    }
  }

  std::vector<std::int64_t> work;
  std::vector<std::int64_t>& rootList = roots ? *roots : work;
  GetChannelRoots(list, rootList);
  if (list.status != 0) {
    list.status = -1;
    report_now(1000, {.routine = kGetChannelsRoutine, .message = "GetChannelRoots failed"});
    return;
  }

  // Channel k follows the main stem up from the k-th root.
  for (size_t k = 0; k < rootList.size(); ++k) {
    std::int64_t m = rootList[k];
    for (std::int64_t steps = 0; steps < n && list.in_range(m); ++steps) {
      CHANNELNODE_TYPE& nd = list.node[m];
      nd.channel_id = static_cast<std::int32_t>(k + 1);
      if (nd.num_up == 0 || nd.up.empty()) break;
      m = nd.up[0];
    }
  }
  list.status = 0;
}

void GetChannelRoots(CHANNELNODELIST_TYPE& list, std::vector<std::int64_t>& roots,
                     std::vector<std::int32_t>* chanIndex) {
  list.status = -1;
  std::vector<std::int64_t>().swap(roots);
  if (chanIndex) std::vector<std::int32_t>().swap(*chanIndex);
  const char* object = "holdRoots";
  try {
    const std::int64_t n = std::min(list.nnodes, list.node.size());
    std::vector<std::int64_t> holdRoots;
    for (std::int64_t i = 1; i <= n; ++i) {
      const CHANNELNODE_TYPE& nd = list.node[i];
      const std::int32_t channel = list.GetNodeChannelID(i);
      if (nd.down >= 0 && channel > 0 && nd.num_up > 0 &&
          (nd.down == 0 || list.GetNodeChannelID(nd.down) != channel))
        holdRoots.push_back(i);
    }
    object = "rootOrder and rootArea arrays";
    const size_t count = holdRoots.size();
    std::vector<std::int32_t> rootOrder(count);
    std::vector<float> rootArea(count);
    for (size_t k = 0; k < count; ++k) rootArea[k] = list.node[holdRoots[k]].area;
    SortIndexR4(rootArea, rootOrder);
    std::vector<float>().swap(rootArea);
    object = "roots";
    roots.resize(count);
    for (size_t k = 0; k < count; ++k)
      roots[k] = holdRoots[static_cast<size_t>(rootOrder[count - 1 - k] - 1)];
    if (chanIndex) {
      object = "chanIndex";
      *chanIndex = rootOrder;
    }
  } catch (const std::bad_alloc&) {
    std::vector<std::int64_t>().swap(roots);
    if (chanIndex) std::vector<std::int32_t>().swap(*chanIndex);
    report_now(200, {.routine = kGetChannelRootsRoutine, .objectName = object});
    return;
  }
  list.status = 0;
}

void CalcStrahlerOrder(CHANNELNODELIST_TYPE& list, std::optional<float> minimum) {
  if (!list.HasNodes() || list.node.size() < 1 || list.node[1].order >= 0) return;
  const float least = minimum.value_or(0.0f);
  for (CHANNELNODE_TYPE& nd : list.node) nd.order = 0;
  StrahlerWalk walk(list, least);
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    if (list.GetDownNode(i) != 0 || list.GetNodeToSource(i) < least) continue;
    if (!walk_upstream(list, i, walk)) {
      list.status = -1;
      report_upstream_cycle(kCalcStrahlerOrderRoutine, i);
      return;
    }
  }
}

}  // namespace kestrand
