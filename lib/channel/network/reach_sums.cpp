// Upstream and downstream sums of a reach field over the reach tree (plain and distance-weighted)
// and the upstream maximum of the reach widths.
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_walk.h"
#include "datatable/data_table.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kSumUpstream = "SumUpstream in ChannelNetwork_Module";
constexpr const char* kSumDownstream = "SumDownstream in ChannelNetwork_Module";
// The routine line as the report gives it, cut to its field.
constexpr const char* kWeightedSum = "distanceWeightedSumDownStream in ChannelNetwork_Modu";
constexpr const char* kMaxUpstream = "MaxUpstream in ChannelNetwork_Module";

// The value of a numeric field at record r, read with the read operation of the field's own type
// and widened to 8 bytes.
double read_number(const DATATABLETYPE& t, std::int32_t f, const std::string& type, std::int64_t r) {
  if (same_type(type, "I4")) {
    std::int32_t v = -9999;
    t.ReadI4Value(f, r, v);
    return v;
  }
  if (same_type(type, "I8")) {
    std::int64_t v = -9999;
    t.ReadI8Value(f, r, v);
    return static_cast<double>(v);
  }
  if (same_type(type, "R4")) {
    float v = -9999.0f;
    t.ReadR4Value(f, r, v);
    return v;
  }
  double v = -9999.0;
  t.ReadR8Value(f, r, v);
  return v;
}

enum class OutKind { I4, I8, R4, R8, Other };
OutKind out_kind(const std::string& type) {
  if (same_type(type, "I4")) return OutKind::I4;
  if (same_type(type, "I8")) return OutKind::I8;
  if (same_type(type, "R4")) return OutKind::R4;
  if (same_type(type, "R8")) return OutKind::R8;
  return OutKind::Other;
}

// The settings of one summing call and the step that both walks apply at a reach.
struct SumStep {
  CHANNELNETWORK_TYPE& net;
  const char* routine;
  const char* typeMessage;  // "... requires numeric output type"
  std::int32_t in = 0;
  std::string inType = {};
  std::int32_t out = 0;
  OutKind outKind = OutKind::Other;
  bool mean = false;
  std::optional<float> nodata = {};
  std::int32_t waterbody = 0;
  std::int32_t flag = 0;
  std::optional<std::int32_t> flagValue = {};
  std::int64_t included = 0;  // reaches counted in the whole call

  // Counts reach r into `sum` and `lengthSum` (or resets them at a waterbody) and writes the result
  // at r. False when the output field is of no numeric type (reported; r is not written).
  bool apply(std::int64_t r, double& sum, double& lengthSum) {
    const double v = read_number(net, in, inType, r);
    bool leftOut = nodata && static_cast<float>(v) == *nodata;
    if (flag > 0) {
      std::int32_t f = -9999;
      net.ReadI4Value(flag, r, f);
      if (flagValue ? f != *flagValue : f < 1) leftOut = true;
    }
    if (waterbody > 0) {
      std::int32_t w = -9999;
      net.ReadI4Value(waterbody, r, w);
      if (w >= 1) {
        sum = 0.0;
        lengthSum = 0.0;
        leftOut = true;
      }
    }
    if (!leftOut) {
      ++included;
      if (mean) {
        const double length = net.Length_m(r);
        sum += v * length;
        lengthSum += length;
      } else {
        sum += v;
      }
    }
    const double result = mean ? (lengthSum > 0.0 ? sum / lengthSum : 0.0) : sum;
    switch (outKind) {
      case OutKind::I4:
        net.WriteI4Value(out, r, real_to_int<std::int32_t>(result));
        return true;
      case OutKind::I8:
        net.WriteI8Value(out, r, real_to_int<std::int64_t>(result));
        return true;
      case OutKind::R4:
        net.WriteR4Value(out, r, static_cast<float>(result));
        return true;
      case OutKind::R8:
        net.WriteR8Value(out, r, result);
        return true;
      case OutKind::Other:
        break;
    }
    report_message(routine, typeMessage);
    return false;
  }
};

