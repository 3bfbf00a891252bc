// Walks over the reach tree for the reach analysis: stream orders, downstream minima and maxima of
// a field, and the two passes that refine the valley-constraint classes of the reaches.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_walk.h"
#include "datatable/data_table.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kSetStreamOrder = "SetStreamOrder in ChannelNetwork_Module";
constexpr const char* kSetDownstreamMin = "SetDownstreamMin in ChannelNetwork_Module";
constexpr const char* kSetDownstreamMax = "SetDownstreamMax in ChannelNetwork_Module";

// Orders are written after all reaches upstream: the first upstream reach's order starts the
// reach's order, each further one, in list order, raises it to max(t, o + 1) when t >= o.
struct StreamOrder : ReachVisitor {
  CHANNELNETWORK_TYPE& net;
  std::int32_t field;
  struct Frame {
    std::int32_t order = 0;
    bool any = false;  // an upstream reach has given its order
  };
  std::vector<Frame> stack;
  std::int32_t last = 0;  // the order of the reach that left last
  StreamOrder(CHANNELNETWORK_TYPE& n, std::int32_t f) : net(n), field(f) {}
  void enter(std::int64_t) { stack.push_back({}); }
  void leave(std::int64_t r) {
    const Frame f = stack.back();
    stack.pop_back();
    last = f.any ? f.order : 1;
    net.WriteI4Value(field, r, last);
  }
  void returned(std::int64_t, std::int64_t, std::int32_t) {
    Frame& f = stack.back();
    const std::int32_t t = last;
    if (!f.any) {
      f.order = t;
      f.any = true;
    } else if (t >= f.order) {
      f.order = t > f.order + 1 ? t : f.order + 1;
    }
  }
};

// Downstream minimum or maximum: each reach takes the running value from below, updated by its own
// value unless that is -9999 (no value), writes it, and hands a copy to each upstream reach.
template <bool kMax>
struct DownstreamExtremeWalk : ReachVisitor {
  CHANNELNETWORK_TYPE& net;
  std::int32_t in;
  std::int32_t out;
  std::vector<DownstreamExtreme> stack;  // the start value, then one entry per reach on the path
  DownstreamExtreme startReach;          // the value the start reach received
  DownstreamExtremeWalk(CHANNELNETWORK_TYPE& n, std::int32_t i, std::int32_t o, DownstreamExtreme start)
      : net(n), in(i), out(o), stack{start}, startReach(start) {}
  void enter(std::int64_t r) {
    DownstreamExtreme m = stack.back();
    double v = -9999.0;
    net.ReadR8Value(in, r, v);
    if (v != -9999.0) {
      if (kMax ? v > m.value : v < m.value) m.value = v;
      m.valid = true;
    }
    net.WriteR8Value(out, r, m.valid ? m.value : -9999.0);
    if (stack.size() == 1) startReach = m;
    stack.push_back(m);
  }
  void leave(std::int64_t) { stack.pop_back(); }
};

template <bool kMax>
bool downstream_extreme(CHANNELNETWORK_TYPE& net, std::int64_t r, std::int32_t in, std::int32_t out,
                        DownstreamExtreme& running) {
  if (!net.reach.has(r)) return true;
  DownstreamExtremeWalk<kMax> walk(net, in, out, running);
  const bool whole = walk_reaches_upstream(net.reach, r, walk);
  running = walk.startReach;
  if (!whole) {
    report_reach_cycle(kMax ? kSetDownstreamMax : kSetDownstreamMin, r);
    net.status = -1;
  }
  return whole;
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}
bool is_word(std::string_view text, std::string_view word) {
  return trim_right(text) == word;
}

}  // namespace

bool CHANNELNETWORK_TYPE::SetStreamOrder(std::int64_t r, std::int32_t field, std::int32_t& order) {
  if (!reach.has(r)) return true;
  StreamOrder walk(*this, field);
  if (!walk_reaches_upstream(reach, r, walk)) {
    report_reach_cycle(kSetStreamOrder, r);
    status = -1;
    return false;
  }
  order = walk.last;
  return true;
}

bool CHANNELNETWORK_TYPE::SetDownstreamMin(std::int64_t r, std::int32_t inField, std::int32_t outField,
                                           DownstreamExtreme& running) {
  return downstream_extreme<false>(*this, r, inField, outField, running);
}

bool CHANNELNETWORK_TYPE::SetDownstreamMax(std::int64_t r, std::int32_t inField, std::int32_t outField,
                                           DownstreamExtreme& running) {
  return downstream_extreme<true>(*this, r, inField, outField, running);
}

// Pass 1. A reach decided earlier in the pass is seen with its new class by the reaches after it.
void CHANNELNETWORK_TYPE::decide_indeterminate_reaches(std::int32_t field) {
  const std::int64_t n = RecordCount();
  auto cls = [&](std::int64_t x) {
    std::string c;
    ReadCharValue(field, x, c);
    return c;
  };
  for (std::int64_t r = 1; r <= n; ++r) {
    if (!contains(cls(r), "INDETERMINATE")) continue;
    std::string above = "UNKNOWN";
    std::string below = "UNKNOWN";
    const REACHTYPE* rr = reach.has(r) ? &reach[r] : nullptr;
    if (rr != nullptr && upstream_count(*rr) >= 1) above = cls(rr->upReach[0]);
    const std::int64_t d = DownReach(r);
    if (d >= 1 && !continues_channel(reach, r)) {  // a tributary that ends at d
      if (!contains(above, "INDETERMINATE") && !contains(above, "UNKNOWN")) WriteCharValue(field, r, above);
      continue;
    }
    if (d >= 1) below = cls(d);
    if (contains(above, "UNKNOWN")) {
      if (!contains(below, "UNKNOWN") && !contains(below, "INDETERMINATE")) WriteCharValue(field, r, below);
    } else if (contains(below, "UNKNOWN")) {
      if (!contains(above, "INDETERMINATE")) WriteCharValue(field, r, above);
    } else if (is_word(above, "CONSTRAINED") && is_word(below, "UNCONSTRAINED")) {
      WriteCharValue(field, r, "EXPANDING");
    } else if (is_word(above, "UNCONSTRAINED") && is_word(below, "CONSTRAINED")) {
      WriteCharValue(field, r, "CONTRACTING");
    } else if (trim_right(above) == trim_right(below)) {
      if (!contains(above, "INDETERMINATE")) WriteCharValue(field, r, trim_right(above));
    }
  }
}

// Pass 2: only reaches that continue their downstream reach's channel and have an upstream reach.
void CHANNELNETWORK_TYPE::mark_valley_transitions(std::int32_t field) {
  const std::int64_t n = RecordCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int64_t d = DownReach(r);
    if (d < 1 || !continues_channel(reach, r)) continue;
    const REACHTYPE& rr = reach[r];
    if (upstream_count(rr) < 1) continue;
    std::string below, above;
    ReadCharValue(field, d, below);
    ReadCharValue(field, rr.upReach[0], above);
    if (is_word(above, "CONSTRAINED") && is_word(below, "UNCONSTRAINED"))
      WriteCharValue(field, r, "EXPANDING");
    else if (is_word(above, "UNCONSTRAINED") && is_word(below, "CONSTRAINED"))
      WriteCharValue(field, r, "CONTRACTING");
  }
}

}  // namespace kestrand
