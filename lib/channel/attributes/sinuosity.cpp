#include "channel/attributes/sinuosity.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "channel/nodes/channels.h"
#include "channel/nodes/node_attribute_files.h"
#include "inputfile/error_list.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "CalcSinuosity in ChannelNode_Module";

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// The distance of two positions as the window sums take it: coordinate differences rounded to
// single precision, squared, added and rooted in single precision.
inline float distance(const Point& a, const Point& b) {
  const float dx = static_cast<float>(b.x - a.x);
  const float dy = static_cast<float>(b.y - a.y);
  return std::sqrt(dx * dx + dy * dy);
}

// The window of one node: the sums along the channel and the two ends.
struct Window {
  float down = 0.0f;  // channel length taken downstream
  float up = 0.0f;    // channel length taken upstream
  float path = 0.0f;  // both
  Point downEnd;
  Point upEnd;
};

class SinuosityWindows {
 public:
  explicit SinuosityWindows(const CHANNELNODELIST_TYPE& list) : list_(list) {}

  Point at(std::int64_t n) const { return {list_.GetNodeX(n), list_.GetNodeY(n)}; }

  // Steps down from `from` while the next node is a node on a channel, until the downstream sum
  // reaches `target` or the walk enters another channel than `channel` (that step still counts).
  // Returns the stop node: the last node stepped to, or the index that was not stepped to. Sets
  // `cycle` when the walk runs longer than the list has nodes.
  std::int64_t walk_down(std::int64_t from, std::int32_t channel, float target, Window& w,
                         bool& cycle) const {
    std::int64_t prev = from;
    for (std::int64_t steps = 0;; ++steps) {
      const std::int64_t d = list_.GetDownNode(prev);
      if (d < 1 || list_.GetNodeChannelID(d) <= 0) return d;
      if (steps >= list_.nnodes) {
        cycle = true;
        return d;
      }
      const Point p = at(d);
      const float step = distance(at(prev), p);
      w.down += step;
      w.path += step;
      w.downEnd = p;
      if (list_.GetNodeChannelID(d) != channel || w.down >= target) return d;
      prev = d;
    }
  }

  // Steps up the main stem from `from` until the upstream sum reaches `target` or a node has no
  // upstream node to follow.
  void walk_up(std::int64_t from, float target, Window& w, bool& cycle) const {
    std::int64_t cur = from;
    for (std::int64_t steps = 0; has_up(cur); ++steps) {
      if (steps >= list_.nnodes) {
        cycle = true;
        return;
      }
      const std::int64_t u = list_.node[cur].up[0];
      const Point p = at(u);
      const float step = distance(at(cur), p);
      w.up += step;
      w.path += step;
      w.upEnd = p;
      cur = u;
      if (w.up >= target) return;
    }
  }

 private:
  bool has_up(std::int64_t n) const {
    const CHANNELNODE_TYPE& nd = list_.node[n];
    return nd.up_count() > 0 && nd.up[0] >= 1 && list_.in_range(nd.up[0]);
  }
  const CHANNELNODELIST_TYPE& list_;
};

}  // namespace

void CalcSinuosity(CHANNELNODELIST_TYPE& list, float length, std::optional<bool> fixedLength) {
  const std::int32_t column = FindAttribute(list, {"SINUOSITY", "Sinuosity", "sinuosity"});
  if (column < 1) {
    report_now(1000, {.routine = kRoutine, .message = "Sinuosity not in attribute list"});
    list.status = -1;
    return;
  }
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  std::int64_t firstLive = 0;
  for (std::int64_t i = 1; i <= n && firstLive == 0; ++i)
    if (list.node[i].down >= 0) firstLive = i;
  if (firstLive == 0 || list.node[firstLive].value(list.node[firstLive].width) == nullptr) {
    report_now(1000, {.routine = "SUBROUTINE CalcSinuosity in ChanelNode_Module",
                      .message = "Channel width must be calculated prior to calling this subroutine"});
    list.status = -1;
    return;
  }
  if (!nodes_reach_column(list, column)) {
    report_now(1000, {.routine = kRoutine, .message = "Node values do not reach the sinuosity column"});
    list.status = -1;
    return;
  }
  if (list.GetNodeChannelID(1) < 1) {
    GetChannels(list);
    if (list.status < 0) return;
  }
  ChannelNodeModuleState& state = channel_node_module_state();
  if (fixedLength) state.sinuosityFixedLength = *fixedLength;
  const bool fixed = state.sinuosityFixedLength;
  list.sinuosityMethod = fixed ? 2 : 1;
  list.sinuosityLength = length;

  const SinuosityWindows windows(list);
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t channel = list.GetNodeChannelID(i);
    if (channel <= 0) continue;
    const float window =
        fixed ? length
              : std::max(std::max(list.GetNodeWidth(i) * length, 10.0f * list.GetNodeLength(i)), 20.0f);
    Window w;
    w.downEnd = w.upEnd = windows.at(i);
    bool cycle = false;
    const std::int64_t stop = windows.walk_down(i, channel, window / 2.0f, w, cycle);
    const float rest = window - w.down;
    if (!cycle) windows.walk_up(i, rest, w, cycle);
    // A window cut short at the channel head takes the rest downstream.
    if (!cycle && rest - w.up > 0.0f && stop >= 1) windows.walk_down(stop, channel, window - w.up, w, cycle);
    if (cycle) {
      report_now(1000,
                 {.routine = kRoutine, .message = "Links around node " + free_int(i) + " form a cycle"});
      list.status = -1;
      return;
    }
    const float straight = distance(w.upEnd, w.downEnd);
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.sinuosity.tie(column);
    nd.att_values[static_cast<size_t>(column - 1)] =
        straight > 0.0f ? std::max(w.path / straight, 1.0f) : 1.0f;
  }
  list.status = 0;
}

}  // namespace kestrand