// The preparation both summing operations share: the progress line, the fields and their types.
// False after a report.
bool prepare_sum(CHANNELNETWORK_TYPE& net, SumStep& step, bool upstream, std::string_view inField,
                 std::string_view outField, const std::optional<std::string>& waterbodyField,
                 const std::optional<std::string>& flagField) {
  const std::string in(trim(inField));
  console().free_line(std::string(upstream ? "Getting upstream " : "Getting downstream ") +
                      (step.mean ? "mean for " : "sum for ") + in);
  step.in = net.fieldNumber(inField);
  if (step.in <= 0) {
    report_message(step.routine, "Field not in data table: " + in);
    return false;
  }
  step.out = net.fieldNumber(outField);
  if (step.out <= 0) {
    report_message(step.routine, "Field not in data table: " + std::string(trim(outField)));
    return false;
  }
  step.inType = net.FieldType(step.in);
  const std::string outType = net.FieldType(step.out);
  if (is_text_type(step.inType)) {
    report_message(step.routine, upstream ? "SumUpstream requires numeric input field"
                                          : "SumDownstream requires numeric input field");
    return false;
  }
  if (is_text_type(outType)) {
    report_message(step.routine, upstream ? "SumUpstream requires numeric output field"
                                          : "SumDownstream requires numeric output field");
    return false;
  }
  step.outKind = out_kind(outType);
  if (waterbodyField && !is_blank(*waterbodyField)) {
    step.waterbody = net.fieldNumber(*waterbodyField);
    if (step.waterbody < 1) {
      report_message(step.routine, "Waterbody field name not found: " + std::string(trim(*waterbodyField)));
      return false;
    }
  }
  if (flagField && !is_blank(*flagField)) {
    step.flag = net.fieldNumber(*flagField);
    if (step.flag < 1) {
      report_message(step.routine, "Flag field name not found: " + std::string(trim(*flagField)));
      return false;
    }
  }
  return true;
}

// Running sums of one walk.
struct Accumulator {
  double sum = 0.0;
  double lengthSum = 0.0;
};

// `SumUpstream` accumulates on the way back: the first upstream reach shares its reach's
// accumulator (the channel carries one sum up and back), every further one gets a fresh
// accumulator that is added to its reach's when its tree is done; then the reach's own step.
struct UpstreamSum : ReachVisitor {
  SumStep& step;
  bool byChannel;
  std::vector<Accumulator> acc;
  UpstreamSum(SumStep& s, bool channel) : step(s), byChannel(channel) {}
  bool descend(std::int64_t, std::int64_t, std::int32_t position) {
    if (position == 1) return true;
    if (byChannel) return false;
    acc.push_back({});
    return true;
  }
  void leave(std::int64_t r) { step.apply(r, acc.back().sum, acc.back().lengthSum); }
  void returned(std::int64_t, std::int64_t, std::int32_t position) {
    if (position == 1) return;
    const Accumulator branch = acc.back();
    acc.pop_back();
    acc.back().sum += branch.sum;
    acc.back().lengthSum += branch.lengthSum;
  }
};

// `SumDownstream` carries a copy of the sums below into each upstream reach.
struct DownstreamSum : ReachVisitor {
  struct Frame {
    Accumulator acc;
    bool stopped = false;  // the reach could not be written: nothing above it is walked
  };
  SumStep& step;
  bool toOutlet;
  std::vector<Frame> stack;
  DownstreamSum(SumStep& s, bool outlet) : step(s), toOutlet(outlet) {}
  void enter(std::int64_t r) {
    Frame f;
    if (!stack.empty()) f.acc = stack.back().acc;
    f.stopped = !step.apply(r, f.acc.sum, f.acc.lengthSum);
    stack.push_back(f);
  }
  bool descend(std::int64_t, std::int64_t, std::int32_t position) {
    return !stack.back().stopped && (toOutlet || position == 1);
  }
  void leave(std::int64_t) { stack.pop_back(); }
};

// The starting reaches of the walks: outlets, and with `channels` also every reach that does not
// continue the channel of its downstream reach (the first reach of a side branch).
bool starts_walk(const CHANNELNETWORK_TYPE& net, std::int64_t r, bool channels) {
  const std::int64_t d = net.DownReach(r);
  if (d == 0) return true;
  return channels && !continues_channel(net.reach, r);
}

}  // namespace

