// The one depth-first walk over the upstream links of a node list, used by every walk whose result
// depends on its visiting order (numbering, distances, orders, counts, copies, removal). A node is
// entered before its upstream nodes; these are taken in the order of its `up` list (entry 1, the
// main stem, first) or from the last entry to the first, each with its whole upstream tree before
// the next. Node numbers are 1-based. No recursion: an explicit stack, so no depth overflows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// The hooks of a walk. A visitor derives from this struct and declares the hooks it needs with the
// same signatures; the walk calls them on the visitor's own type (nothing is virtual).
struct UpstreamVisitor {
  // `node` is reached: the start node first, then every node that `descend` lets in.
  void enter(std::int64_t /*node*/) {}
  // Entry `position` (1-based) of `node`'s `up` list is `up`, a node of the list: walk it? Entries
  // that name no node of the list (0, -1, beyond `nnodes`) are passed over without a call.
  bool descend(std::int64_t /*node*/, std::int64_t /*up*/, std::int32_t /*position*/) { return true; }
  // The whole tree above `up`, entered from `node` at `position`, has been walked.
  void returned(std::int64_t /*node*/, std::int64_t /*up*/, std::int32_t /*position*/) {}
  // Every upstream entry of `node` has been taken (called before `returned` of its parent).
  void leave(std::int64_t /*node*/) {}
};

enum class UpstreamOrder { ListOrder, Reverse };

// Walks the tree above `start` (nothing when `start` is not a node of the list). The hooks may
// change links: a node's list is read afresh at each step, and in reverse order the walk goes on
// at the last position still in the list below the one just taken, so entries that unlinking
// compacts away are not skipped. Returns false, abandoning the walk, when the links above `start`
// form a cycle (a path longer than `nnodes`); callers report it with `report_upstream_cycle`.
// Memory: 16 bytes per node on the longest path walked.
template <typename Visitor>
bool walk_upstream(const CHANNELNODELIST_TYPE& list, std::int64_t start, Visitor& visitor,
                   UpstreamOrder order = UpstreamOrder::ListOrder) {
  if (!list.in_range(start)) return true;
  struct Frame {
    std::int64_t node;
    std::int32_t position;  // the entry last taken; 0 before the first
  };
  const bool reverse = order == UpstreamOrder::Reverse;
  std::vector<Frame> stack;
  visitor.enter(start);
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const CHANNELNODE_TYPE& nd = list.node[top.node];
    const std::int32_t count = nd.up_count();
    std::int32_t next;
    if (!reverse)
      next = top.position + 1;
    else
      next = top.position == 0 ? count : (top.position - 1 < count ? top.position - 1 : count);
    if (next < 1 || next > count) {
      const std::int64_t done = top.node;
      stack.pop_back();
      visitor.leave(done);
      if (!stack.empty()) visitor.returned(stack.back().node, done, stack.back().position);
      continue;
    }
    top.position = next;
    const std::int64_t parent = top.node;
    const std::int64_t u = nd.up[static_cast<size_t>(next - 1)];
    if (!list.in_range(u) || !visitor.descend(parent, u, next)) continue;
    if (static_cast<std::int64_t>(stack.size()) >= list.nnodes) return false;
    visitor.enter(u);
    stack.push_back({u, 0});
  }
  return true;
}

// The report of a walk abandoned on a cycle: "Upstream links above node <start> form a cycle".
void report_upstream_cycle(std::string_view routine, std::int64_t start);
// The report of a walk down the links that met a cycle: "Downstream links below node <start> form a
// cycle".
void report_downstream_cycle(std::string_view routine, std::int64_t start);

}  // namespace kestrand
