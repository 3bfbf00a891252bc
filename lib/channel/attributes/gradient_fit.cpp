#include "channel/attributes/gradient_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/parameter_files.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/least_squares.h"

namespace kestrand {

namespace {

constexpr const char* kPolyGradRoutine = "PolyGrad in ChannelNode_Module";
constexpr int kMaxPasses = 5;
// A window whose elevations span less than this is flat.
constexpr float kFlatRange = 0.0001f;

struct Position {
  double x = 0.0;
  double y = 0.0;
};

inline Position position(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  return {list.GetNodeX(n), list.GetNodeY(n)};
}

inline double distance(const Position& a, const Position& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Entry 1 of n's `up` list when it names a node of the list, else 0.
inline std::int64_t main_up(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  const CHANNELNODE_TYPE& nd = list.node[n];
  if (nd.up_count() < 1) return 0;
  const std::int64_t u = nd.up[0];
  return list.in_range(u) ? u : 0;
}

// One side of a window: the walker's node, its distance from the fitted node and whether it can go
// on. Never more steps than the list has nodes, so links that form a cycle end the walk.
struct Walker {
  std::int64_t at = 0;
  double reach = 0.0;
  std::int64_t steps = 0;
  bool ended = false;
};

class WindowCollector {
 public:
  explicit WindowCollector(const CHANNELNODELIST_TYPE& list) : list_(list) {}

  // Fills `up_` (nearest first) and `down_` (nearest first) for the window of `length` around n.
  void collect(std::int64_t n, double length) {
    up_.clear();
    down_.clear();
    z0_ = list_.node[n].elev;
    Walker walker[2];  // 0 upstream, 1 downstream
    walker[0].at = walker[1].at = n;
    int side = 0;
    double target = length / 2.0;
    double total = 0.0;
    for (;;) {
      double leg = 0.0;
      while (leg < target && can_step(walker[side], side)) leg += step(walker[side], side);
      total += leg;
      if (total >= length) break;
      target = length - total;
      if (can_step(walker[1 - side], 1 - side))
        side = 1 - side;
      else if (!can_step(walker[side], side))
        break;
    }
  }

  // Points from the farthest upstream to the farthest downstream, the fitted node among them.
  void points(std::int64_t n, std::vector<GradientPoint>& out) const {
    out.clear();
    for (size_t k = up_.size(); k-- > 0;) out.push_back(up_[k]);
    out.push_back({n, 0.0, 0.0});
    out.insert(out.end(), down_.begin(), down_.end());
  }

  const std::vector<GradientPoint>& up() const { return up_; }
  const std::vector<GradientPoint>& down() const { return down_; }

 private:
  bool can_step(const Walker& w, int side) const {
    if (w.ended || w.steps >= list_.nnodes) return false;
    if (side == 0) return main_up(list_, w.at) != 0;
    const std::int64_t d = list_.node[w.at].down;
    return d >= 1 && list_.in_range(d);
  }

  // Takes one step and returns its length.
  double step(Walker& w, int side) {
    const std::int64_t from = w.at;
    const std::int64_t to = side == 0 ? main_up(list_, from) : list_.node[from].down;
    const double length = distance(position(list_, from), position(list_, to));
    w.at = to;
    w.reach += length;
    ++w.steps;
    // The relative elevation is a difference of two single-precision elevations.
    const double z = static_cast<double>(list_.node[to].elev - z0_);
    if (side == 0) {
      up_.push_back({to, -w.reach, z});
    } else {
      down_.push_back({to, w.reach, z});
      // Entered a junction from a tributary: the junction counts, the walk ends there.
      if (main_up(list_, to) != from) w.ended = true;
    }
    return length;
  }

  const CHANNELNODELIST_TYPE& list_;
  float z0_ = 0.0f;
  std::vector<GradientPoint> up_;
  std::vector<GradientPoint> down_;
};

struct FitSettings {
  double xgradMin = 0.0;
  double xgradMax = 0.0;
  float sgradMin = 0.0f;
  float sgradMax = 0.0f;
  std::int32_t order = 1;
};

// The node fits of one PolyGrad call: working storage that only grows, and one solver per window
// size, so that each matrix shape asks LAPACK for its workspace once.
class NodeFitter {
 public:
  NodeFitter(CHANNELNODELIST_TYPE& list, const FitSettings& s, std::int32_t gradientColumn,
             std::int32_t fitColumn)
      : list_(list),
        s_(s),
        gradientColumn_(gradientColumn),
        fitColumn_(fitColumn),
        window_(list),
        fittedLength_(static_cast<size_t>(std::min(list.nnodes, list.node.size())) + 1,
                      std::numeric_limits<double>::quiet_NaN()) {}

  // Fits node n; true when the fit is accepted. `failed` is set when the solve failed (the node then
  // keeps its values) and cleared otherwise.
  bool fit(std::int64_t n, bool& failed) {
    failed = false;
    CHANNELNODE_TYPE& nd = list_.node[n];
    const float z0 = nd.elev;
    const float g = estimate(n);
    const double length = gradient_window_length(g, s_.xgradMin, s_.xgradMax, s_.sgradMin, s_.sgradMax);
    double& fittedLength = fittedLength_[static_cast<size_t>(n)];
    if (length == fittedLength) {
      // The same window as the node's last fit, which stands in its columns: a new solve would give
      // the same coefficients. Only the acceptance, which reads the new estimate, is taken again.
      const float gradient = nd.att_values[static_cast<size_t>(gradientColumn_ - 1)];
      return gradient > 0.0f && std::fabs(g - gradient) / gradient <= 0.1f;
    }
    fittedLength = std::numeric_limits<double>::quiet_NaN();
    window_.collect(n, length);
    const std::vector<GradientPoint>& up = window_.up();
    const std::vector<GradientPoint>& down = window_.down();

    double lo = 0.0, hi = 0.0;
    for (const std::vector<GradientPoint>* side : {&up, &down}) {
      for (const GradientPoint& p : *side) {
        lo = std::min(lo, p.z);
        hi = std::max(hi, p.z);
      }
    }
    const int count = static_cast<int>(up.size() + down.size() + 1);
    float gradient = 0.0f;
    float fitted = z0;
    bool accepted = false;
    if (hi - lo < static_cast<double>(kFlatRange)) {
      gradient = 0.0f;
    } else if (count < 3) {
      gradient = g;
    } else {
      const int degree = count > s_.order + 1 ? s_.order : std::max(count - 2, 1);
      LeastSquaresD& ls = solver(count);
      ls.set_shape(count, degree + 1);
      int row = 0;
      auto put = [&](double x, double z) {
        double power = 1.0;
        for (int k = 0; k <= degree; ++k) {
          ls.a(row, k) = power;
          power *= x;
        }
        ls.b(row) = z;
        ++row;
      };
      for (size_t k = up.size(); k-- > 0;) put(up[k].x, up[k].z);
      put(0.0, 0.0);
      for (const GradientPoint& p : down) put(p.x, p.z);
      if (ls.solve() != 0) {
        failed = true;
        tie(nd);
        return false;
      }
      gradient = static_cast<float>(std::fabs(ls.solution(1)));
      fitted = static_cast<float>(static_cast<double>(z0) + ls.solution(0));
      accepted = gradient > 0.0f && std::fabs(g - gradient) / gradient <= 0.1f;
      fittedLength = length;
    }
    tie(nd);
    nd.att_values[static_cast<size_t>(gradientColumn_ - 1)] = gradient;
    nd.att_values[static_cast<size_t>(fitColumn_ - 1)] = fitted;
    return accepted;
  }

 private:
  // The gradient that chooses the window: the node's own, else the fall from its downstream to its
  // main upstream neighbour over their distance.
  float estimate(std::int64_t n) const {
    const float own = list_.GetNodeGradient(n);
    if (!(own < 0.0f)) return own;
    const CHANNELNODE_TYPE& nd = list_.node[n];
    const std::int64_t d = nd.down >= 1 && list_.in_range(nd.down) ? nd.down : n;
    std::int64_t u = main_up(list_, n);
    if (u == 0) u = n;
    const double length = distance(position(list_, u), position(list_, d));
    if (!(length > 0.0)) return 0.0f;
    const float fall = std::fabs(list_.node[u].elev - list_.node[d].elev);
    return static_cast<float>(static_cast<double>(fall) / length);
  }

  void tie(CHANNELNODE_TYPE& nd) const {
    nd.gradient.tie(gradientColumn_);
    nd.fit_elev.tie(fitColumn_);
  }

  LeastSquaresD& solver(int rows) {
    if (solvers_.size() <= static_cast<size_t>(rows)) solvers_.resize(static_cast<size_t>(rows) + 1);
    return solvers_[static_cast<size_t>(rows)];
  }

  CHANNELNODELIST_TYPE& list_;
  FitSettings s_;
  std::int32_t gradientColumn_;
  std::int32_t fitColumn_;
  WindowCollector window_;
  std::vector<LeastSquaresD> solvers_;  // by window size
  // By node: the window length of its last least-squares fit in this call; NaN when it has none.
  std::vector<double> fittedLength_;
};

}  // namespace

double gradient_window_length(float g, double xgradMin, double xgradMax, float sgradMin, float sgradMax) {
  if (g <= sgradMin) return xgradMin;
  if (g >= sgradMax) return xgradMax;
  const double slope = (xgradMax - xgradMin) / static_cast<double>(sgradMax - sgradMin);
  return static_cast<double>(g - sgradMin) * slope + xgradMin;
}

void collect_gradient_window(const CHANNELNODELIST_TYPE& list, std::int64_t n, double length,
                             std::vector<GradientPoint>& points) {
  points.clear();
  if (!list.in_range(n)) return;
  WindowCollector window(list);
  window.collect(n, length);
  window.points(n, points);
}

void PolyGrad(CHANNELNODELIST_TYPE& list, double xgradMin, double xgradMax, float sgradMin, float sgradMax,
              std::int32_t order, PolyGradStats* stats) {
  list.status = -1;
  PolyGradStats counts;
  const std::int32_t gradientColumn = FindAttribute(list, {"GRADIENT", "Gradient", "gradient"});
  if (gradientColumn < 1) {
    report_now(1000, {.routine = "PolyGrad in ChannleNode_Module",
                      .message = "Gradient is not included in the node attribute list"});
    return;
  }
  const std::int32_t fitColumn = FindAttribute(list, {"FitElev", "FITELEV"});
  if (fitColumn < 1) {
    report_now(
        1000, {.routine = kPolyGradRoutine, .message = "FitElev is not included in the node attribute list"});
    return;
  }
  if (!nodes_reach_column(list, std::max(gradientColumn, fitColumn))) {
    report_now(1000,
               {.routine = kPolyGradRoutine, .message = "Node values do not reach the gradient columns"});
    return;
  }
  const FitSettings settings{xgradMin, xgradMax, sgradMin, sgradMax, std::max(order, 1)};
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  std::int64_t failedNodes = 0;
  try {
    NodeFitter fitter(list, settings, gradientColumn, fitColumn);
    // The nodes whose last fit failed.
    std::vector<std::uint8_t> failed(static_cast<size_t>(n) + 1, 0);
    // The nodes of one network in the pass order: depth first from the outlet, entry 1 of each
    // `up` list first; a node whose entry 1 names no node passes none of its upstream nodes on.
    struct Collect : UpstreamVisitor {
      const CHANNELNODELIST_TYPE& list;
      std::vector<std::int64_t>& nodes;
      Collect(const CHANNELNODELIST_TYPE& l, std::vector<std::int64_t>& v) : list(l), nodes(v) {}
      void enter(std::int64_t m) { nodes.push_back(m); }
      bool descend(std::int64_t m, std::int64_t, std::int32_t) { return list.node[m].up[0] >= 1; }
    };
    std::vector<std::int64_t> network;
    for (std::int64_t outlet = 1; outlet <= n; ++outlet) {
      if (list.node[outlet].down != 0) continue;
      network.clear();
      Collect visitor(list, network);
      if (!walk_upstream(list, outlet, visitor)) {
        report_upstream_cycle(kPolyGradRoutine, outlet);
        return;
      }
      // Within a pass each fit reads only its own node's previous gradient, so the order of the
      // fits does not change the results; the passes end once every fit of one was accepted.
      ++counts.networks;
      bool all = false;
      for (int pass = 1; pass <= kMaxPasses && !all; ++pass) {
        ++counts.passes;
        all = true;
        for (std::int64_t m : network) {
          bool solveFailed = false;
          if (!fitter.fit(m, solveFailed)) all = false;
          failed[static_cast<size_t>(m)] = solveFailed ? 1 : 0;
        }
        counts.fits += static_cast<std::int64_t>(network.size());
      }
      if (!all) ++counts.unconverged;
    }
    for (std::uint8_t f : failed) failedNodes += f;
    counts.failedNodes = failedNodes;
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kPolyGradRoutine});
    return;
  }
  if (failedNodes > 0 || order < 1) {
    std::string text = "WARNING: PolyGrad;";
    if (failedNodes > 0) {
      text.append(" ").append(free_int(failedNodes));
      text.append(" node fits failed or lacked full rank and kept their previous values");
    }
    if (failedNodes > 0 && order < 1) text.append(";");
    if (order < 1) text.append(" polynomial order ").append(free_int(order)).append(" taken as 1");
    console().free_line(text);
  }
  if (stats) *stats = counts;
  list.status = 0;
}

void GetGradient(CHANNELNODELIST_TYPE& list) {
  list.status = -1;
  double xgradMin = 0.0, xgradMax = 0.0;
  float sgradMin = 0.0f, sgradMax = 0.0f;
  std::int32_t order = 0;
  GetGradientParameters(list, xgradMin, xgradMax, sgradMin, sgradMax, order);
  if (list.status != 0) {
    list.status = -1;
    report_now(1000, {.routine = "GetGradient in ChannelNode_Module",
                      .message = "Unable to retrieve gradient model parameters from parameter file"});
    return;
  }
  PolyGrad(list, xgradMin, xgradMax, sgradMin, sgradMax, order);
  if (list.status != 0) {
    report_now(1000, {.routine = "GetGradient",
                      .message = "PolyGrad failed from GetGradient in ChannelNode_Module"});
    return;
  }
  // A fitted-elevation column stored by an earlier run is replaced, not refused.
  AddAttribute(list, "FitElev", std::nullopt, IsAttributeSet(list, "FitElev"));
}

}  // namespace kestrand