void CHANNELNETWORK_TYPE::SumUpstream(std::string_view inField, std::string_view outField,
                                      const SumUpstreamOptions& options) {
  status = -1;
  SumStep step{*this, kSumUpstream, "SumUpstream requires numeric output type"};
  step.mean = options.mean.value_or(false);
  step.nodata = options.nodata;
  step.flagValue = options.flagValue;
  if (!prepare_sum(*this, step, true, inField, outField, options.waterbodyField, options.flagField)) return;
  const bool byChannel = options.byChannel.value_or(false);
  const std::int64_t n = RecordCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    if (!starts_walk(*this, r, byChannel)) continue;
    UpstreamSum walk(step, byChannel);
    walk.acc.push_back({});
    if (!walk_reaches_upstream(reach, r, walk)) {
      report_reach_cycle(kSumUpstream, r);
      status = -1;
      return;
    }
  }
  if (step.included == 0)
    report_message(kSumUpstream, "No reaches included in sum of " + std::string(trim(inField)));
  status = 0;
}

void CHANNELNETWORK_TYPE::SumDownstream(std::string_view inField, std::string_view outField,
                                        const SumDownstreamOptions& options) {
  status = -1;
  SumStep step{*this, kSumDownstream, "SumDownstream requires numeric output type"};
  step.mean = options.mean.value_or(false);
  step.nodata = options.nodata;
  step.flagValue = options.flagValue;
  if (!prepare_sum(*this, step, false, inField, outField, options.waterbodyField, options.flagField)) return;
  const bool toOutlet = options.toOutlet.value_or(true);
  const std::int64_t n = RecordCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    if (!starts_walk(*this, r, !toOutlet)) continue;
    DownstreamSum walk(step, toOutlet);
    if (!walk_reaches_upstream(reach, r, walk)) {
      report_reach_cycle(kSumDownstream, r);
      status = -1;
      return;
    }
  }
  if (step.included == 0)
    report_message(kSumDownstream, "No reaches included in sum for " + std::string(trim(inField)));
  status = 0;
}

// ---- distance-weighted sum ---------------------------------------------------------------------

namespace {

// The weight of a downstream reach at distance `di - dj` along the network, for a reference
// length `rl`: 1 - (di - dj) / rl limited to 0..1; 0 when `rl` is not above 0 (and for NaN).
inline double distance_weight(double di, double dj, double rl) {
  if (!(rl > 0.0)) return 0.0;
  const double w = 1.0 - (di - dj) / rl;
  if (!(w > 0.0)) return 0.0;
  return w > 1.0 ? 1.0 : w;
}

// The working arrays of the distance-weighted sum, per reach (index r - 1): distance to the
// outlet, value, length (length-weighted mean only), skip mark, downstream link, the result and
// whether a walk reached it; and the child index (children of reach d at `children[childStart[d]]`
// up to `childStart[d + 1]`).
struct WeightedSumWork {
  std::vector<double> dist, value, result;
  std::vector<float> length;
  std::vector<std::uint8_t> skip, done;
  std::vector<std::int64_t> down, childStart, children;
  double largest = 0.0;  // the largest distance to the outlet
};

// The working arrays sized for `n` reaches; false after a report when they do not fit in memory.
bool size_weighted_sum_work(WeightedSumWork& w, std::int64_t n, bool mean) {
  try {
    w.dist.resize(static_cast<size_t>(n));
    w.value.resize(static_cast<size_t>(n));
    w.result.resize(static_cast<size_t>(n));
    if (mean) w.length.resize(static_cast<size_t>(n));
    w.skip.resize(static_cast<size_t>(n));
    w.done.assign(static_cast<size_t>(n), 0);
    w.down.resize(static_cast<size_t>(n));
    w.childStart.assign(static_cast<size_t>(n) + 2, 0);
    w.children.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    report_allocation(kWeightedSum, "work arrays");
    return false;
  } catch (const std::length_error&) {
    report_allocation(kWeightedSum, "work arrays");
    return false;
  }
  return true;
}

// Each reach's distance, value (skipped where it equals `nodata`), length and downstream link read
// from the network. Without its field every distance is missing: one report stands for all.
void read_weighted_sum_inputs(const CHANNELNETWORK_TYPE& net, std::int32_t in, const std::string& inType,
                              std::optional<float> nodata, bool mean, WeightedSumWork& w) {
  const std::int64_t n = net.RecordCount();
  const bool haveDistances = net.toOutletField > 0;
  if (!haveDistances && n > 0) net.DistanceToOutlet(1);
  w.largest = 0.0;
  for (std::int64_t r = 1; r <= n; ++r) {
    const size_t k = static_cast<size_t>(r - 1);
    w.dist[k] = haveDistances ? net.DistanceToOutlet(r) : -9999.0;
    if (w.dist[k] > w.largest) w.largest = w.dist[k];
    w.value[k] = read_number(net, in, inType, r);
    w.skip[k] = nodata && static_cast<float>(w.value[k]) == *nodata ? 1 : 0;
    if (mean) w.length[k] = net.Length_m(r);
    w.down[k] = net.DownReach(r);
  }
}

// Children of each reach by its downstream link, in record order (counting sort).
void index_children(std::int64_t n, WeightedSumWork& w) {
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int64_t d = w.down[static_cast<size_t>(r - 1)];
    if (d >= 1 && d <= n) ++w.childStart[static_cast<size_t>(d) + 1];
  }
  for (std::int64_t d = 1; d <= n + 1; ++d)
    w.childStart[static_cast<size_t>(d)] += w.childStart[static_cast<size_t>(d - 1)];
  std::vector<std::int64_t> fill(w.childStart.begin(), w.childStart.end() - 1);
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int64_t d = w.down[static_cast<size_t>(r - 1)];
    if (d >= 1 && d <= n) w.children[static_cast<size_t>(fill[static_cast<size_t>(d)]++)] = r;
  }
}

