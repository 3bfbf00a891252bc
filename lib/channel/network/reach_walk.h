// The one depth-first walk over the upstream lists of a reach network, used by the reach walks
// whose results depend on their visiting order (sums, means, maxima, stream orders, downstream
// extremes, road-length accumulations). A reach is entered before its upstream reaches; these are
// taken in the order of its upstream list (entry 1, the reach that continues the channel, first),
// each with its whole upstream tree before the next. Reach numbers are record numbers, from 1.
// No recursion: an explicit stack, so no depth of nesting overflows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "channel/network/channel_network.h"
#include "datatable/data_table.h"
#include "platform/fortran_format.h"

namespace kestrand {

// The hooks of a walk. A visitor derives from this struct and declares the hooks it needs with the
// same signatures; the walk calls them on the visitor's own type (nothing is virtual).
struct ReachVisitor {
  // `reach` is reached: the start reach first, then every reach that `descend` lets in.
  void enter(std::int64_t /*reach*/) {}
  // Entry `position` (1-based) of `reach`'s upstream list is `up`, a reach of the network: walk
  // it? Entries that name no reach (0, -1, beyond the array) are passed over without a call.
  bool descend(std::int64_t /*reach*/, std::int64_t /*up*/, std::int32_t /*position*/) { return true; }
  // Every upstream entry of `reach` has been taken (called before `returned` of its parent).
  void leave(std::int64_t /*reach*/) {}
  // The whole tree above `up`, entered from `reach` at `position`, has been walked.
  void returned(std::int64_t /*reach*/, std::int64_t /*up*/, std::int32_t /*position*/) {}
};

// The entries of reach r's upstream list that count: the first `numUp` of `upReach`.
inline std::int32_t upstream_count(const REACHTYPE& r) {
  return std::max<std::int32_t>(0, std::min(r.numUp, static_cast<std::int32_t>(r.upReach.size())));
}

// Walks the tree above `start` (nothing when `start` is not a reach of the array). Returns false,
// abandoning the walk, when the upstream lists above `start` hold a path longer than the number of
// reaches (a cycle); callers report it with `report_reach_cycle`. Lists built from down links
// (`LinkUpstreamReaches`) never do: reaches on a cycle of down links are in no tree of an outlet.
// Memory: 16 bytes per reach on the longest path walked.
template <typename Visitor>
bool walk_reaches_upstream(const ReachArray& reaches, std::int64_t start, Visitor& visitor) {
  if (!reaches.has(start)) return true;
  struct Frame {
    std::int64_t reach;
    std::int32_t position;  // the entry last taken; 0 before the first
  };
  const std::int64_t n = reaches.size();
  std::vector<Frame> stack;
  visitor.enter(start);
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const REACHTYPE& rr = reaches[top.reach];
    const std::int32_t next = top.position + 1;
    if (next > upstream_count(rr)) {
      const std::int64_t done = top.reach;
      stack.pop_back();
      visitor.leave(done);
      if (!stack.empty()) visitor.returned(stack.back().reach, done, stack.back().position);
      continue;
    }
    top.position = next;
    const std::int64_t parent = top.reach;
    const std::int64_t u = rr.upReach[static_cast<size_t>(next - 1)];
    if (!reaches.has(u) || !visitor.descend(parent, u, next)) continue;
    if (static_cast<std::int64_t>(stack.size()) >= n) return false;
    visitor.enter(u);
    stack.push_back({u, 0});
  }
  return true;
}

// The report of a walk abandoned on a cycle: "Upstream reach links above reach <start> form a cycle".
inline void report_reach_cycle(std::string_view routine, std::int64_t start) {
  report_message(routine, "Upstream reach links above reach " + free_int(start) + " form a cycle");
}

// True when reach r is the first entry of its downstream reach's upstream list (the reach that
// continues the channel of the reach below). False for outlets and for reaches whose downstream
// reach is not a reach of the array.
inline bool continues_channel(const ReachArray& reaches, std::int64_t r) {
  if (!reaches.has(r)) return false;
  const std::int64_t d = reaches[r].downReach;
  if (!reaches.has(d)) return false;
  const REACHTYPE& dr = reaches[d];
  return upstream_count(dr) >= 1 && dr.upReach[0] == r;
}

}  // namespace kestrand