// The walks from every root (a reach whose downstream link is no reach) up the child index, each
// reach's result summed over the path beneath it as described at distanceWeightedSumDownStream;
// reaches reached are marked done.
void walk_weighted_sums(std::int64_t n, std::optional<std::span<const double>> referenceLength, bool mean,
                        WeightedSumWork& w) {
  // The path from the root to the reach being walked, one entry per reach on it.
  struct PathEntry {
    std::int64_t reach;
    std::int64_t nextChild;  // position in `children` of the next child to walk
    double dist;
    double value;
    double length;
    double maxBelow;       // largest distance from this entry down to the root (NaN left out)
    std::int64_t special;  // entries from here down to the root whose terms can be other than ±0
    bool skip;
  };
  std::vector<PathEntry> path;
  auto weigh = [&](std::int64_t r) {
    const size_t k = static_cast<size_t>(r - 1);
    const double di = w.dist[k];
    const double rl = referenceLength ? (*referenceLength)[k] : w.largest;
    const double li = mean ? static_cast<double>(w.length[k]) : 0.0;
    double s = 0.0;
    double ws = 0.0;
    if (!w.skip[k]) {
      s = mean ? w.value[k] * li : w.value[k];
      ws = li;
    }
    bool watch = true;  // still looking for the point where every remaining weight is 0
    for (size_t p = path.size(); p-- > 0;) {
      const PathEntry& e = path[p];
      if (watch && (!(rl > 0.0) || di - e.maxBelow >= rl)) {
        if (e.special == 0 && !(s == 0.0 && std::signbit(s)) && !(ws == 0.0 && std::signbit(ws))) break;
        watch = false;
      }
      if (e.skip) continue;
      const double f = distance_weight(di, e.dist, rl);
      if (mean) {
        s += f * e.length * e.value;
        ws += f * e.length;
      } else {
        s += f * e.value;
      }
    }
    w.result[k] = mean && ws > 0.0 ? s / ws : s;
    w.done[k] = 1;
  };
  auto push = [&](std::int64_t r) {
    const size_t k = static_cast<size_t>(r - 1);
    PathEntry e;
    e.reach = r;
    e.nextChild = w.childStart[static_cast<size_t>(r)];
    e.dist = w.dist[k];
    e.value = w.value[k];
    e.length = mean ? static_cast<double>(w.length[k]) : 0.0;
    e.skip = w.skip[k] != 0;
    const double below = path.empty() ? -std::numeric_limits<double>::infinity() : path.back().maxBelow;
    e.maxBelow = e.dist > below ? e.dist : below;
    const bool special = !e.skip && (!std::isfinite(e.value) || (mean && !std::isfinite(e.length)));
    e.special = (path.empty() ? 0 : path.back().special) + (special ? 1 : 0);
    path.push_back(e);
  };
  for (std::int64_t root = 1; root <= n; ++root) {
    const std::int64_t d = w.down[static_cast<size_t>(root - 1)];
    if (d >= 1 && d <= n) continue;
    weigh(root);
    push(root);
    while (!path.empty()) {
      PathEntry& top = path.back();
      if (top.nextChild >= w.childStart[static_cast<size_t>(top.reach) + 1]) {
        path.pop_back();
        continue;
      }
      const std::int64_t c = w.children[static_cast<size_t>(top.nextChild++)];
      weigh(c);  // before `push`, which may move the path
      push(c);
    }
  }
}

}  // namespace

// The plain form follows every reach's downstream links to the outlet. Here the reaches are
// walked from the ends of those links (outlets, and reaches whose downstream reach is no reach)
// up a child index built from the same links, with the path from the root to the current reach on
// a stack: each reach adds the stack entries beneath it, nearest first, with the plain form's
// arithmetic in the plain form's order, so the sums are identical. A reach stops early where every
// remaining weight is exactly 0: at the first entry j for which D(i) minus the largest distance
// from j down to the root is at least R (or at once when R is not above 0). The terms skipped
// there are all ±0; they are still added when one of the values below is not finite (0 times
// infinity) or when the sum so far is -0.0 (adding +0.0 would change its sign).
// Reaches that no walk reaches lie on or above a cycle of downstream links: the plain form would
// never end there. Results are written in record order up to the first such reach, which is
// reported. Peak memory: about 90 bytes per reach.
// The phases in order: the fields checked, the working arrays sized and read, the child index,
// the walks and the results written.
void CHANNELNETWORK_TYPE::distanceWeightedSumDownStream(
    std::string_view inField, std::string_view outField, std::optional<float> nodata,
    std::optional<std::span<const double>> referenceLength, std::optional<bool> lengthWeighted) {
  status = -1;
  console().free_line("Distance-weighted sum downstream for " + std::string(trim(inField)));
  const std::int32_t in = fieldNumber(inField);
  if (in <= 0) {
    report_message(kWeightedSum, "InField not in data table: " + std::string(trim(inField)));
    return;
  }
  const std::int32_t out = fieldNumber(outField);
  if (out <= 0) {
    report_message(kWeightedSum, "OutField not in data table: " + std::string(trim(outField)));
    return;
  }
  const std::string inType = FieldType(in);
  const std::string outType = FieldType(out);
  if (is_text_type(inType) || outType.empty() || outType[0] != 'R') {
    report_now(1000, {.routine = kWeightedSum});
    return;
  }
  const std::int64_t n = RecordCount();
  if (referenceLength && static_cast<std::int64_t>(referenceLength->size()) < n) {
    report_message(kWeightedSum, "referenceLength holds fewer values than the network has reaches");
    return;
  }
  const bool mean = lengthWeighted.value_or(false);
  const bool outR4 = same_type(outType, "R4");

  WeightedSumWork w;
  if (!size_weighted_sum_work(w, n, mean)) return;
  read_weighted_sum_inputs(*this, in, inType, nodata, mean, w);
  index_children(n, w);
  walk_weighted_sums(n, referenceLength, mean, w);

  for (std::int64_t r = 1; r <= n; ++r) {
    const size_t k = static_cast<size_t>(r - 1);
    if (!w.done[k]) {
      report_message(kWeightedSum, "Downstream reach links below reach " + free_int(r) + " form a cycle");
      status = -1;  // the writes before set the shared status word
      return;
    }
    if (outR4)
      WriteR4Value(out, r, static_cast<float>(w.result[k]));
    else
      WriteR8Value(out, r, w.result[k]);
  }
  status = 0;
}

// ---- upstream maximum of the widths ------------------------------------------------------------

namespace {

// Each reach's width becomes the largest of the running maximum of its upstream trees (each
// started at 0) and its own width; it is written only where it grows.
struct MaxWidth : ReachVisitor {
  CHANNELNETWORK_TYPE& net;
  std::vector<float> stack;
  float last = 0.0f;  // the result of the reach that left last
  explicit MaxWidth(CHANNELNETWORK_TYPE& n) : net(n) {}
  void enter(std::int64_t) { stack.push_back(0.0f); }
  void leave(std::int64_t r) {
    float m = stack.back();
    stack.pop_back();
    float w = -9999.0f;
    net.ReadR4Value(net.widthField, r, w);
    if (w > m) m = w;
    if (m > w) net.WriteR4Value(net.widthField, r, m);
    last = m;
  }
  void returned(std::int64_t, std::int64_t, std::int32_t) {
    if (last > stack.back()) stack.back() = last;
  }
};

}  // namespace

void CHANNELNETWORK_TYPE::MaxUpstream() {
  const std::int64_t n = RecordCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    if (DownReach(r) != 0) continue;
    MaxWidth walk(*this);
    if (!walk_reaches_upstream(reach, r, walk)) {
      report_reach_cycle(kMaxUpstream, r);
      status = -1;
      return;
    }
  }
}

}  // namespace kestrand
